#!/usr/bin/python3
"""A stand-in for the codon-selection server on 127.0.0.1, for the upload
tests. Prints "PORT <n>" first, then for each request "POST <path>" followed
by what Python's own MIME parser finds in the body: "FIELD <name>=<value>"
for each form field and "FILE <name> <filename> <sha256 of the content>" for
each file part. The first folder of the path names the canned reply;
"moved" answers 307 with the same page on another host name of this
computer (localhost), "movedhere" with the page "/ok/slac" of this host.
Ends when its standard input closes.

Usage: /usr/bin/python3 codon_server.py
"""
import hashlib
import sys
import threading
import time
from email.parser import BytesParser
from email.policy import HTTP
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

REPLIES = {
    "ok": (200, b'{"upload_redirect_path":"/slac/5f3a9c01e2"}'),
    "garbage": (200, b"<html><body>Service busy</body></html>"),
    "elsewhere": (200, b'{"upload_redirect_path":"/slac@other.example/x"}'),
    "climb": (200, b'{"upload_redirect_path":"/slac/../../admin"}'),
    "error": (500, b"Internal Server Error"),
}


def describe(content_type, body):
    msg = BytesParser(policy=HTTP).parsebytes(b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body)
    lines = []
    for part in msg.iter_parts():
        name = part.get_param("name", header="content-disposition")
        filename = part.get_filename()
        payload = part.get_payload(decode=True)
        if filename is None:
            lines.append("FIELD %s=%s" % (name, payload.decode("utf-8")))
        else:
            lines.append("FILE %s %s %s" % (name, filename, hashlib.sha256(payload).hexdigest()))
    return lines


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        out = ["POST " + self.path]
        try:
            out += describe(self.headers.get("Content-Type", ""), body)
        except Exception as e:  # a body the parser refuses is a finding of its own
            out.append("UNPARSED " + repr(e))
        print("\n".join(out), flush=True)
        case = self.path.split("/")[1]
        if case == "silent":
            time.sleep(30)
            return
        if case in ("moved", "movedhere"):
            port = self.server.server_address[1]
            where = "http://localhost:%d/ok/slac" % port if case == "moved" else "/ok/slac"
            self.send_response(307)
            self.send_header("Location", where)
            self.send_header("Content-Length", "0")
            # The client follows on a connection of its own: reusing this one
            # races with this server's reading of the next request.
            self.send_header("Connection", "close")
            self.end_headers()
            return
        status, reply = REPLIES.get(case, (404, b"not here"))
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("PORT %d" % server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
