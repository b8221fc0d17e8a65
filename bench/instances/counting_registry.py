#!/usr/bin/env python3
"""An RDAP registry on 127.0.0.1 for the several-instances benchmark: every /rdap/domain/NAME is taken
and answered after a short delay (so that concurrent checks of one name overlap); GET /counts answers
"REQUESTS DISTINCT_NAMES". Prints the port it listens on, then serves until killed.
Usage: counting_registry.py [DELAY_SECONDS]"""
import http.server
import json
import sys
import threading
import time

DELAY = float(sys.argv[1]) if len(sys.argv) > 1 else 0.1
lock = threading.Lock()
asked = {}


class Registry(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/counts":
            with lock:
                body = f"{sum(asked.values())} {len(asked)}\n".encode()
            self.send_response(200)
        else:
            name = self.path.rsplit("/", 1)[-1]
            with lock:
                asked[name] = asked.get(name, 0) + 1
            time.sleep(DELAY)
            body = json.dumps({"objectClassName": "domain", "ldhName": name, "status": ["active"],
                               "rdapConformance": ["rdap_level_0"]}).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/rdap+json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Registry)
print(server.server_address[1], flush=True)
server.serve_forever()
