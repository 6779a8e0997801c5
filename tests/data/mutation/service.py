#!/usr/bin/python3
"""A stand-in for the gene and mutation database service on 127.0.0.1, for
the mutation client's tests. Prints "PORT <n>" first, then one line per
request: "GET <path>" or "POST <path> <body length> <first body line>".
The first folder of the path names the canned behaviour; the service's own
paths (Vexa-MD/...) follow it. Ends when its standard input closes.

Usage: /usr/bin/python3 service.py
"""
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

SEARCH = b"""<?xml version="1.0"?>
<response>
  <result><gene_name>TP53</gene_name><nmid>NM_000546</nmid><npid>NP_000537</npid>
    <product>cellular tumor antigen p53</product></result>
  <error>none</error>
  <RESULT><Gene_Name>BRCA1</Gene_Name><NMID>NM_007294</NMID><npid/><product>breast &amp; ovarian cancer</product></RESULT>
</response>
"""

GENE_ALIGNMENT = (b"#vexa\n!Title NM_000546;\n!Format DataType=Protein;\n\n"
                  b"#human MEEPQSDPSV\n#chimp MEEPQSDPSI\n#mouse MTAMEESQSD\n")

# 44 values and more: chromosome, position, two unused, rsID, strand, mRNA ...
PREDICTION = ("chr17,7579472,x,y,rs1042522,+,NM_000546,215,C,G,NP_000537,72,R,P,u,v,0.125,w,z,"
              "1.5e3,Neutral,0.25,1.23e-05,Benign,0.5,q,Tolerated,0.75,a,b,c,12.5,d,e,f,g,h,i,j,98,-2,"
              "\"Benign, likely\",benign,tolerated,extra")


def prediction_reply(body, mixed=False):
    """One reply line per coordinate line; mixed: every second one of another
    rsID and without its Grantham distance."""
    lines = [l for l in body.decode("utf-8", "replace").split("\r\n") if l]

    def line(i):
        text = PREDICTION.replace("7579472", str(7579472 + i))
        if mixed and i % 2:
            text = text.replace(",j,98,-2,", ",j,NA,-2,").replace("rs1042522", "rs%d" % (1000 + i))
        return text
    return "\r\n".join(line(i) for i in range(len(lines))) + "\r\n"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body, content_type="text/plain"):
        data = body if isinstance(body, bytes) else body.encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def case(self):
        return self.path.split("/")[1] if "/" in self.path else ""

    def do_GET(self):
        print("GET " + self.path, flush=True)
        case = self.case()
        if case == "search":
            self.reply(200, SEARCH, "text/xml")
        elif case == "empty":
            self.reply(200, b"")
        elif case == "notxml":
            self.reply(200, b"<html><body>Service temporarily unavailable</body>")
        elif case == "errorpage":
            self.reply(200, b"<html><head><title>502 Bad Gateway</title></head>"
                            b"<body><p>The server is down</p></body></html>", "text/html")
        elif case == "slow":
            time.sleep(4)
            self.reply(200, SEARCH, "text/xml")
        elif case == "silent":
            time.sleep(30)
        elif case == "huge":
            self.reply(200, b"<r>" + b"x" * (17 << 20) + b"</r>", "text/xml")
        elif case == "genenoalign":
            if "searchForSeq.php" in self.path:
                self.reply(200, SEARCH, "text/xml")
            else:
                self.reply(404, b"not here")
        elif case == "geneslowalign":
            if "searchForSeq.php" in self.path:
                self.reply(200, SEARCH, "text/xml")
            else:
                time.sleep(30)
        elif case == "gene":
            # The lookup of a gene and then its alignment, as the detail view asks for them.
            if "searchForSeq.php" in self.path:
                self.reply(200, SEARCH, "text/xml")
            else:
                self.reply(200, GENE_ALIGNMENT)
        elif case == "alignment":
            self.reply(200, b"#vexa\n!Format DataType=DNA;\n#human ACGT\n#chimp ACGA\n")
        else:
            self.reply(404, b"not here")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        first = body.split(b"\r\n")[0].decode("utf-8", "replace")
        print("POST %s %d %s %s" % (self.path, length, self.headers.get("Content-Type"), first), flush=True)
        case = self.case()
        if case == "predict":
            self.reply(200, prediction_reply(body))
        elif case == "predictmixed":
            self.reply(200, prediction_reply(body, mixed=True))
        elif case == "slowpredict":
            time.sleep(1.5)
            self.reply(200, prediction_reply(body))
        elif case == "error":
            self.reply(200, 'ERROR "Invalid coordinates in line 3"\r\n')
        elif case == "fail":
            self.reply(500, b"internal error")
        elif case == "empty":
            self.reply(200, b"")
        else:
            self.reply(404, b"not here")


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("PORT %d" % server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
