#!/usr/bin/env python3
"""Replays every example exchange of docs/protocol.md against a running emulator.

Usage: replay_protocol.py PROGRAM DOCUMENT EMULATOR_ADDRESS CONTROLLER_ADDRESS

The emulator runs headless on EMULATOR_ADDRESS; the controller side uses
CONTROLLER_ADDRESS, where discovery replies (port 10004) and the meter stream
(port 10006) arrive. Both must be loopback addresses.
"""

import os
import re
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from emulator import Emulator, discover, require_loopback  # noqa: E402

WAIT = 10.0      # seconds for expected bytes to arrive
SILENCE = 0.3    # seconds without further bytes at the end of a TCP exchange
KINDS = ("tcp", "udp", "meter")
ESCAPES = {"r": b"\r", "n": b"\n", "t": b"\t", "\\": b"\\"}


class DocumentError(Exception):
    pass


def unescape(text, where):
    out = bytearray()
    i = 0
    while i < len(text):
        if text[i] != "\\":
            out += text[i].encode()
            i += 1
            continue
        code = text[i + 1:i + 2]
        if code not in ESCAPES:
            raise DocumentError(f"{where}: unknown escape \\{code}")
        out += ESCAPES[code]
        i += 2
    return bytes(out)


def parse_steps(kind, lines, where):
    """A block's lines as (direction, bytes) steps."""
    steps = []
    for number, line in lines:
        at = f"{where}:{number}"
        if line[:2] not in ("> ", "< ") and line not in (">", "<"):
            raise DocumentError(f"{at}: a line must begin with '> ' or '< '")
        direction, text = line[0], line[2:]
        if kind == "meter":
            if direction != "<":
                raise DocumentError(f"{at}: a meter block only receives")
            data = bytes.fromhex(text)
        else:
            data = unescape(text, at)
        steps.append((direction, data))
    if not steps:
        raise DocumentError(f"{where}: empty example block")
    return steps


def read_blocks(path):
    """Every fenced block of a known kind, in document order: (kind, line, steps)."""
    blocks = []
    kind, start, body = None, 0, []
    with open(path, encoding="utf-8") as document:
        for number, line in enumerate(document, 1):
            line = line.rstrip("\n")
            fence = re.fullmatch(r"```(\w*)", line)
            if fence and kind is None:
                kind, start, body = fence.group(1) or "-", number, []
            elif line == "```" and kind is not None:
                if kind in KINDS:
                    blocks.append((kind, start, parse_steps(kind, body, f"{path}:{start}")))
                kind = None
            elif kind is not None:
                body.append((number, line))
    if kind is not None:
        raise DocumentError(f"{path}:{start}: fence not closed")
    return blocks


def documented_words(path):
    """The command words of the document's command table."""
    with open(path, encoding="utf-8") as document:
        return re.findall(r"^\| `([%&?][a-z]+)` \|", document.read(), re.M)


def receive_exactly(connection, size, deadline):
    data = b""
    while len(data) < size and time.monotonic() < deadline:
        connection.settimeout(max(deadline - time.monotonic(), 0.01))
        try:
            chunk = connection.recv(65536)
        except socket.timeout:
            break
        if not chunk:
            break
        data += chunk
    return data


def expect(got, wanted, where):
    if got != wanted:
        raise AssertionError(f"{where}: expected {wanted!r}, got {got!r}")


def pending(steps, index):
    """The bytes of the '<' steps that follow index, and the index after them."""
    wanted = b""
    while index < len(steps) and steps[index][0] == "<":
        wanted += steps[index][1]
        index += 1
    return wanted, index


def replay_tcp(emulator, steps, where):
    with socket.create_connection((emulator.address, 10003), timeout=WAIT) as connection:
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        index = 0
        while index < len(steps):
            direction, data = steps[index]
            if direction == ">":
                connection.sendall(data)
                index += 1
                continue
            wanted, index = pending(steps, index)
            expect(receive_exactly(connection, len(wanted), time.monotonic() + WAIT), wanted, where)
        extra = receive_exactly(connection, 1, time.monotonic() + SILENCE)
        expect(extra, b"", f"{where}: after the exchange")


def replay_udp(emulator, replies, steps, where):
    index = 0
    while index < len(steps):
        direction, data = steps[index]
        if direction == ">":
            replies.sendto(data, (emulator.address, 10002))
            index += 1
            continue
        replies.settimeout(WAIT)
        got, sender = replies.recvfrom(65536)
        expect(sender, (emulator.address, 10002), f"{where}: sender")
        expect(got, data, where)
        index += 1


def replay_meter(emulator, stream, steps, where):
    # Datagrams sent before the previous exchange ended belong to the old state.
    stream.setblocking(False)
    try:
        for _ in range(10000):
            stream.recvfrom(65536)
    except BlockingIOError:
        pass
    stream.settimeout(WAIT)
    for _, wanted in steps:
        got, sender = stream.recvfrom(65536)
        expect(sender, (emulator.address, 10004), f"{where}: sender")
        expect(got, wanted, where)


def check_every_word_has_an_example(path, blocks):
    sent = b"".join(data for kind, _, steps in blocks if kind == "tcp"
                    for direction, data in steps if direction == ">").lower()
    missing = [word for word in documented_words(path) if word.encode() not in sent]
    if missing or not documented_words(path):
        raise DocumentError(f"{path}: command words without an example: {missing}")


def main():
    program, path, address, controller = sys.argv[1:5]
    require_loopback(address, controller)
    blocks = read_blocks(path)
    kinds = {kind for kind, _, _ in blocks}
    if kinds != set(KINDS):
        raise DocumentError(f"{path}: expected example blocks of every kind {KINDS}, found {kinds}")
    check_every_word_has_an_example(path, blocks)

    replies = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    replies.bind((controller, 10004))
    stream = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    stream.bind((controller, 10006))
    with Emulator(program, address) as emulator:
        # Before any example can enable a meter, its stream must point at the
        # controller: the answered request proves the emulator has seen the sender.
        discover(address, replies)
        for kind, line, steps in blocks:
            where = f"{path}:{line} ({kind})"
            if kind == "tcp":
                replay_tcp(emulator, steps, where)
            elif kind == "udp":
                replay_udp(emulator, replies, steps, where)
            else:
                replay_meter(emulator, stream, steps, where)
    print(f"replayed {len(blocks)} example exchanges")


if __name__ == "__main__":
    try:
        main()
    except (DocumentError, AssertionError, OSError, subprocess.SubprocessError) as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        sys.exit(1)
