#!/usr/bin/env python3
"""Holds COUNT connections to 127.0.0.1:PORT open, each sending one byte of a request header every
INTERVAL seconds, for DURATION seconds in all. A connection the server closes is opened again."""
import socket
import sys
import time

port, count, interval, duration = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
REQUEST = b"GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + b"a" * 4000 + b"\r\n\r\n"


def connect():
    s = socket.create_connection(("127.0.0.1", port), timeout=2)
    return [s, 0]


conns = [connect() for _ in range(count)]
reopened = 0
end = time.monotonic() + duration
while time.monotonic() < end:
    for c in conns:
        try:
            c[0].send(REQUEST[c[1]:c[1] + 1])
            c[1] = (c[1] + 1) % len(REQUEST)
        except OSError:
            c[0].close()
            c[:] = connect()
            reopened += 1
    time.sleep(interval)
for c in conns:
    c[0].close()
print(f"trickle: {count} connections, one byte per {interval:g} s, {reopened} reopened after the server closed them")
