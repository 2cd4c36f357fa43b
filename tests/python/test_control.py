"""The control connection against a real device: lines, acknowledgements, replies."""

import pytest

from orvik_emulator import Reply


@pytest.mark.parametrize("raw, word, status, fields", [
    (b":sgain,0,0,70,-3.5,0,0", ":sgain", 0, ["0", "70", "-3.5", "0", "0"]),
    (b":slabel,1,0,1009,X", ":slabel", 1, ["0", "1009", "X"]),
    (b":aliverequest,0,", ":aliverequest", 0, [""]),
    (b":gppmid,0,1", ":gppmid", 0, ["1"]),
    (b":ello,0", ":ello", 0, []),
    (b":edev,x", ":edev", None, ["x"]),
])
def test_replies_parse_into_word_status_and_fields(raw, word, status, fields):
    reply = Reply.parse(raw)
    assert (reply.word, reply.status, reply.fields, reply.raw) == (word, status, fields, raw)


def test_a_line_gets_its_acknowledgement(orvik_device):
    with orvik_device.connect() as control:
        reply = control.send("%sgain,0,70,-3.5,0,0")
        assert reply.ok and reply.word == ":sgain" and reply.text == "0,70,-3.5,0,0"
        failed = control.send("%slabel,0,1009,X")
        assert failed.status == 1 and not failed.ok


def test_lines_of_one_write_get_one_reply_each_and_gppmid_its_own(orvik_device):
    with orvik_device.connect() as control:
        replies = control.send_all(["%ssystemdelay,3", "?gppmid", b"%sgainx"])
    assert [r.word for r in replies] == [":ssystemdelay", ":gppmid", ":gppmid", ":sgainx"]
    assert replies[1].fields == ["1"] and replies[2].fields == [""]


def test_send_keeps_the_gppmid_reply_apart(orvik_device):
    with orvik_device.connect() as control:
        assert control.send("?gppmid").fields == [""]
        assert control.last_reply.fields == ["1"]


def test_a_dropped_acknowledgement_times_out_instead_of_hanging(orvik_device):
    with orvik_device.fault("drop-ack", word="%ssystemdelay", count=1), \
            orvik_device.connect() as control:
        with pytest.raises(TimeoutError):
            control.send("%ssystemdelay,1", timeout=0.5)
        assert control.send("%ssystemdelay,2").fields == ["2"]


def test_the_local_address_names_the_connection_in_the_journal(orvik_device):
    with orvik_device.connect() as control:
        control.send("?aliverequest")
        opened = orvik_device.events(kind="open")
    assert [event["peer"] for event in opened] == [control.local_address]


def test_a_closed_connection_raises(orvik_device):
    with orvik_device.fault("close-after", count=1), orvik_device.connect() as control:
        assert control.send("?aliverequest").ok
        with pytest.raises(ConnectionError):
            control.read_reply()
