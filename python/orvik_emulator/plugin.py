"""The pytest plugin: fixtures ``orvik`` (the emulator process) and ``orvik_device`` (a device
reset for one test).

Installing the package registers it (entry point ``pytest11``). Nothing starts until a test
asks for a fixture. Under pytest-xdist every worker is a pytest session of its own, so each
worker starts its own emulator process on its own random loopback addresses: no device is
ever shared between two workers.

Settings (command line, or the ini file without the dashes and with underscores):

- ``--orvik-program PATH``: the program (else ``ORVIK_EMULATOR``, the installed package, PATH);
- ``--orvik-devices N``: devices in the process (default 3);
- ``orvik_arguments``: further program arguments (ini only), for example ``--seed 7``;
- ``orvik_skip_missing_endpoints`` (ini, default true): a test that calls an API endpoint the
  emulator does not have (``EndpointMissing``, an older program) is reported as skipped with
  the endpoint named, instead of failing.
"""

from __future__ import annotations

from collections.abc import Iterator

import pytest

from .api import EndpointMissing
from .device import Device
from .launcher import Emulator

DEFAULT_DEVICES = 3


def pytest_addoption(parser: pytest.Parser) -> None:
    group = parser.getgroup("orvik", "Orvik Emulator 2 fixtures")
    group.addoption("--orvik-program", default=None,
                    help="the emulator program (default: ORVIK_EMULATOR, installed, PATH)")
    group.addoption("--orvik-devices", type=int, default=None,
                    help=f"devices in the emulator process (default {DEFAULT_DEVICES})")
    parser.addini("orvik_program", "the emulator program", default="")
    parser.addini("orvik_devices", "devices in the emulator process", default=str(DEFAULT_DEVICES))
    parser.addini("orvik_arguments", "further arguments of the emulator program", type="args",
                  default=[])
    parser.addini("orvik_skip_missing_endpoints", "skip a test that needs an API endpoint the "
                  "emulator lacks", type="bool", default=True)


@pytest.hookimpl(hookwrapper=True)  # type: ignore[misc]
def pytest_runtest_makereport(item: pytest.Item,
                              call: pytest.CallInfo[None]) -> Iterator[None]:
    outcome = yield
    report = outcome.get_result()  # type: ignore[attr-defined]
    failure = call.excinfo.value if call.excinfo is not None else None
    if isinstance(failure, EndpointMissing) and item.config.getini("orvik_skip_missing_endpoints"):
        report.outcome = "skipped"
        report.longrepr = (str(item.path), item.location[1] or 0,
                           f"Skipped: this emulator lacks {failure.method} {failure.path}")


def _setting(config: pytest.Config, name: str) -> str | None:
    given = config.getoption(f"--orvik-{name}")
    if given is not None:
        return str(given)
    from_ini = str(config.getini(f"orvik_{name}"))
    return from_ini or None


class DevicePool:
    """Hands the devices of one process to tests in turn, so a test starts on the device that
    rested longest."""

    def __init__(self, emulator: Emulator) -> None:
        self.emulator = emulator
        self._next = 0

    def take(self) -> Device:
        device = self.emulator.devices[self._next % len(self.emulator.devices)]
        self._next += 1
        return device


@pytest.fixture(scope="session")
def orvik(request: pytest.FixtureRequest) -> Iterator[Emulator]:
    """One emulator process for the session (for the worker, under pytest-xdist), with its
    API, several devices, stopped at the end (a non-zero exit fails the session's teardown)."""
    config = request.config
    devices = int(_setting(config, "devices") or DEFAULT_DEVICES)
    arguments = [str(a) for a in config.getini("orvik_arguments")]
    with Emulator(devices=devices, api=True, program=_setting(config, "program"),
                  arguments=arguments) as emulator:
        yield emulator


@pytest.fixture(scope="session")
def _orvik_pool(orvik: Emulator) -> DevicePool:
    return DevicePool(orvik)


@pytest.fixture
def orvik_device(_orvik_pool: DevicePool) -> Device:
    """A device of the session's emulator, reset as at start (state, faults, journal,
    generators, connections) for this test alone. ``orvik_device.since`` is the journal
    sequence number after which the test's own events come."""
    device = _orvik_pool.take()
    device.reset("all")
    return device
