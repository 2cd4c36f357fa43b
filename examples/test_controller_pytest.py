"""Controller tests with the orvik_emulator package and its pytest plugin: the fixtures start
the emulator, give each test a reset device, and the device's calls replace every socket and
HTTP line of controller_test.py.

    pip install --no-build-isolation ./python     # or the Debian package
    python3 -m pytest examples/test_controller_pytest.py
    python3 -m pytest -n 4 examples/                 # pytest-xdist: one emulator per worker

Set ORVIK_EMULATOR (or --orvik-program) to run another program than the installed one.
Your controller's own code would replace the connection's send() calls; the assertions stay.
"""

import pytest


def test_gain_reaches_channel_70(orvik_device):
    with orvik_device.connect() as control:
        assert control.send("%sgain,0,70,-3.5,0,0").ok
    assert orvik_device.channel(70)["input"]["gain"] == "-3.5"
    assert orvik_device.count(word="%sgain", direction="in") == 1


def test_every_line_is_acknowledged_in_order(orvik_device):
    lines = ["%sgain,0,70,-3.5,0,0", "%slabel,0,70,Kick", "%sgain,0,5,-1,0,0"]
    with orvik_device.connect() as control:
        replies = control.send_all(lines)
    assert [reply.word for reply in replies] == [":sgain", ":slabel", ":sgain"]
    assert all(reply.ok for reply in replies)
    orvik_device.verify({"word": "%sgain", "direction": "in", "count": 2},
                        {"word": "%slabel", "direction": "in", "count": 1})


def test_a_failed_acknowledgement_reaches_the_controller(orvik_device):
    with orvik_device.fault("status-1", word="%slabel", count=1), \
            orvik_device.connect() as control:
        assert control.send("%slabel,0,71,Snare").status == 1
        assert control.send("%slabel,0,71,Snare").status == 0


def test_a_slow_acknowledgement_keeps_the_order(orvik_device):
    with orvik_device.fault("delay-ack", ms=200, word="%sgain", count=1), \
            orvik_device.connect() as control:
        replies = control.send_all(["%sgain,0,70,-3.5,0,0", "?aliverequest"])
    assert [reply.word for reply in replies] == [":sgain", ":aliverequest"]


def test_a_dropped_acknowledgement_times_out_and_the_line_still_counts(orvik_device):
    with orvik_device.fault("drop-ack", count=1), orvik_device.connect() as control:
        with pytest.raises(TimeoutError):
            control.send("%ssystemdelay,5", timeout=0.5)
    orvik_device.wait(1, kind="line", word="%ssystemdelay", since=orvik_device.since)


def test_discovery_and_the_meter_stream(orvik_device):
    assert orvik_device.discover().name == "QZ-Test"
    with orvik_device.meter_stream() as stream, orvik_device.connect() as control:
        orvik_device.set_meter_level("-12")
        assert control.send("%sppmenable,1,1").ok
        assert stream.next_matching(lambda datagram: datagram.level == -12.0).meter == 1
        assert control.send("%sppmenable,1,0").ok


def test_a_saved_plant_comes_back(orvik_device):
    orvik_device.lines("%slabel,0,3,Kick", "%scross,65,3")
    plant = orvik_device.snapshot()
    orvik_device.reset()
    orvik_device.load_snapshot(plant)
    assert "Kick" in str(orvik_device.state("routing"))
