"""A client of the emulator's HTTP control API (standard library only).

Some endpoints are newer than others. Where an older server lacks one, the client does the
same with what the server has, and says so in the docstring of the call:

- ``wait`` polls the journal (bounded in time) when ``journal/wait`` is missing;
- ``verify`` counts on the client side when ``verify`` is missing;
- journal filters the server does not know (``status``, ``text``, ``match``, ``peer``,
  ``form``, newer kinds) are applied on the client side to the events it can filter by;
- ``reset(scope="all")`` does the older reset, clears faults and journal when the server does
  not know the scope.

``channel``, ``mixer``, ``diagnostics`` and ``metrics`` have no such fallback: a server without
them raises ``EndpointMissing``.
"""

from __future__ import annotations

import base64
import json
import re
import time
import urllib.error
import urllib.parse
import urllib.request
from collections.abc import Callable, Mapping
from types import TracebackType
from typing import Any

SERVER_FILTERS = frozenset({"since", "direction", "word", "connection", "kind", "limit"})
SERVER_KINDS = frozenset({"line", "ack", "reply", "open", "close", "datagram"})
PAGE = 100000
POLL_SECONDS = 0.02
Json = Any


class ApiError(Exception):
    """An answer of 400 or above: ``status``, the server's ``message`` and the request."""

    def __init__(self, status: int, message: str, method: str, path: str) -> None:
        super().__init__(f"{method} {path}: {status} {message}")
        self.status = status
        self.message = message
        self.method = method
        self.path = path


class EndpointMissing(ApiError):
    """The server does not have this endpoint (an older emulator)."""


class WaitTimeout(AssertionError, TimeoutError):
    """``wait`` ran out of time: ``seen`` matching events had come, ``last`` is the newest
    sequence number."""

    def __init__(self, message: str, seen: int, last: int) -> None:
        super().__init__(message)
        self.seen = seen
        self.last = last


class ApiClient:
    """The API of one emulator process at ``base_url`` (for example ``http://127.0.0.1:8080/``)."""

    def __init__(self, base_url: str, token: str | None = None, timeout: float = 30.0) -> None:
        self.base_url = base_url.rstrip("/")
        self.token = token
        self.timeout = timeout

    def request(self, method: str, path: str, body: Json = None,
                query: Mapping[str, Any] | None = None, timeout: float | None = None,
                raw: bool = False) -> Any:
        """Sends one request and answers the decoded JSON (or the text with ``raw``).
        Raises ``ApiError`` (``EndpointMissing`` for an unknown path) on a status of 400 or
        above."""
        url = self.base_url + path
        if query:
            url += "?" + urllib.parse.urlencode({k: _query_value(v) for k, v in query.items()})
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(url, data=data, method=method)
        if data is not None:
            request.add_header("Content-Type", "application/json")
        if self.token:
            request.add_header("Authorization", f"Bearer {self.token}")
        try:
            with urllib.request.urlopen(request, timeout=timeout or self.timeout) as response:
                text = response.read().decode("utf-8")
        except urllib.error.HTTPError as failure:
            raise _api_error(failure, method, path) from None
        if raw:
            return text
        return json.loads(text) if text else None

    def get(self, path: str, **query: Any) -> Any:
        """GET with query parameters."""
        return self.request("GET", path, query=query)

    def devices(self) -> list[dict[str, Any]]:
        """``GET /devices``: every device with identity, endpoints and counters."""
        return list(self.get("/devices")["devices"])

    def metrics(self) -> str:
        """``GET /metrics``: the Prometheus text."""
        return str(self.request("GET", "/metrics", raw=True))

    def openapi(self) -> dict[str, Any]:
        """``GET /openapi.json``: the API's own description."""
        return dict(self.get("/openapi.json"))

    def device(self, number: int | str) -> DeviceApi:
        """The API of one device, by number or address."""
        return DeviceApi(self, number)


