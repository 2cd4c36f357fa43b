"""Every call of the API client against a real device. A test of an endpoint this server lacks
is skipped with the endpoint named (the plugin turns EndpointMissing into a skip)."""

import pytest

from orvik_emulator import WaitTimeout


def test_state_and_one_area(orvik_device):
    orvik_device.lines("%ssystemdelay,12")
    assert orvik_device.state()["texts"]["sysdelay"].endswith("12")
    assert orvik_device.state("texts") == orvik_device.state()["texts"]
    assert orvik_device.info()["address"] == orvik_device.address


def test_the_channel_view_shows_a_gain_sent_by_a_controller(orvik_device):
    with orvik_device.connect() as control:
        assert control.send("%sgain,0,70,-3.5,0,0").ok
    view = orvik_device.channel(70)
    assert "-3.5" in str(view)


def test_the_mixer_view_shows_a_link(orvik_device):
    orvik_device.lines("%ssumcross,3,12,1,-6.0,0,1")
    view = orvik_device.mixer(1)
    assert "-6.0" in str(view)


def test_diagnostics_are_listed(orvik_device):
    with orvik_device.connect() as control:
        control.write_raw(b"%ssystemdelay,1\n%ssystemdelay,2\r")
        control.read_reply()
    assert isinstance(orvik_device.diagnostics(), dict)


def test_metrics_are_prometheus_text(orvik):
    text = orvik.metrics()
    assert "# TYPE" in text


@pytest.mark.parametrize("filters, texts", [
    ({"word": "%sgain", "direction": "in"}, ["%sgain,0,70,-3.5,0,0"]),
    ({"word": "&sgain", "form": "any", "direction": "in"}, ["%sgain,0,70,-3.5,0,0", "&sgain,1,5,0,0,0"]),
    ({"kind": "ack", "status": 1}, [":slabel,1,0,1009,X\r"]),
    ({"kind": "line", "text": "KICK"}, ["%slabel,0,3,Kick"]),
    ({"kind": "line", "match": r"^%slabel,0,\d+,K"}, ["%slabel,0,3,Kick"]),
    ({"kind": "line", "limit": 1}, ["%sgain,0,70,-3.5,0,0"]),
])
def test_journal_filters(orvik_device, filters, texts):
    with orvik_device.connect() as control:
        control.send_all(["%sgain,0,70,-3.5,0,0", "&sgain,1,5,0,0,0", "%slabel,0,3,Kick",
                          "%slabel,0,1009,X"])
    since = orvik_device.since
    assert [e["text"] for e in orvik_device.events(since=since, **filters)] == texts
    unlimited = {k: v for k, v in filters.items() if k != "limit"}
    assert orvik_device.count(since=since, **unlimited) == (4 if "limit" in filters else len(texts))


def test_the_peer_filter_finds_a_controllers_own_connection(orvik_device):
    with orvik_device.connect() as mine, orvik_device.connect() as other:
        other.send("%ssystemdelay,1")
        mine.send("%ssystemdelay,2")
        lines = orvik_device.events(peer=mine.local_address, kind="line")
    assert [e["text"] for e in lines] == ["%ssystemdelay,2"]


def test_wait_answers_the_events_once_they_are_there(orvik_device):
    with orvik_device.connect() as control:
        control.write("%sgain,0,70,-3.5,0,0")
        control.write("%sgain,0,71,-3.5,0,0")
        found = orvik_device.wait(2, word="%sgain", direction="in", since=orvik_device.since)
    assert [e["text"].split(",")[2] for e in found["events"]] == ["70", "71"]
    assert found["last"] >= found["events"][-1]["seq"]


def test_wait_runs_out_of_time_with_the_number_seen(orvik_device):
    orvik_device.lines("%sgain,0,70,-3.5,0,0")
    with pytest.raises(WaitTimeout) as timeout:
        orvik_device.wait(2, timeout=0.3, word="%sgain", since=orvik_device.since)
    assert timeout.value.seen == 1


def test_verify_passes_on_counts_and_ranges(orvik_device):
    with orvik_device.connect() as control:
        control.send_all(["%sgain,0,70,-3.5,0,0", "%slabel,0,70,Kick", "%sgain,0,71,-1,0,0"])
    orvik_device.verify({"word": "%sgain", "direction": "in", "count": 2},
                        {"word": "%slabel", "direction": "in", "count": {"min": 1, "max": 3}})
    orvik_device.verify({"word": "%sgain", "direction": "in"},
                        {"word": "%slabel", "direction": "in"}, in_order=True)


def test_verify_fails_with_the_near_misses_in_the_message(orvik_device):
    with orvik_device.connect() as control:
        control.send("%sgain,0,71,-1,0,0")
    with pytest.raises(AssertionError) as failure:
        orvik_device.verify({"kind": "line", "text": "%sgain,0,70", "count": 1})
    assert "%sgain,0,71,-1,0,0" in str(failure.value)


def test_verify_fails_on_a_sequence_out_of_order(orvik_device):
    orvik_device.lines("%slabel,0,70,Kick", "%sgain,0,70,-3.5,0,0")
    with pytest.raises(AssertionError):
        orvik_device.verify({"word": "%sgain", "direction": "in"},
                            {"word": "%slabel", "direction": "in"}, in_order=True)


def test_a_fault_acts_inside_its_block_and_is_cleared_on_leaving(orvik_device):
    with orvik_device.connect() as control:
        with orvik_device.fault("status-1", word="%slabel") as fault:
            assert control.send("%slabel,0,1,A").status == 1
            assert fault.fired == 1
            assert [f["kind"] for f in orvik_device.faults()] == ["status-1"]
        assert orvik_device.faults() == []
        assert control.send("%slabel,0,1,A").status == 0


def test_a_fault_is_cleared_when_the_block_fails(orvik_device):
    with pytest.raises(KeyError):
        with orvik_device.fault("drop-ack"):
            raise KeyError("the test failed")
    assert orvik_device.faults() == []


def test_a_snapshot_loads_back(orvik, orvik_device):
    orvik_device.lines("%slabel,0,3,Kick")
    snapshot = orvik_device.snapshot()
    orvik_device.reset()
    assert "Kick" not in str(orvik_device.state("routing"))
    orvik_device.load_snapshot(snapshot)
    assert "Kick" in str(orvik_device.state("routing"))


def test_reset_all_puts_back_state_faults_journal_and_connections(orvik_device):
    control = orvik_device.connect()
    control.send("%slabel,0,3,Kick")
    orvik_device.fault("drop-ack")
    orvik_device.set_meter_level(generator={"kind": "constant", "value": -20})
    since = orvik_device.reset("all")
    assert "Kick" not in str(orvik_device.state("routing"))
    assert orvik_device.faults() == []
    assert orvik_device.meter_level()["generator"] is None
    assert orvik_device.count(since=since) == 0
    assert orvik_device.info()["connections"] == 0
    with pytest.raises(ConnectionError):
        control.send("?aliverequest")
    control.close()


def test_reset_every_device_at_once(orvik):
    for device in orvik.devices:
        device.lines("%slabel,0,3,Kick")
    orvik.reset_all()
    assert all("Kick" not in str(device.state("routing")) for device in orvik.devices)


def test_meter_level_by_text_and_generator(orvik_device):
    orvik_device.set_meter_level("-12.5")
    assert orvik_device.meter_level()["level"] == "-12.5"
    orvik_device.set_meter_level(generator={"kind": "constant", "value": -20})
    assert orvik_device.meter_level()["generator"]["kind"] == "constant"
