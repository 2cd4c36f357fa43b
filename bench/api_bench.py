"""Benchmarks of the control API against the real program (figures, never a
pass or fail): a /metrics scrape of many devices, and how long after a line
leaves the controller a parked journal wait answers.

Run inside a private network namespace (loopback only):
  unshare -n bash -c 'ip link set lo up && python3 bench/api_bench.py build/release/src/orvik-emulator'
"""

import http.client
import os
import socket
import statistics
import subprocess
import sys
import time
import urllib.parse

ADDRESS = "127.0.60.1"
API_PORT = 18060
DEVICES = 1000
SCRAPES = 20
WAITS = 50


def start(program, devices):
    process = subprocess.Popen([program, "--headless", "--bind", ADDRESS, "--devices",
                                str(devices), "--api", f"{ADDRESS}:{API_PORT}",
                                "--meter-to", "127.0.60.255:10006"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    deadline = time.monotonic() + 120
    ready = 0
    for line in process.stdout:
        ready += " ready: " in line
        if ready == devices or time.monotonic() > deadline:
            break
    return process


def timed_get(path):
    connection = http.client.HTTPConnection(ADDRESS, API_PORT, timeout=30)
    began = time.perf_counter()
    connection.request("GET", path)
    response = connection.getresponse()
    body = response.read()
    spent = time.perf_counter() - began
    connection.close()
    return spent, body


def scrape(label, path):
    times = [timed_get(path)[0] for _ in range(SCRAPES)]
    size = len(timed_get(path)[1])
    print(f"{label}: median {statistics.median(times) * 1000:.1f} ms, "
          f"max {max(times) * 1000:.1f} ms, {size} bytes")


def wait_latency():
    controller = socket.create_connection((ADDRESS, 10003), timeout=10)
    controller.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    latencies = []
    for i in range(WAITS):
        last = int(timed_get("/devices/1/journal/count?kind=line")[1].split(b":")[1].rstrip(b"}"))
        query = urllib.parse.urlencode({"kind": "line", "since": 0, "count": last + 1,
                                        "timeout_ms": 10000})
        waiting = http.client.HTTPConnection(ADDRESS, API_PORT, timeout=30)
        waiting.request("GET", "/devices/1/journal/wait?" + query)
        # Let the wait park before the line leaves.
        time.sleep(0.02)
        sent = time.perf_counter()
        controller.sendall(b"%ssystemdelay," + str(i).encode() + b"\r")
        response = waiting.getresponse()
        response.read()
        latencies.append(time.perf_counter() - sent)
        waiting.close()
        controller.recv(100)
    controller.close()
    print(f"wait answered after the line left: median {statistics.median(latencies) * 1000:.2f} ms, "
          f"max {max(latencies) * 1000:.2f} ms ({WAITS} waits)")


def main():
    program = sys.argv[1]
    devices = int(sys.argv[2]) if len(sys.argv) > 2 else DEVICES
    process = start(program, devices)
    try:
        scrape(f"/metrics, {devices} devices, per device", "/metrics")
        scrape(f"/metrics, {devices} devices, summed", "/metrics?per_device=false")
        wait_latency()
    finally:
        process.terminate()
        process.wait(30)


if __name__ == "__main__":
    main()