class Fault:
    """A fault added to a device; a context manager that clears it on leaving."""

    def __init__(self, api: DeviceApi, fault_id: int, settings: dict[str, Any]) -> None:
        self.api = api
        self.id = fault_id
        self.settings = settings

    def info(self) -> dict[str, Any]:
        """The fault as ``GET faults`` lists it (``fired``, ``active``, ...)."""
        for fault in self.api.faults():
            if fault["id"] == self.id:
                return dict(fault)
        raise KeyError(f"fault {self.id} is gone")

    @property
    def fired(self) -> int:
        """How often the fault acted."""
        return int(self.info()["fired"])

    def clear(self) -> None:
        """Clears the fault (nothing when it was already cleared)."""
        try:
            self.api._call("DELETE", f"/faults/{self.id}")
        except ApiError as failure:
            if failure.status != 404:
                raise

    def __enter__(self) -> Fault:
        return self

    def __exit__(self, kind: type[BaseException] | None, error: BaseException | None,
                 trace: TracebackType | None) -> None:
        self.clear()


class DeviceApi:
    """The API calls of one device. ``Device`` adds the controller's sockets to these."""

    def __init__(self, client: ApiClient, number: int | str) -> None:
        self.client = client
        self.number = number
        # The journal sequence number at the latest reset: this test's own events follow it.
        self.since = 0

    def _call(self, method: str, path: str, body: Json = None,
              query: Mapping[str, Any] | None = None, timeout: float | None = None) -> Any:
        return self.client.request(method, f"/devices/{self.number}{path}", body, query, timeout)

    # State and views

    def info(self) -> dict[str, Any]:
        """``GET /devices/{n}``: identity, endpoints and counters."""
        return dict(self._call("GET", ""))

    def state(self, area: str | None = None, log_limit: int | str | None = None) -> Any:
        """The whole state, or one area (``device``, ``texts``, ``routing``, ``amps``,
        ``meters``, ``logs``, ``connections``)."""
        query = {} if log_limit is None else {"log_limit": log_limit}
        return self._call("GET", "/state" + (f"/{area}" if area else ""), query=query)

    def channel(self, channel: int) -> dict[str, Any]:
        """``GET /devices/{n}/channels/{ch}``: input and output of one channel (module, grid
        cell, name, gain, source, marks). ``EndpointMissing`` on an older server."""
        return dict(self._call("GET", f"/channels/{channel}"))

    def mixer(self, sum_number: int) -> dict[str, Any]:
        """``GET /devices/{n}/mixer/{sum}``: the slots of one mixer sum."""
        return dict(self._call("GET", f"/mixer/{sum_number}"))

    def diagnostics(self) -> dict[str, Any]:
        """``GET /devices/{n}/diagnostics``: the controller mistakes the device noticed."""
        return dict(self._call("GET", "/diagnostics"))

    # Changing the device

    def lines(self, *lines: str) -> int:
        """Runs lines as the Test button does (journal connection -1)."""
        return int(self._call("POST", "/lines", {"lines": list(lines)})["lines"])

    def reset(self, scope: str | None = "all", drop_connections: bool = True) -> int:
        """Puts the device back as at start and answers the journal sequence number after
        which this test's own events come (also kept in ``since``).

        ``scope="all"``: state, faults, journal, generators, connections. An older server
        without scopes gets its reset with ``drop_connections`` plus a deletion of the faults and
        of the journal. ``scope=None``: only the older state reset."""
        self.since = self._reset(scope, drop_connections)
        return self.since

    def _reset(self, scope: str | None, drop_connections: bool) -> int:
        if scope is None:
            self._call("POST", "/reset", {"drop_connections": drop_connections})
            return self.last_seq()
        try:
            answer = self._call("POST", "/reset", {"scope": scope})
        except ApiError as failure:
            if failure.status != 400 or "scope" not in failure.message or scope != "all":
                raise
            self._call("POST", "/reset", {"drop_connections": True})
            self.clear_faults()
            self._wait_until_closed()
            self.clear_journal()
            return self.last_seq()
        for key in ("seq", "last", "since"):
            if isinstance(answer, dict) and isinstance(answer.get(key), int):
                return int(answer[key])
        return self.last_seq()

    def _wait_until_closed(self, timeout: float = 10.0) -> None:
        # The connections close in the device's own time; their close events belong to the
        # journal that is about to be emptied, not to the next test's.
        deadline = time.monotonic() + timeout
        while self.info().get("connections", 0) and time.monotonic() < deadline:
            time.sleep(POLL_SECONDS)

    def snapshot(self) -> dict[str, Any]:
        """The whole state as a snapshot (load it with ``load_snapshot`` or ``--state``)."""
        return dict(self._call("GET", "/snapshot"))

    def load_snapshot(self, snapshot: Mapping[str, Any]) -> None:
        """Loads a snapshot (the device is reset first; connections stay)."""
        self._call("PUT", "/snapshot", dict(snapshot))

    def meter_level(self, meter: int = 1) -> dict[str, Any]:
        """The meter level and generator."""
        return dict(self._call("GET", f"/meters/{meter}/level"))

    def set_meter_level(self, level: str | float | None = None,
                        generator: Mapping[str, Any] | None = None, meter: int = 1) -> None:
        """Sets the level text (``"-12.5"``) or starts a generator (``{"kind": "sine", ...}``)."""
        body: dict[str, Any] = {"level": str(level)} if level is not None else {
            "generator": dict(generator) if generator else None}
        self._call("PUT", f"/meters/{meter}/level", body)

    # Faults

    def fault(self, kind: str, **settings: Any) -> Fault:
        """Adds a fault and answers it; use it as a context manager to clear it on leaving:
        ``with device.fault("delay-ack", ms=200): ...``."""
        body = {"kind": kind, **settings}
        answer = self._call("POST", "/faults", body)
        return Fault(self, int(answer["id"]), body)

    def faults(self) -> list[dict[str, Any]]:
        """The faults with how often each fired."""
        return list(self._call("GET", "/faults")["faults"])

    def clear_faults(self) -> None:
        """Clears every fault."""
        self._call("DELETE", "/faults")

    # Journal

    def journal(self, **filters: Any) -> dict[str, Any]:
        """``GET journal`` with filters: ``since``, ``direction``, ``word``, ``connection``,
        ``kind``, ``limit``, and the newer ``status``, ``text``, ``match``, ``peer``, ``form``
        (applied here when the server does not know them). Answers ``{"events", "last",
        "dropped"}``."""
        try:
            return dict(self._call("GET", "/journal", query=filters))
        except ApiError as failure:
            if not _unknown_filter(failure):
                raise
        return self._journal_here(filters)

    def events(self, **filters: Any) -> list[dict[str, Any]]:
        """Just the events of ``journal``."""
        return list(self.journal(**filters)["events"])

    def count(self, **filters: Any) -> int:
        """How many events match (the same filters as ``journal``, no ``limit``)."""
        try:
            return int(self._call("GET", "/journal/count", query=filters)["count"])
        except ApiError as failure:
            if not _unknown_filter(failure):
                raise
        return len(self._journal_here({**filters, "limit": None})["events"])

    def last_seq(self) -> int:
        """The newest sequence number in the journal (0: none yet)."""
        return int(self._call("GET", "/journal", query={"limit": 1, "since": 2**62})["last"])

    def clear_journal(self) -> None:
        """Empties the journal (sequence numbers go on)."""
        self._call("DELETE", "/journal")

    def wait(self, count: int = 1, timeout: float = 10.0, **filters: Any) -> dict[str, Any]:
        """Waits until ``count`` events match the filters (``since`` included) and answers
        ``{"events": [...], "last": N}``; raises ``WaitTimeout`` after ``timeout`` seconds
        (at most 60). Uses ``journal/wait``; polls the journal every 20 ms where the server
        lacks it."""
        query = {**filters, "count": count, "timeout_ms": int(timeout * 1000)}
        try:
            return dict(self._call("GET", "/journal/wait", query=query, timeout=timeout + 10))
        except EndpointMissing:
            pass
        except ApiError as failure:
            if failure.status == 408:
                seen, last = _wait_figures(failure.message)
                raise WaitTimeout(_wait_message(count, filters, timeout, seen), seen, last) from None
            raise
        return self._poll(count, timeout, filters)

    def _poll(self, count: int, timeout: float, filters: dict[str, Any]) -> dict[str, Any]:
        deadline = time.monotonic() + timeout
        while True:
            found = self.journal(**{**filters, "limit": max(count, 1)})
            if len(found["events"]) >= count:
                return {"events": found["events"][:count], "last": found["last"]}
            if time.monotonic() >= deadline:
                seen = len(found["events"])
                raise WaitTimeout(_wait_message(count, filters, timeout, seen), seen, found["last"])
            time.sleep(POLL_SECONDS)

    def verify(self, *expectations: Mapping[str, Any], in_order: bool = False) -> None:
        """Checks expectations, each journal filters plus ``count`` (a number or
        ``{"min": a, "max": b}``; default: at least one). Raises ``AssertionError`` whose
        message names each failed expectation, what was counted and the near misses.
        Where the server lacks ``verify`` the counts are checked here (near misses: events
        of the same word with other fields)."""
        body: dict[str, Any] = {"expectations": [dict(e) for e in expectations]}
        if in_order:
            body["in_order"] = True
        try:
            answer = self._call("POST", "/verify", body)
        except EndpointMissing:
            answer = self._verify_here([dict(e) for e in expectations], in_order)
        if not answer.get("ok"):
            raise AssertionError(describe_failures(answer.get("failures", [])))

    # The client-side forms of newer endpoints

    def _journal_here(self, filters: Mapping[str, Any]) -> dict[str, Any]:
        limit = filters.get("limit", 1000)
        local = {k: v for k, v in filters.items() if v is not None and k != "limit"}
        server = {k: v for k, v in local.items() if k in SERVER_FILTERS}
        if server.get("kind") not in SERVER_KINDS:
            server.pop("kind", None)
        if local.get("form") == "any":
            server.pop("word", None)
        answer = self._all_events(server)
        keep = _event_test(local, self._peer_connections(local.get("peer")))
        events = [event for event in answer["events"] if keep(event)]
        if limit is not None:
            events = events[:int(limit)]
        return {"events": events, "last": answer["last"], "dropped": answer.get("dropped", 0)}

    def _all_events(self, server: dict[str, Any]) -> dict[str, Any]:
        events: list[dict[str, Any]] = []
        query = {**server, "limit": PAGE}
        while True:
            page = self._call("GET", "/journal", query=query)
            events += page["events"]
            if len(page["events"]) < PAGE:
                return {"events": events, "last": page["last"], "dropped": page["dropped"]}
            query["since"] = page["events"][-1]["seq"]

    def _peer_connections(self, peer: str | None) -> set[int]:
        if not peer:
            return set()
        opened = self._all_events({"kind": "open"})["events"]
        return {int(e["connection"]) for e in opened if e.get("peer") == peer}

    def _verify_here(self, expectations: list[dict[str, Any]], in_order: bool) -> dict[str, Any]:
        failures = []
        after = 0
        for index, expectation in enumerate(expectations):
            filters = {k: v for k, v in expectation.items() if k != "count"}
            if in_order:
                filters["since"] = max(after, int(filters.get("since", 0)))
            matched = self._journal_here({**filters, "limit": None})["events"]
            wanted = expectation.get("count", {"min": 1})
            if in_order and matched:
                after = matched[0]["seq"]
            if not _count_fits(len(matched), wanted):
                failures.append({"expectation": index, "filters": filters, "count": wanted,
                                 "counted": len(matched),
                                 "near_misses": self._near_misses(filters, matched)})
        return {"ok": not failures, "failures": failures}

    def _near_misses(self, filters: dict[str, Any],
                     matched: list[dict[str, Any]]) -> list[dict[str, Any]]:
        """The newest three events of the same word (either form) that did not match."""
        loose = {k: filters[k] for k in ("since", "direction", "connection", "kind") if k in filters}
        word = filters.get("word")
        if word:
            loose.update(word=word, form="any")
        taken = {event["seq"] for event in matched}
        events = [e for e in self._journal_here({**loose, "limit": None})["events"]
                  if e["seq"] not in taken]
        return [{"seq": e["seq"], "text": e.get("text", "")} for e in events[-3:]]


