#!/usr/bin/env python3
"""Asks the service on 127.0.0.1:PORT about COUNT distinct names (fillNNNNN.test), CONNECTIONS at a
time, times every answer and prints the slowest, how many took over 1 s and how many were not "1"
(taken). With SECONDS, name k is not asked before k * SECONDS / COUNT seconds into the run, so the
names are spread over at least that long. Fails when more than 1 % of the answers are not "1": an
undecided answer is not cached, so a few of them leave the memory figure as it is, but many would
make it meaningless. An answer that takes over 30 s counts as not "1" and the connection is made anew.
Usage: fill_cache.py PORT COUNT CONNECTIONS [SECONDS]"""
import concurrent.futures
import http.client
import socket
import sys
import time

port, count, connections = (int(a) for a in sys.argv[1:4])
spread = float(sys.argv[4]) if len(sys.argv) > 4 else 0.0
began = time.monotonic()
WAIT = 30  # seconds: the client gives up, as the benchmark's earlier client did


def ask(first):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=WAIT)
    bad, times = 0, []
    for i in range(first, count, connections):
        time.sleep(max(0.0, began + i * spread / count - time.monotonic()))
        started = time.monotonic()
        try:
            conn.request("GET", "/whois/c.php?url=fill%05d.test&r=1" % i)
            answer = conn.getresponse().read().decode()
        except (socket.timeout, OSError, http.client.HTTPException):
            answer = ""
            conn.close()
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=WAIT)
        times.append(time.monotonic() - started)
        bad += not answer.startswith("1\n")
    conn.close()
    return bad, times


with concurrent.futures.ThreadPoolExecutor(connections) as pool:
    results = list(pool.map(ask, range(connections)))
bad = sum(b for b, _ in results)
times = [t for _, ts in results for t in ts]
print("    answers: slowest %.2f s, %d over 1 s, %d of %d not \"1\"" %
      (max(times), sum(t > 1 for t in times), bad, count))
if bad * 100 > count:
    sys.exit(1)
