"""The package's own tests run against the program named by ORVIK_EMULATOR (CTest sets it to
the program of this build) and with the package from this source tree."""

import os
import sys

import pytest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "python"))
if SOURCE not in sys.path:
    sys.path.insert(0, SOURCE)

pytest_plugins = ["pytester", "orvik_emulator.plugin"]


@pytest.fixture(scope="session")
def program():
    """The emulator program under test."""
    path = os.environ.get("ORVIK_EMULATOR")
    if not path:
        pytest.fail("set ORVIK_EMULATOR to the emulator program")
    return path

