"""Starts the emulator headless with the control API and talks to it: HTTP,
controller lines over TCP, datagrams and a small WebSocket reader. Standard
library only; every wait is bounded."""

import base64
import http.client
import json
import os
import queue
import socket
import struct
import subprocess
import threading
import time


class Emulator:
    def __init__(self, program, address, api_port, extra=()):
        self.address = address
        self.api_port = api_port
        args = [program, "--headless", "--bind", address, "--api", f"{address}:{api_port}",
                *extra]
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, args=(self.process.stdout,), daemon=True).start()
        self.errors = []
        threading.Thread(target=self._collect, args=(self.process.stderr,), daemon=True).start()
        self.wait_for_line(lambda line: " ready: " in line, 15)

    def _read(self, stream):
        for raw in stream:
            self.lines.put(raw.decode("utf-8", "replace").rstrip("\n"))

    def _collect(self, stream):
        for raw in stream:
            self.errors.append(raw.decode("utf-8", "replace").rstrip("\n"))

    def wait_for_line(self, accept, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                line = self.lines.get(timeout=max(0.01, deadline - time.monotonic()))
            except queue.Empty:
                break
            if accept(line):
                return line
        raise AssertionError(f"no such line on standard output; stderr: {self.errors[-5:]}")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)
        self.process.stdout.close()
        self.process.stderr.close()

    def request(self, method, path, body=None, headers=None, raw=None):
        """Returns (status, decoded JSON or text)."""
        connection = http.client.HTTPConnection(self.address, self.api_port, timeout=10)
        try:
            payload = raw if raw is not None else (None if body is None else json.dumps(body))
            sent = dict(headers or {})
            if payload is not None:
                sent.setdefault("Content-Type", "application/json")
            connection.request(method, path, body=payload, headers=sent)
            response = connection.getresponse()
            data = response.read().decode("utf-8")
            kind = response.getheader("Content-Type", "")
            return response.status, json.loads(data) if "application/json" in kind else data
        finally:
            connection.close()

    def get(self, path):
        status, data = self.request("GET", path)
        assert status == 200, (path, status, data)
        return data

    def controller(self):
        return Controller(self.address)


class Controller:
    """One control connection: lines out, acknowledgements in."""

    def __init__(self, address, port=10003):
        self.sock = socket.create_connection((address, port), timeout=5)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buffer = b""

    def send(self, *lines):
        self.sock.sendall(b"".join(line.encode("latin-1") + b"\r" for line in lines))

    def ack(self, seconds=5):
        """The next carriage-return-ended line, or None when none comes in time."""
        deadline = time.monotonic() + seconds
        while b"\r" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            self.sock.settimeout(left)
            try:
                chunk = self.sock.recv(4096)
            except socket.timeout:
                return None
            if not chunk:
                raise ConnectionAbortedError("closed by the device")
            self.buffer += chunk
        line, _, self.buffer = self.buffer.partition(b"\r")
        return line.decode("latin-1")

    def exchange(self, line, seconds=5):
        self.send(line)
        return self.ack(seconds)

    def close(self):
        self.sock.close()


def expected_ack(line, status=0):
    word, _, rest = line.partition(",")
    return f":{word[1:]},{status},{rest}"


class WebSocketReader:
    """Just enough of a WebSocket client to read text messages."""

    def __init__(self, address, port, path, headers=None, receive_buffer=None):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if receive_buffer:  # before connecting, so the window stays small
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
        self.sock.settimeout(5)
        self.sock.connect((address, port))
        key = base64.b64encode(os.urandom(16)).decode()
        fields = {"Host": f"{address}:{port}", **(headers or {})}
        extra = "".join(f"{k}: {v}\r\n" for k, v in fields.items())
        self.sock.sendall((f"GET {path} HTTP/1.1\r\n"
                           "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                           f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n"
                           f"{extra}\r\n").encode())
        self.buffer = b""
        try:
            while b"\r\n\r\n" not in self.buffer:
                chunk = self.sock.recv(4096)
                if not chunk:
                    raise ConnectionAbortedError("no handshake")
                self.buffer += chunk
            head, _, self.buffer = self.buffer.partition(b"\r\n\r\n")
            if b" 101 " not in head.split(b"\r\n")[0]:
                raise ConnectionAbortedError(head.decode())
        except BaseException:
            self.sock.close()
            raise

    def _take(self, n, deadline):
        while len(self.buffer) < n:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError
            self.sock.settimeout(left)
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionAbortedError("closed")
            self.buffer += chunk
        data, self.buffer = self.buffer[:n], self.buffer[n:]
        return data

    def frame(self, seconds=5):
        """The next frame as (fin, opcode, payload)."""
        deadline = time.monotonic() + seconds
        first, second = self._take(2, deadline)
        length = second & 0x7F
        if length == 126:
            length = struct.unpack(">H", self._take(2, deadline))[0]
        elif length == 127:
            length = struct.unpack(">Q", self._take(8, deadline))[0]
        return bool(first & 0x80), first & 0x0F, self._take(length, deadline)

    def message(self, seconds=5):
        """The next text message, its fragments joined; a close frame raises
        ConnectionAbortedError."""
        payload = b""
        fin = False
        while not fin:
            fin, opcode, fragment = self.frame(seconds)
            if opcode == 8:
                raise ConnectionAbortedError("close frame")
            payload += fragment
        return payload.decode("utf-8")

    def close(self):
        self.sock.close()


def raw_exchange(address, port, data, seconds=3):
    """Sends raw bytes and reads until the other side closes or seconds pass:
    (status, headers with lower-case names, body) of the last answer."""
    sock = socket.create_connection((address, port), timeout=seconds)
    received = b""
    try:
        sock.sendall(data)
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            sock.settimeout(max(0.01, deadline - time.monotonic()))
            try:
                chunk = sock.recv(65536)
            except socket.timeout:
                break
            if not chunk:
                break
            received += chunk
            if _whole_answer(received):
                break
    except (ConnectionResetError, BrokenPipeError):
        pass
    finally:
        sock.close()
    return parse_answers(received)[-1][:3]


def _whole_answer(data):
    answers = parse_answers(data)
    return answers and answers[-1][0] != 100 and answers[-1][3]


def parse_answers(data):
    """Every answer in data: (status, headers, body, complete)."""
    answers = []
    while data:
        head, found, rest = data.partition(b"\r\n\r\n")
        if not found:
            answers.append((0, {}, data, False))
            break
        lines = head.decode("latin-1").split("\r\n")
        status = int(lines[0].split(" ")[1])
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers.setdefault(name.strip().lower(), []).append(value.strip())
        length = 0 if status in (100, 101) else int(headers.get("content-length", ["0"])[0])
        answers.append((status, headers, rest[:length], len(rest) >= length))
        if status == 101:
            break  # WebSocket frames follow
        data = rest[length:]
    return answers or [(0, {}, b"", False)]
