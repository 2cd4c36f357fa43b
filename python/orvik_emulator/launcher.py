"""Starts the emulator program headless on free loopback addresses and stops it cleanly."""

from __future__ import annotations

import ipaddress
import os
import queue
import random
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
from collections.abc import Sequence
from types import TracebackType
from typing import IO

from .api import ApiClient, EndpointMissing
from .device import Device
from .network import require_loopback

PROGRAM_ENVIRONMENT = "ORVIK_EMULATOR"
INSTALLED_PROGRAMS = ("/usr/bin/orvik-emulator-headless", "/usr/bin/orvik-emulator")
PROGRAM_NAMES = ("orvik-emulator-headless", "orvik-emulator")
DEVICE_READY = re.compile(r"device (\d+) ready: discovery udp ([\d.]+):(\d+), "
                          r"control tcp ([\d.]+):(\d+), meters udp ([\d.]+):(\d+)")
API_READY = re.compile(r"api ready: (http://\S+)")
EXIT_BAD_OPTION = 2
EXIT_CANNOT_BIND = 3
START_ATTEMPTS = 8
# Devices go on consecutive addresses from 127.16.0.1 up to below 127.128.0.0; controllers'
# own listeners use 127.128.0.0 and above, so the two never meet.
DEVICE_RANGE_FIRST = int(ipaddress.IPv4Address("127.16.0.1"))
DEVICE_RANGE_END = int(ipaddress.IPv4Address("127.128.0.0"))
# How long to wait for the API's ready line after the devices' lines before taking it that
# this program does not print one (their lines are printed in one flush).
API_LINE_GRACE = 2.0


class EmulatorStartError(RuntimeError):
    """The program could not start: ``returncode`` (None: it did not end by itself) and its
    own ``stderr`` text, both also in the message."""

    def __init__(self, message: str, returncode: int | None, stderr: str,
                 command: Sequence[str]) -> None:
        detail = f" (exit code {returncode})" if returncode is not None else ""
        text = stderr.strip()
        super().__init__(f"{message}{detail}" + (f": {text}" if text else ""))
        self.returncode = returncode
        self.stderr = stderr
        self.command = list(command)


class EmulatorExitError(RuntimeError):
    """The program ended with a status other than 0 when it was stopped."""

    def __init__(self, returncode: int, stderr: str) -> None:
        super().__init__(f"the emulator ended with status {returncode}: {stderr.strip()}")
        self.returncode = returncode
        self.stderr = stderr


class _NoApiLine(EmulatorStartError):
    """The devices became ready but the program did not say where its API is."""


class ProgramNotFound(FileNotFoundError):
    """No emulator program: none given, none in ORVIK_EMULATOR, none installed, none on PATH."""


def find_program(program: str | os.PathLike[str] | None = None) -> str:
    """The emulator program: ``program`` when given, else the environment variable
    ``ORVIK_EMULATOR``, else the installed package's program, else one on ``PATH``."""
    explicit = program or os.environ.get(PROGRAM_ENVIRONMENT)
    if explicit:
        path = shutil.which(str(explicit))
        if path is None:
            raise ProgramNotFound(f"no emulator program at {explicit}")
        return os.path.abspath(path)
    for candidate in INSTALLED_PROGRAMS:
        if os.access(candidate, os.X_OK):
            return candidate
    for name in PROGRAM_NAMES:
        path = shutil.which(name)
        if path:
            return os.path.abspath(path)
    raise ProgramNotFound("no emulator program: give program=..., set ORVIK_EMULATOR, "
                          "install the package or put orvik-emulator on PATH")


def free_tcp_port(address: str = "127.0.0.1") -> int:
    """A TCP port that is free on ``address`` at this moment."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind((address, 0))
        return int(probe.getsockname()[1])


def random_device_base(devices: int) -> str:
    """A random first device address such that all ``devices`` addresses stay in the
    devices' range of 127.0.0.0/8."""
    last_first = DEVICE_RANGE_END - devices
    if last_first < DEVICE_RANGE_FIRST:
        raise ValueError(f"{devices} devices do not fit in the loopback range")
    return str(ipaddress.IPv4Address(random.randint(DEVICE_RANGE_FIRST, last_first)))