def describe_failures(failures: list[dict[str, Any]]) -> str:
    """The message of a failed ``verify``: one paragraph per failure, near misses indented."""
    parts = ["verify failed:"]
    for failure in failures:
        rest = {k: v for k, v in failure.items() if k not in ("near_misses", "counted")}
        counted = failure.get("counted", failure.get("seen", "?"))
        parts.append(f"- expected {json.dumps(rest, sort_keys=True)}, counted {counted}")
        misses = failure.get("near_misses") or []
        if not misses:
            parts.append("    no near misses")
        for miss in misses:
            parts.append(f"    near miss #{miss.get('seq', '?')}: {miss.get('text', miss)!r}")
    return "\n".join(parts)


def _query_value(value: Any) -> str:
    if isinstance(value, bool):
        return "true" if value else "false"
    return str(value)


def _api_error(failure: urllib.error.HTTPError, method: str, path: str) -> ApiError:
    body = failure.read().decode("utf-8", errors="replace")
    try:
        message = str(json.loads(body).get("error", body))
    except (ValueError, AttributeError):
        message = body
    if failure.code == 408:
        message = body
    missing = failure.code == 404 and message.startswith("no such path")
    return (EndpointMissing if missing else ApiError)(failure.code, message, method, path)


def _unknown_filter(failure: ApiError) -> bool:
    return failure.status == 400 and (failure.message.startswith("unknown parameter")
                                      or failure.message.startswith("unknown kind"))


