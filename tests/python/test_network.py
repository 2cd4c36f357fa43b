"""Discovery and the meter stream from loopback addresses of the test's own."""

import pytest

from orvik_emulator import decode_meter_datagram
from orvik_emulator.network import decode_level, require_loopback

HEADER = bytes.fromhex("00000001 04 00010203 000000")


@pytest.mark.parametrize("record, level", [
    ("00000000", 0.0),
    ("400FF400", -12.0),
    ("488FF400", -12.5),
    ("F00BBF00", -65.0),
    ("08800000", -0.5),
])
def test_level_records_decode(record, level):
    assert decode_level(bytes.fromhex(record)) == level


def test_a_meter_datagram_decodes_and_anything_else_is_refused():
    datagram = decode_meter_datagram(bytes.fromhex("00000002") + HEADER[4:] + bytes.fromhex("488FF400") * 4)
    assert (datagram.meter, datagram.levels) == (2, [-12.5] * 4)
    with pytest.raises(ValueError):
        decode_meter_datagram(HEADER)


def test_only_loopback_addresses_are_accepted():
    require_loopback("127.200.1.1")
    with pytest.raises(ValueError):
        require_loopback("192.168.0.255")


def test_discovery_answers_the_identity(orvik, orvik_device):
    identity = orvik_device.discover()
    assert (identity.status, identity.name, identity.model) == (0, "QZ-Test", "K41")
    first = orvik.devices[0].discover()
    assert first.serial == "K41-00039"
    assert identity.sender == (orvik_device.address, 10002)


def test_discovery_without_an_answer_times_out(orvik_device):
    with orvik_device.fault("no-discovery"):
        with pytest.raises(TimeoutError):
            orvik_device.discover(timeout=0.5)
    orvik_device.wait(1, kind="datagram", direction="in", since=orvik_device.since)
    assert orvik_device.count(kind="datagram", direction="in") == 1


def test_the_meter_stream_carries_the_level(orvik_device):
    with orvik_device.meter_stream() as stream, orvik_device.connect() as control:
        orvik_device.set_meter_level("-12.5")
        assert control.send("%sppmenable,2,1").ok
        datagram = stream.next_matching(lambda d: d.meter == 2 and d.level == -12.5)
        assert datagram.levels == [-12.5] * 4
        orvik_device.set_meter_level("-65")
        assert stream.next_matching(lambda d: d.level == -65.0).meter == 2
        assert control.send("%sppmenable,2,0").ok
