"""The emulator program started headless on one loopback address, for tests."""

import ipaddress
import os
import socket
import subprocess
import tempfile
import time

START_WAIT = 30.0


def require_loopback(*addresses):
    for address in addresses:
        if not ipaddress.ip_address(address).is_loopback:
            raise ValueError(f"{address} is not a loopback address")


class Emulator:
    """Starts PROGRAM --headless --bind ADDRESS; on leaving, stops it with SIGTERM
    and requires a clean exit (status 0)."""

    def __init__(self, program, address, extra_arguments=()):
        require_loopback(address)
        self.program = program
        self.address = address
        self.arguments = [program, "--headless", "--bind", address, *extra_arguments]
        self.process = None

    def __enter__(self):
        environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        # A file, not a pipe: a full pipe would stall the emulator.
        self.errors = tempfile.TemporaryFile()
        self.process = subprocess.Popen(self.arguments, env=environment, stdout=subprocess.DEVNULL,
                                        stderr=self.errors)
        self._wait_until_serving()
        return self

    def _wait_until_serving(self):
        deadline = time.monotonic() + START_WAIT
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError(f"{self.program} ended at start: {self._errors()}")
            try:
                socket.create_connection((self.address, 10003), timeout=0.5).close()
                return
            except OSError:
                time.sleep(0.1)
        raise TimeoutError(f"{self.program} did not serve on {self.address} within {START_WAIT} s")

    def _errors(self):
        self.errors.seek(0)
        return self.errors.read().decode(errors="replace")

    def __exit__(self, failure_type, failure, trace):
        self.process.terminate()
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise
        with self.errors:
            if failure_type is None and self.process.returncode != 0:
                raise RuntimeError(f"{self.program} ended with status {self.process.returncode}: "
                                   f"{self._errors()}")
        return False


def discover(emulator_address, replies, wait=10.0):
    """Sends ?edev to the emulator from the address REPLIES is bound to, and
    returns the reply that arrives on REPLIES (port 10004) and its sender."""
    replies.sendto(b"?edev", (emulator_address, 10002))
    replies.settimeout(wait)
    return replies.recvfrom(65536)
