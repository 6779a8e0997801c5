#!/usr/bin/python3
"""A small HTTP server on 127.0.0.1 for the update-check tests. It listens on
a free port, prints "PORT <n>" on its first line, then "GET <path>" for every
request. The first folder of the path names the canned reply; the rest is
the update question. Ends when its standard input closes.

Usage: /usr/bin/python3 canned_server.py
"""
import json
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

GOOD = {"current_major": 10, "current_minor": 1, "current_release": 2, "current_build_code": 10190101,
        "version_id": 42, "has_update": True, "has_new_version": False, "message": "Faster trees.",
        "url": "https://downloads.vexa.example/vexa-10.1.2.tar.gz", "release_type": "stable"}

REPLIES = {
    "good": (200, json.dumps(GOOD)),
    "newversion": (200, json.dumps(dict(GOOD, has_update=False, has_new_version=True, current_major=11,
                                        current_minor=0, current_release=0, current_build_code=11000001,
                                        release_type="beta"))),
    "noupdate": (200, json.dumps(dict(GOOD, has_update=False, has_new_version=False))),
    "padded": (200, "  \r\n\t" + json.dumps(GOOD) + "\n\n  "),
    "wrongtypes": (200, json.dumps({"current_major": "10", "current_minor": 1.5, "current_release": True,
                                    "current_build_code": 10190101, "version_id": "42", "has_update": "yes",
                                    "has_new_version": 1, "message": 5, "url": ["x"], "release_type": None})),
    "missing": (200, json.dumps({"has_update": True, "current_build_code": 7})),
    "markup": (200, json.dumps(dict(GOOD, release_type="<b>stable</b><img src='file:///etc/vexa.png'>"))),
    "unsafeurl": (200, json.dumps(dict(GOOD, url="file:///etc/passwd"))),
    "plainurl": (200, json.dumps(dict(GOOD, url="http://downloads.vexa.example/vexa.tar.gz"))),
    "array": (200, json.dumps([GOOD])),
    "garbage": (200, "<html><body>Service temporarily unavailable</body></html>"),
    "empty": (200, "   \n"),
    "servererror": (500, json.dumps(GOOD)),
    "notfound": (404, json.dumps(GOOD)),
    "huge": (200, json.dumps(dict(GOOD, message="x" * (3 << 20)))),
}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        print("GET " + self.path, flush=True)
        case = self.path.split("/")[1] if "/" in self.path else ""
        if case == "silent":
            time.sleep(30)
            return
        if case == "trickle":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            try:
                for _ in range(300):
                    self.wfile.write(b" ")
                    self.wfile.flush()
                    time.sleep(0.1)
            except OSError:
                pass
            return
        status, body = REPLIES.get(case, (404, "unknown case"))
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        try:
            self.wfile.write(data)
        except OSError:
            pass


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("PORT %d" % server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()


if __name__ == "__main__":
    main()
