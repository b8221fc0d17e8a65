#!/usr/bin/env python3
"""A fake RDAP registry on 127.0.0.1 for the benchmarks. Prints the port it listens on, then serves
until killed.

Every /.../domain/NAME is taken (200 with a domain object), or with --free-beyond-two-letters only
the two-letter names and the registry's own nic.TLD (the service's canary), the others free (404).
--pad BYTES pads each domain object to about that size with a remark; --delay SECONDS waits that
long before each answer (so that concurrent checks of one name overlap, or as a distant registry
would); --paced lets each client address make one request a second and answers a faster one 429
with Retry-After: 1, at once, as a real registry under load does.

GET /counts answers "REQUESTS DISTINCT_NAMES" (the domain requests so far, 429s included), GET /stats
{"answered": N, "rate_limited": N}; neither is paced."""
import argparse
import http.server
import json
import threading
import time

parser = argparse.ArgumentParser()
parser.add_argument("--pad", type=int, default=0, metavar="BYTES")
parser.add_argument("--delay", type=float, default=0.0, metavar="SECONDS")
parser.add_argument("--paced", action="store_true")
parser.add_argument("--free-beyond-two-letters", action="store_true")
options = parser.parse_args()

# One request a second; arrivals 50 ms early still count as a second apart, since the client's
# timer and the two processes' scheduling add a few ms of jitter to a paced stream.
MIN_INTERVAL = 0.950

lock = threading.Lock()
asked = {}
last_accepted = {}
stats = {"answered": 0, "rate_limited": 0}


def taken(name):
    label = name.split(".")[0]
    return not options.free_beyond_two_letters or len(label) == 2 or label == "nic"


class Registry(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/counts":
            with lock:
                self.reply(200, f"{sum(asked.values())} {len(asked)}\n".encode(), "text/plain")
            return
        if self.path == "/stats":
            with lock:
                self.reply(200, json.dumps(stats).encode(), "application/json")
            return
        name = self.path.rsplit("/", 1)[-1].lower()
        client = self.client_address[0]
        now = time.monotonic()
        with lock:
            asked[name] = asked.get(name, 0) + 1
            allowed = not options.paced or now - last_accepted.get(client, -10.0) >= MIN_INTERVAL
            if allowed:
                last_accepted[client] = now
                stats["answered"] += 1
            else:
                stats["rate_limited"] += 1
        if not allowed:
            self.reply(429, b'{"errorCode":429,"title":"Too Many Requests"}', "application/rdap+json",
                       [("Retry-After", "1")])
            return
        if options.delay:
            time.sleep(options.delay)
        if not taken(name):
            self.reply(404, b'{"errorCode":404,"title":"Not Found"}', "application/rdap+json")
            return
        answer = {"objectClassName": "domain", "ldhName": name,
                  "status": ["active"], "rdapConformance": ["rdap_level_0"]}
        if options.pad:
            answer["remarks"] = [{"description": ["x" * options.pad]}]
        self.reply(200, json.dumps(answer).encode(), "application/rdap+json")

    def reply(self, status, body, content_type, headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for key, value in headers:
            self.send_header(key, value)
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    # The listen queue: socketserver's default of 5 drops connections when the service asks for
    # thousands of names at once, and each dropped one waits out a SYN retry (a second or more).
    request_queue_size = 4096
    daemon_threads = True


server = Server(("127.0.0.1", 0), Registry)
print(server.server_address[1], flush=True)
server.serve_forever()
