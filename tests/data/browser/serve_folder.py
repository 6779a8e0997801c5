#!/usr/bin/python3
"""Serves the files of the folder named by VEXA_SERVE_DIR on 127.0.0.1 as
plain text, for the web import tests. Prints "PORT <n>", then one line per
request; ends when its standard input closes. /missing/... answers 404."""
import http.server
import os
import sys
import threading

ROOT = os.environ["VEXA_SERVE_DIR"]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        print("GET " + self.path, flush=True)
        name = os.path.basename(self.path)
        path = os.path.join(ROOT, name)
        if self.path.startswith("/missing/") or not os.path.isfile(path):
            self.send_error(404, "Not Found")
            return
        body = open(path, "rb").read()
        self.send_response(200)
        kind = "text/html" if name.endswith(".html") else "text/plain"
        self.send_header("Content-Type", kind + "; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print("PORT %d" % server.server_address[1], flush=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdin.read()
server.shutdown()
