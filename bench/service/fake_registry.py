#!/usr/bin/env python3
"""A minimal RDAP registry on 127.0.0.1 for the service benchmarks: every /domain/NAME is taken.
GET /counts answers "REQUESTS DISTINCT_NAMES" (the domain requests so far).
Prints the port it listens on, then serves until killed.
Usage: fake_registry.py [BODY_BYTES [DELAY_SECONDS]]  (pads each answer to about that size with a
remark; waits that long before each answer, so that concurrent checks of one name overlap)"""
import http.server
import json
import sys
import threading
import time

PADDING = int(sys.argv[1]) if len(sys.argv) > 1 else 0
DELAY = float(sys.argv[2]) if len(sys.argv) > 2 else 0.0
lock = threading.Lock()
asked = {}


class Registry(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/counts":
            with lock:
                self.reply(f"{sum(asked.values())} {len(asked)}\n".encode(), "text/plain")
            return
        name = self.path.rsplit("/", 1)[-1]
        with lock:
            asked[name] = asked.get(name, 0) + 1
        if DELAY:
            time.sleep(DELAY)
        answer = {"objectClassName": "domain", "ldhName": name,
                  "status": ["active"], "rdapConformance": ["rdap_level_0"]}
        if PADDING:
            answer["remarks"] = [{"description": ["x" * PADDING]}]
        self.reply(json.dumps(answer).encode(), "application/rdap+json")

    def reply(self, body, content_type):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    # A cache fill sends thousands of requests at once; the default backlog of 5 drops their
    # connections, and the retried SYNs (1 s, 3 s, 7 s) outlast the service's registry time-out.
    request_queue_size = 4096


server = Server(("127.0.0.1", 0), Registry)
print(server.server_address[1], flush=True)
server.serve_forever()
