#!/usr/bin/env python3
"""A controller test against the emulator, with nothing but Python's standard
library: start the emulator headless with its control API, send controller
lines over TCP, then assert what the device did through the API.

    python3 controller_test.py /usr/bin/orvik-emulator
    python3 controller_test.py ./orvik-emulator --bind 127.0.0.5 --api-port 8080

Your own controller code would replace send_line(); the assertions stay.
"""

import argparse
import json
import socket
import subprocess
import sys
import time
import urllib.request


def start_emulator(program, bind, api):
    """Starts it and waits for its ready line, so no test races the bind."""
    process = subprocess.Popen([program, "--headless", "--bind", bind, "--api", api],
                               stdout=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        line = process.stdout.readline()
        if " ready: " in line:
            return process
        if not line and process.poll() is not None:
            break
    process.kill()
    sys.exit("the emulator did not become ready")


def call(api, method, path, body=None):
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(f"http://{api}{path}", data=data, method=method,
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=10) as response:
        return json.load(response)


class Connection:
    """A controller's control connection: one acknowledgement per line."""

    def __init__(self, address):
        self.sock = socket.create_connection((address, 10003), timeout=5)
        self.pending = b""

    def send_line(self, line):
        self.sock.sendall(line.encode() + b"\r")
        while b"\r" not in self.pending:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise ConnectionError("the device closed the connection")
            self.pending += chunk
        ack, _, self.pending = self.pending.partition(b"\r")
        return ack.decode()


def check(what, condition):
    print(("ok   " if condition else "FAIL ") + what)
    return condition


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("emulator")
    parser.add_argument("--bind", default="127.0.0.2")
    parser.add_argument("--api-port", type=int, default=8080)
    args = parser.parse_args()
    api = f"127.0.0.1:{args.api_port}"
    emulator = start_emulator(args.emulator, args.bind, api)
    try:
        since = call(api, "GET", "/devices/1/journal?limit=1")["last"]
        connection = Connection(args.bind)
        acks = [connection.send_line(line) for line in
                ("%sgain,0,70,-3.5,0,0", "%slabel,0,70,Kick", "%sgain,0,5,-1,0,0")]
        state = call(api, "GET", "/devices/1/state")
        mdl2 = state["routing"]["modules"][1]["inputs"]  # channels 65..128, 8 per group
        count = call(api, "GET", f"/devices/1/journal/count?since={since}&word=%25sgain&direction=in")
        results = [
            check("every line acknowledged with status 0", all(a.split(",")[1] == "0" for a in acks)),
            check("channel 70 has the gain -3.5", mdl2["rows"][2][6] == "-3.5"),
            check("channel 70 is named Kick", mdl2["rows"][1][6] == "Kick"),
            check("exactly two %sgain lines received", count["count"] == 2),
        ]
        call(api, "POST", "/devices/1/faults", {"kind": "status-1", "word": "%slabel", "count": 1})
        results.append(check("a status-1 fault shows in the next label's acknowledgement",
                             connection.send_line("%slabel,0,71,Snare").split(",")[1] == "1"))
        call(api, "POST", "/devices/1/reset")
        state = call(api, "GET", "/devices/1/state/routing")
        results.append(check("reset empties the gain", state["modules"][1]["inputs"]["rows"][2][6] == ""))
        connection.sock.close()
        return 0 if all(results) else 1
    finally:
        emulator.terminate()
        emulator.wait(10)


if __name__ == "__main__":
    sys.exit(main())