def _wait_figures(body: str) -> tuple[int, int]:
    try:
        answer = json.loads(body)
        return int(answer.get("seen", answer.get("count", 0))), int(answer.get("last", 0))
    except (ValueError, AttributeError, TypeError):
        return 0, 0


def _wait_message(count: int, filters: Mapping[str, Any], timeout: float, seen: int) -> str:
    return f"waited {timeout} s for {count} events matching {dict(filters)}, saw {seen}"


def _count_fits(counted: int, wanted: Any) -> bool:
    if isinstance(wanted, Mapping):
        return bool(int(wanted.get("min", 0)) <= counted <= int(wanted.get("max", counted)))
    return counted == int(wanted)


def _ack_status(event: Mapping[str, Any]) -> int | None:
    if event.get("kind") != "ack":
        return None
    parts = str(event.get("text", "")).split(",")
    return int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else None


def _event_bytes(event: Mapping[str, Any]) -> bytes:
    if "base64" in event:
        return base64.b64decode(event["base64"])
    return str(event.get("text", "")).encode("utf-8")


def _word_forms(word: str) -> set[str]:
    stem = word[1:].lower()
    return {"%" + stem, "&" + stem} if word[:1] in ("%", "&") else {word.lower()}


def _event_test(filters: Mapping[str, Any],
                peer_connections: set[int]) -> Callable[[Mapping[str, Any]], bool]:
    """A predicate for the filters the server could not apply."""
    kind = filters.get("kind")
    status = filters.get("status")
    text = str(filters.get("text", "")).lower()
    pattern = re.compile(str(filters["match"]).encode()) if "match" in filters else None
    peer = filters.get("peer")
    word = filters.get("word") if filters.get("form") == "any" else None

    def keep(event: Mapping[str, Any]) -> bool:
        if kind is not None and event.get("kind") != kind:
            return False
        if status is not None and _ack_status(event) != int(status):
            return False
        if text and text not in str(event.get("text", "")).lower():
            return False
        if pattern is not None and not pattern.search(_event_bytes(event)):
            return False
        if peer and event.get("connection") not in peer_connections and event.get("peer") != peer:
            return False
        return not word or str(event.get("word", "")).lower() in _word_forms(str(word))

    return keep
