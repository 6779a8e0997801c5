#!/usr/bin/python3
"""Canned pages for the browser-window tests on 127.0.0.1. Prints "PORT <n>",
then one line per request; ends when its standard input closes.

  /<case>/page.html      a page titled "First" with a pop-up link to second.html
  /<case>/second.html    a page titled "Second"
  /<case>/data.fasta     a download (attachment) of a short FASTA file
  /broken/data.fasta     a download that promises 1 MB and stops after 1 kB
  /silent/...            a page that never answers
"""
import http.server
import sys
import threading
import time

FASTA = b">seq1\nACGTACGTAC\n>seq2\nACGTACGTAA\n"
PAGES = {
    "page.html": b"<html><head><title>First</title></head><body><p>First page</p>"
                 b"<a id='pop' href='second.html' target='_blank'>second</a></body></html>",
    "second.html": b"<html><head><title>Second</title></head><body><p>Second page</p></body></html>",
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        print("GET " + self.path, flush=True)
        parts = self.path.split("/")
        case, name = parts[1], parts[-1]
        if case == "silent":
            time.sleep(600)
            return
        if name == "data.fasta":
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Disposition", "attachment; filename=data.fasta")
            if case == "broken":
                self.send_header("Content-Length", str(1 << 20))
                self.end_headers()
                self.wfile.write(b"A" * 1024)
                self.wfile.flush()
                self.close_connection = True
                return
            self.send_header("Content-Length", str(len(FASTA)))
            self.end_headers()
            self.wfile.write(FASTA)
            return
        body = PAGES.get(name)
        if body is None:
            self.send_error(404, "Not Found")
            return
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print("PORT %d" % server.server_address[1], flush=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdin.read()
server.shutdown()
