"""Discovery and the meter stream over UDP, from loopback addresses of the test's own.

The device answers discovery on port 10004 of the sender's address and sends its meter stream
to port 10006 of the address that last sent it a datagram. Both are fixed ports, so every
listener here binds an address of its own in 127.128.0.0 .. 127.254.255.255 (the launcher puts
devices below 127.128.0.0): two tests, or two pytest-xdist workers, never share a listener.
"""

from __future__ import annotations

import errno
import ipaddress
import random
import socket
import struct
import time
from collections.abc import Callable, Iterator
from dataclasses import dataclass
from types import TracebackType

DISCOVERY_PORT = 10002
METER_PORT = 10004
DISCOVERY_REPLY_PORT = 10004
METER_STREAM_PORT = 10006
METER_DATAGRAM_SIZE = 28
BIND_ATTEMPTS = 200


def require_loopback(address: str) -> None:
    """Raises ``ValueError`` unless ``address`` is an IPv4 loopback address: nothing here ever
    sends a datagram anywhere else."""
    if not ipaddress.IPv4Address(address).is_loopback:
        raise ValueError(f"{address} is not a loopback address")


def random_controller_address() -> str:
    """A random loopback address in the controllers' range (127.128.0.1 .. 127.254.255.254)."""
    return f"127.{random.randint(128, 254)}.{random.randint(0, 255)}.{random.randint(1, 254)}"


def bind_udp(port: int, address: str | None = None) -> socket.socket:
    """A UDP socket bound to ``port`` on ``address`` or, without one, on a free random
    controller address (retried until one is free)."""
    attempts = 1 if address else BIND_ATTEMPTS
    for _ in range(attempts):
        candidate = address or random_controller_address()
        require_loopback(candidate)
        udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            udp.bind((candidate, port))
            return udp
        except OSError as failure:
            udp.close()
            if address or failure.errno != errno.EADDRINUSE:
                raise
    raise OSError(errno.EADDRINUSE, f"no free loopback address for UDP port {port}")


@dataclass(frozen=True)
class Identity:
    """The parsed discovery reply ``:edev,0,1,33,'QZ-Test','K41',0,'K41-00039'``."""

    status: int
    name: str
    model: str
    serial: str
    fields: list[str]
    raw: bytes
    sender: tuple[str, int]

    @classmethod
    def parse(cls, raw: bytes, sender: tuple[str, int]) -> Identity:
        """Parses the reply's eight comma-separated fields (apostrophes taken off the texts)."""
        fields = raw.rstrip(b"\r").decode("latin-1").split(",")
        if len(fields) != 8 or fields[0].lower() != ":edev":
            raise ValueError(f"not a discovery reply: {raw!r}")
        name, model, serial = (fields[at].strip("'") for at in (4, 5, 7))
        return cls(int(fields[1]), name, model, serial, fields, raw, sender)


def discover(device_address: str, timeout: float = 10.0, request: bytes = b"?edev",
             controller_address: str | None = None) -> Identity:
    """Sends ``?edev`` to the device's port 10002 from a loopback address of our own, and
    returns the reply that arrives on port 10004 of that address.

    This also teaches the device where its meter stream goes (port 10006 of that address).
    Raises ``TimeoutError`` when no reply comes (for example with a ``no-discovery`` fault).
    """
    require_loopback(device_address)
    with bind_udp(DISCOVERY_REPLY_PORT, controller_address) as udp:
        udp.sendto(request, (device_address, DISCOVERY_PORT))
        deadline = time.monotonic() + timeout
        while (left := deadline - time.monotonic()) > 0:
            udp.settimeout(left)
            try:
                data, sender = udp.recvfrom(65536)
            except socket.timeout:
                break
            if sender == (device_address, DISCOVERY_PORT):
                return Identity.parse(data, sender)
    raise TimeoutError(f"no discovery reply from {device_address} within {timeout} s")


