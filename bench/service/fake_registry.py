#!/usr/bin/env python3
"""A minimal RDAP registry on 127.0.0.1 for the service benchmark: every /domain/NAME is taken.
Prints the port it listens on, then serves until killed."""
import http.server
import json
import sys


class Registry(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        name = self.path.rsplit("/", 1)[-1]
        body = json.dumps({"objectClassName": "domain", "ldhName": name,
                           "status": ["active"], "rdapConformance": ["rdap_level_0"]}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/rdap+json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Registry)
print(server.server_address[1], flush=True)
server.serve_forever()
