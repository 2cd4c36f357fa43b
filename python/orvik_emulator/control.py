"""The control connection: command lines over TCP port 10003, one acknowledgement per line."""

from __future__ import annotations

import socket
import time
from dataclasses import dataclass
from types import TracebackType

CONTROL_PORT = 10003
CARRIAGE_RETURN = b"\r"


@dataclass(frozen=True)
class Reply:
    """One line the device sent back, parsed.

    An acknowledgement ``:sgain,0,0,70,-3.5,0,0`` has the word ``:sgain``, the status 0 and the
    fields ``["0", "70", "-3.5", "0", "0"]`` (the argument text of the line, split at commas).
    The ``?gppmid`` reply ``:gppmid,0,1`` parses the same way (status 0, fields ``["1"]``).
    ``raw`` holds the bytes without the carriage return.
    """

    word: str
    status: int | None
    fields: list[str]
    raw: bytes

    @property
    def ok(self) -> bool:
        """True when the status is 0 (the line was carried out)."""
        return self.status == 0

    @property
    def text(self) -> str:
        """The argument text as the device echoed it (everything after the status)."""
        return ",".join(self.fields)

    @classmethod
    def parse(cls, raw: bytes) -> Reply:
        """Parses one line (without its carriage return) as the device sends it."""
        decoded = raw.decode("utf-8", errors="surrogateescape")
        word, _, rest = decoded.partition(",")
        status_text, comma, arguments = rest.partition(",")
        status = int(status_text) if status_text.isdigit() else None
        if status is None:
            return cls(word, None, rest.split(",") if rest else [], raw)
        return cls(word, status, arguments.split(",") if comma else [], raw)


def ack_word(line_word: str) -> str:
    """The word of the acknowledgement of a line: ``%sgain`` -> ``:sgain``."""
    return ":" + line_word[1:]


class ControlConnection:
    """A controller's TCP connection to one device.

    ``send`` writes a line with its carriage return and returns the acknowledgement, parsed;
    ``?gppmid`` also gets its reply (see ``send_all`` and ``read_reply``). Every read waits at
    most ``timeout`` seconds and then raises ``TimeoutError``, so a dropped acknowledgement never
    hangs a test.
    """

    def __init__(self, address: str, port: int = CONTROL_PORT, timeout: float = 10.0,
                 source_address: str | None = None) -> None:
        self.address = address
        self.port = port
        self.timeout = timeout
        source = (source_address, 0) if source_address else None
        self._socket = socket.create_connection((address, port), timeout=timeout,
                                                source_address=source)
        self._pending = b""
        self.last_reply: Reply | None = None
        host, port = self._socket.getsockname()[:2]
        # This end's ADDRESS:PORT, as the journal's "peer" names the connection.
        self.local_address = f"{host}:{port}"

    def send(self, line: str | bytes, timeout: float | None = None) -> Reply:
        """Sends one line (a carriage return is added) and returns its acknowledgement, waiting
        at most ``timeout`` seconds (default: the connection's).

        For ``?gppmid`` the reply that comes first is read and kept; ``last_reply`` holds it.
        """
        self.write(line)
        reply = self.read_reply(timeout)
        if _word_of(line).lower() == "?gppmid" and reply.word.lower() == ":gppmid" and reply.fields:
            self.last_reply = reply
            return self.read_reply(timeout)
        return reply

    def send_all(self, lines: list[str | bytes]) -> list[Reply]:
        """Sends the lines in one write and reads one line back for each, plus the
        ``?gppmid`` reply before the acknowledgement of every ``?gppmid`` line."""
        self.write_raw(b"".join(_line_bytes(line) + CARRIAGE_RETURN for line in lines))
        expected = len(lines) + sum(1 for line in lines if _word_of(line).lower() == "?gppmid")
        return [self.read_reply() for _ in range(expected)]

    def write(self, line: str | bytes) -> None:
        """Writes one line with its carriage return, without reading anything."""
        self.write_raw(_line_bytes(line) + CARRIAGE_RETURN)

    def write_raw(self, data: bytes) -> None:
        """Writes bytes as they are (no carriage return added)."""
        self._socket.sendall(data)

    def read_reply(self, timeout: float | None = None) -> Reply:
        """Reads the next line the device sent, up to its carriage return."""
        return Reply.parse(self.read_raw_line(timeout))

    def read_raw_line(self, timeout: float | None = None) -> bytes:
        """Reads the next line's bytes without the carriage return."""
        deadline = time.monotonic() + (self.timeout if timeout is None else timeout)
        while CARRIAGE_RETURN not in self._pending:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"no line from {self.address}:{self.port} in time")
            self._socket.settimeout(left)
            try:
                chunk = self._socket.recv(65536)
            except socket.timeout as failure:
                raise TimeoutError(f"no line from {self.address}:{self.port} in time") from failure
            if not chunk:
                raise ConnectionError(f"{self.address}:{self.port} closed the connection")
            self._pending += chunk
        line, _, self._pending = self._pending.partition(CARRIAGE_RETURN)
        return line

    def expect_silence(self, seconds: float = 0.3) -> bool:
        """True when nothing arrives for ``seconds`` (for a dropped acknowledgement). This is
        a wait, not an assertion of timing: prefer the API's journal to prove what happened."""
        if self._pending:
            return False
        self._socket.settimeout(seconds)
        try:
            chunk = self._socket.recv(65536)
        except socket.timeout:
            return True
        self._pending += chunk
        return False

    def close(self) -> None:
        """Closes the connection."""
        self._socket.close()

    def __enter__(self) -> ControlConnection:
        return self

    def __exit__(self, kind: type[BaseException] | None, error: BaseException | None,
                 trace: TracebackType | None) -> None:
        self.close()


def _line_bytes(line: str | bytes) -> bytes:
    return line if isinstance(line, bytes) else line.encode("utf-8", errors="surrogateescape")


def _word_of(line: str | bytes) -> str:
    return _line_bytes(line).split(b",", 1)[0].strip().decode("utf-8", errors="replace")