@dataclass(frozen=True)
class MeterDatagram:
    """One decoded 28-byte meter datagram: the meter number and its four level records."""

    meter: int
    levels: list[float]
    raw: bytes

    @property
    def level(self) -> float:
        """The level in dB (the four records carry the same level)."""
        return self.levels[0]


def decode_level(record: bytes) -> float:
    """Decodes one 4-byte level record: byte 2 is the whole-number part modulo 256, the top
    bit of byte 1 the half step. Levels run from 0 down, so a half step goes further down
    (a level of 0 with a half step is -0.5)."""
    whole = record[2] - 256 if record[2] >= 128 else record[2]
    half = 0.5 if record[1] & 0x80 else 0.0
    return whole + half if whole > 0 else whole - half


def decode_meter_datagram(data: bytes) -> MeterDatagram:
    """Decodes a meter datagram; raises ``ValueError`` for anything else."""
    if len(data) != METER_DATAGRAM_SIZE or data[4:12] != b"\x04\x00\x01\x02\x03\x00\x00\x00":
        raise ValueError(f"not a meter datagram: {data.hex(' ')}")
    (meter,) = struct.unpack(">I", data[:4])
    return MeterDatagram(meter, [decode_level(data[at:at + 4]) for at in range(12, 28, 4)], data)


class MeterStream:
    """Receives one device's meter stream on port 10006 of a loopback address of our own.

    Opening it sends one datagram to the device's port 10004 from that address, so the device
    sends its stream there: open it before a meter is enabled. ``next()`` returns the next
    decoded datagram, ``take(n)`` several.
    """

    def __init__(self, device_address: str, timeout: float = 10.0,
                 controller_address: str | None = None) -> None:
        require_loopback(device_address)
        self.device_address = device_address
        self.timeout = timeout
        self._socket = bind_udp(METER_STREAM_PORT, controller_address)
        self.address: str = self._socket.getsockname()[0]
        self._socket.sendto(b"meters here", (device_address, METER_PORT))

    def next(self, timeout: float | None = None) -> MeterDatagram:
        """The next meter datagram from the device; ``TimeoutError`` when none comes."""
        wait = self.timeout if timeout is None else timeout
        deadline = time.monotonic() + wait
        while (left := deadline - time.monotonic()) > 0:
            self._socket.settimeout(left)
            try:
                data, sender = self._socket.recvfrom(65536)
            except socket.timeout:
                break
            if sender == (self.device_address, METER_PORT):
                return decode_meter_datagram(data)
        raise TimeoutError(f"no meter datagram from {self.device_address} within {wait} s")

    def take(self, count: int, timeout: float | None = None) -> list[MeterDatagram]:
        """The next ``count`` datagrams."""
        return [self.next(timeout) for _ in range(count)]

    def next_matching(self, predicate: Callable[[MeterDatagram], bool], limit: int = 50,
                      timeout: float | None = None) -> MeterDatagram:
        """The first of at most ``limit`` datagrams for which ``predicate`` is true (the stream
        sends five a second, so a change of level shows within a few datagrams)."""
        seen: list[MeterDatagram] = []
        for _ in range(limit):
            datagram = self.next(timeout)
            if predicate(datagram):
                return datagram
            seen.append(datagram)
        raise AssertionError(f"none of {limit} meter datagrams matched; last: {seen[-1]}")

    def drain(self) -> int:
        """Discards the datagrams already received; answers how many."""
        self._socket.setblocking(False)
        drained = 0
        try:
            while True:
                self._socket.recv(65536)
                drained += 1
        except BlockingIOError:
            return drained
        finally:
            self._socket.setblocking(True)

    def __iter__(self) -> Iterator[MeterDatagram]:
        while True:
            yield self.next()

    def close(self) -> None:
        """Stops listening."""
        self._socket.close()

    def __enter__(self) -> MeterStream:
        return self

    def __exit__(self, kind: type[BaseException] | None, error: BaseException | None,
                 trace: TracebackType | None) -> None:
        self.close()

