"""Start the Orvik Emulator 2 from test code and drive it.

- ``Emulator``: starts the program headless on free loopback addresses, stops it cleanly.
- ``Device``: one device; ``connect()``, ``discover()``, ``meter_stream()`` speak the device's
  protocol as a controller does, and its API calls read state and journal, wait, verify, add
  faults, take snapshots.
- The pytest plugin (``orvik_emulator.plugin``, registered by installing the package) gives the
  fixtures ``orvik`` and ``orvik_device``.
"""

from .api import ApiClient, ApiError, DeviceApi, EndpointMissing, Fault, WaitTimeout
from .control import ControlConnection, Reply
from .device import Device
from .launcher import (Emulator, EmulatorExitError, EmulatorStartError, ProgramNotFound,
                       find_program)
from .network import Identity, MeterDatagram, MeterStream, decode_meter_datagram, discover

__all__ = [
    "ApiClient", "ApiError", "ControlConnection", "Device", "DeviceApi", "Emulator",
    "EmulatorExitError", "EmulatorStartError", "EndpointMissing", "Fault", "Identity",
    "MeterDatagram", "MeterStream", "ProgramNotFound", "Reply", "WaitTimeout",
    "decode_meter_datagram", "discover", "find_program",
]
__version__ = "2.0.0"