class Emulator:
    """The emulator program, headless, with ``devices`` devices and (``api=True``) its API.

    ::

        with Emulator(devices=3) as emulator:
            device = emulator.devices[0]
            with device.connect() as control:
                assert control.send("%sgain,0,70,-3.5,0,0").ok

    Without ``bind`` the devices go to random free loopback addresses (a busy one is retried);
    the API takes a free port on ``api_host``. The meter stream goes to a loopback sink of the
    launcher's own until a controller's datagram teaches the device another address, so it can
    never leave the machine. Leaving the ``with`` block (or ``stop()``) sends SIGTERM and waits
    for the exit; a status other than 0 raises ``EmulatorExitError``.
    """

    # Programs seen to refuse "--api HOST:0" or not to name the API's address: later starts
    # pick the port here instead of trying again.
    _programs_without_free_port: set[str] = set()

    def __init__(self, devices: int = 3, api: bool = True,
                 program: str | os.PathLike[str] | None = None, *, bind: str | None = None,
                 api_host: str = "127.0.0.1", api_port: int = 0, meter_to: str | None = None,
                 arguments: Sequence[str] = (), token: str | None = None,
                 start_timeout: float = 60.0, environment: dict[str, str] | None = None) -> None:
        if devices < 1:
            raise ValueError("devices must be at least 1")
        if bind is not None:
            require_loopback(bind)
        if meter_to is not None:
            require_loopback(meter_to.rpartition(":")[0])
        self.program = find_program(program)
        self.device_count = devices
        self.use_api = api
        self.bind = bind
        self.api_host = api_host
        self.api_port = api_port
        self.meter_to = meter_to
        self.arguments = list(arguments)
        self.token = token
        self.start_timeout = start_timeout
        self.environment = environment
        self.devices: list[Device] = []
        self.api: ApiClient | None = None
        self.api_url: str | None = None
        self.api_port_fallback = False
        self.returncode: int | None = None
        self.command: list[str] = []
        self.output_lines: list[str] = []
        self._process: subprocess.Popen[str] | None = None
        self._errors: IO[bytes] | None = None
        self._lines: queue.Queue[str | None] = queue.Queue()
        self._starting = threading.Event()
        self._meter_sink: socket.socket | None = None

    # Starting

    def start(self) -> Emulator:
        """Starts the program and waits for its ready lines; raises ``EmulatorStartError``."""
        if self._process is not None:
            raise RuntimeError("already started")
        self._open_meter_sink()
        failure: EmulatorStartError | None = None
        for _ in range(START_ATTEMPTS):
            failure = self._try_start()
            if failure is None:
                return self
            if not self._worth_retrying(failure):
                break
        self._close_meter_sink()
        assert failure is not None
        raise failure

    def _worth_retrying(self, failure: EmulatorStartError) -> bool:
        if failure.returncode == EXIT_BAD_OPTION and self._api_port_refused(failure.stderr):
            Emulator._programs_without_free_port.add(self.program)
            return True
        if isinstance(failure, _NoApiLine):
            return True
        if failure.returncode != EXIT_CANNOT_BIND:
            return False
        device_failed = re.search(r"orvik-emulator: device \d+:", failure.stderr) is not None
        return self.bind is None if device_failed else self.use_api and self.api_port == 0

    def _api_port_refused(self, stderr: str) -> bool:
        return self.use_api and self.api_port == 0 and "--api" in stderr and \
            self.program not in Emulator._programs_without_free_port

    def _command(self) -> list[str]:
        base = self.bind or random_device_base(self.device_count)
        command = [self.program, "--headless", "--devices", str(self.device_count),
                   "--bind", base, "--meter-to", self._meter_destination()]
        if self.use_api:
            port = self.api_port
            self.api_port_fallback = port == 0 and self.program in Emulator._programs_without_free_port
            if self.api_port_fallback:
                port = free_tcp_port(self.api_host)
            command += ["--api", f"{self.api_host}:{port}"]
            if self.token:
                command += ["--api-token", self.token]
        return command + self.arguments

    def _try_start(self) -> EmulatorStartError | None:
        self.command = self._command()
        if self._errors is not None:
            self._errors.close()
        self._errors = tempfile.TemporaryFile()
        environment = dict(self.environment if self.environment is not None else os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            environment.pop(name, None)
        try:
            self._process = subprocess.Popen(self.command, stdin=subprocess.DEVNULL,
                                             stdout=subprocess.PIPE, stderr=self._errors,
                                             text=True, env=environment)
        except OSError as error:
            return EmulatorStartError(f"cannot run {self.program}: {error}", None, "", self.command)
        self._lines = queue.Queue()
        self._starting = threading.Event()
        self._starting.set()
        threading.Thread(target=self._read_output,
                         args=(self._process, self._lines, self._starting), daemon=True).start()
        failure = self._wait_until_ready()
        if failure is not None:
            self._end_process()
        return failure

    @staticmethod
    def _read_output(process: subprocess.Popen[str], lines: queue.Queue[str | None],
                     starting: threading.Event) -> None:
        # Reads standard output to its end, so a full pipe never stalls the program; once it
        # is ready, the lines are dropped (--journal-out - alone can print without end).
        assert process.stdout is not None
        for line in process.stdout:
            if starting.is_set():
                lines.put(line.rstrip("\n"))
        lines.put(None)

    def _wait_until_ready(self) -> EmulatorStartError | None:
        devices: dict[int, Device] = {}
        api_url: str | None = None
        deadline = time.monotonic() + self.start_timeout
        all_ready_at: float | None = None
        while True:
            wait_until = deadline if all_ready_at is None else min(deadline, all_ready_at + API_LINE_GRACE)
            try:
                line = self._lines.get(timeout=max(0.0, wait_until - time.monotonic()))
            except queue.Empty:
                line = ""
            if line is None:
                return self._ended_at_start()
            if line:
                self.output_lines.append(line)
                api_url = self._take_line(line, devices) or api_url
            if len(devices) == self.device_count and all_ready_at is None:
                all_ready_at = time.monotonic()
            if all_ready_at is not None and (api_url or not self.use_api or self.api_port_fallback
                                             or self.api_port != 0):
                self._ready(devices, api_url)
                return None
            if all_ready_at is not None and time.monotonic() >= all_ready_at + API_LINE_GRACE:
                Emulator._programs_without_free_port.add(self.program)
                return _NoApiLine("the program named no API address", None, self._stderr(),
                                  self.command)
            if time.monotonic() >= deadline:
                return EmulatorStartError(f"not ready within {self.start_timeout} s", None,
                                          self._stderr(), self.command)

    def _take_line(self, line: str, devices: dict[int, Device]) -> str | None:
        ready = DEVICE_READY.search(line)
        if ready:
            number = int(ready.group(1))
            devices[number] = Device(number, ready.group(4), None, int(ready.group(5)))
            return None
        api = API_READY.search(line)
        return api.group(1) if api else None

    def _ready(self, devices: dict[int, Device], api_url: str | None) -> None:
        self._starting.clear()
        if self.use_api:
            url = api_url or f"http://{self.command[self.command.index('--api') + 1]}/"
            self.api_url = url
            self.api = ApiClient(url, self.token)
        self.devices = [Device(n, devices[n].address, self.api, devices[n].control_port)
                        for n in sorted(devices)]

    def _ended_at_start(self) -> EmulatorStartError:
        assert self._process is not None
        try:
            code = self._process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            code = None
        return EmulatorStartError(f"{self.program} did not start", code, self._stderr(), self.command)

    # Running

    def device(self, number: int) -> Device:
        """Device ``number`` (from 1)."""
        return self.devices[number - 1]

    def reset_all(self) -> None:
        """Puts every device back as at start (``POST /reset``; one reset per device where the
        server lacks it)."""
        api = self._require_api()
        try:
            api.request("POST", "/reset", {})
        except EndpointMissing:
            for device in self.devices:
                device.reset("all")

    def metrics(self) -> str:
        """The Prometheus metrics text of the whole process."""
        return self._require_api().metrics()

    def _require_api(self) -> ApiClient:
        if self.api is None:
            raise RuntimeError("this emulator runs without its API: start it with api=True")
        return self.api

    @property
    def pid(self) -> int | None:
        """The program's process id while it runs."""
        return self._process.pid if self._process else None

    def running(self) -> bool:
        """True while the program runs."""
        return self._process is not None and self._process.poll() is None

    def stderr_text(self) -> str:
        """What the program wrote on standard error so far."""
        return self._stderr()

    # Stopping

    def stop(self, timeout: float = 30.0) -> int:
        """Sends SIGTERM, waits for the exit and answers the exit code (the program is killed
        after ``timeout`` seconds, which raises ``TimeoutError``)."""
        if self._process is None:
            return self.returncode if self.returncode is not None else 0
        try:
            self.returncode = self._end_process(timeout)
        finally:
            self._close_meter_sink()
        return self.returncode

    def _end_process(self, timeout: float = 30.0) -> int:
        process = self._process
        assert process is not None
        self._process = None
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
        try:
            return process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            raise TimeoutError(f"the emulator did not end within {timeout} s of SIGTERM") from None

    def _stderr(self) -> str:
        if self._errors is None:
            return ""
        self._errors.seek(0)
        return self._errors.read().decode("utf-8", errors="replace")

    def __enter__(self) -> Emulator:
        return self.start()

    def __exit__(self, kind: type[BaseException] | None, error: BaseException | None,
                 trace: TracebackType | None) -> None:
        code = self.stop()
        if kind is None and code != 0:
            raise EmulatorExitError(code, self._stderr())

    # The meter stream's destination until a controller teaches another

    def _meter_destination(self) -> str:
        if self.meter_to:
            return self.meter_to
        assert self._meter_sink is not None
        host, port = self._meter_sink.getsockname()[:2]
        return f"{host}:{port}"

    def _open_meter_sink(self) -> None:
        if self.meter_to is None and self._meter_sink is None:
            self._meter_sink = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            self._meter_sink.bind(("127.0.0.1", 0))

    def _close_meter_sink(self) -> None:
        if self._meter_sink is not None:
            self._meter_sink.close()
            self._meter_sink = None
