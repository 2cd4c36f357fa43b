"""One emulated device: its network endpoints for a controller, and its API calls."""

from __future__ import annotations

from typing import Any

from .api import ApiClient, DeviceApi
from .control import CONTROL_PORT, ControlConnection
from .network import Identity, MeterStream, discover, require_loopback


class Device(DeviceApi):
    """A device at a loopback ``address``, with number ``number`` in its emulator process.

    ``connect()``, ``discover()`` and ``meter_stream()`` speak the device's own protocol, as a
    controller does; every call of ``DeviceApi`` (state, journal, wait, verify, faults, ...)
    goes through the control API and needs an emulator started with it.
    """

    def __init__(self, number: int, address: str, api: ApiClient | None = None,
                 control_port: int = CONTROL_PORT) -> None:
        require_loopback(address)
        super().__init__(api or _NoApi(), number)
        self.address = address
        self.control_port = control_port

    def __repr__(self) -> str:
        return f"Device({self.number}, {self.address!r})"

    def connect(self, timeout: float = 10.0) -> ControlConnection:
        """A new control connection (close it, or use it in a ``with`` block)."""
        return ControlConnection(self.address, self.control_port, timeout)

    def discover(self, timeout: float = 10.0, request: bytes = b"?edev") -> Identity:
        """Sends ``?edev`` from a loopback address of our own; answers the parsed identity."""
        return discover(self.address, timeout, request)

    def meter_stream(self, timeout: float = 10.0) -> MeterStream:
        """Starts listening for the meter stream and points the device's stream there. Open it
        before enabling a meter, so that no datagram goes anywhere but loopback."""
        return MeterStream(self.address, timeout)


class _NoApi(ApiClient):
    """Stands in when the emulator runs without its API: every call says so."""

    def __init__(self) -> None:
        super().__init__("http://api.disabled")

    def request(self, method: str, path: str, body: Any = None, query: Any = None,
                timeout: float | None = None, raw: bool = False) -> Any:
        raise RuntimeError("this emulator runs without its API: start it with api=True")
