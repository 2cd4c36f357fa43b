#!/usr/bin/env python3
"""Soak run: many controllers at a steady rate, an API client polling, and the
emulator's resident size sampled, for a bounded time. Loopback only.

Every acknowledgement is checked against the line it answers (same command
word, in order). Prints the resident size every sample and, at the end, the
growth over the second half of the run.

  bench/soak.py --pid PID --host 127.0.0.2 --api 127.0.0.1:8080 --minutes 20
"""
import argparse
import asyncio
import http.client
import ipaddress
import random
import sys
import time

AMP_WORDS = ("adinpmode", "admute", "adphase", "adphanpow")
OUTPUTS = ("A", "B", "C")


def mixed_line(rng, k):
    """One line of a mix of every command family that needs no extra reply."""
    if k < 2:
        return f"%sppmcreate,0,0,{k + 1},4"
    pick = rng.randrange(100)
    ch = rng.randint(1, 8)
    if pick < 14:
        return f"%sgain,0,{rng.randint(1, 976)},-{rng.randint(0, 60)}.5,0,0"
    if pick < 18:
        return f"%slabel,0,{rng.randint(1, 976)},Name{k % 97}"
    if pick < 28:
        return f"%scross,{rng.randint(1, 976)},{rng.randint(1, 976)}"
    if pick < 36:
        return f"%ssumcross,{rng.randint(1, 256)},{rng.randint(1, 976)},{rng.randint(1, 32)},-6.0,0,1"
    if pick < 40:
        return f"&sgain,0,{rng.randint(1, 976)},-{rng.randint(0, 60)}.5,0,0"
    if pick < 44:
        return f"&scross,{rng.randint(1, 976)},{rng.randint(1, 976)}"
    if pick < 60:
        return f"%s{rng.choice(AMP_WORDS)},{rng.randint(1, 4)},{ch},{rng.randint(0, 1)}"
    if pick < 66:
        word = "admiclevel" if rng.randrange(2) else "adlinelevel"
        return f"%s{word},{rng.randint(1, 4)},{ch},{rng.randint(0, 60)}"
    if pick < 71:
        return f"%sdamute,{rng.choice(OUTPUTS)},{ch},{rng.randint(0, 1)}"
    if pick < 77:
        return f"%sdaoutlevel,{rng.choice(OUTPUTS)},{ch},-{rng.randint(0, 90)}"
    if pick < 84:
        return f"%sppmchn,{rng.randint(1, 2)},{rng.randint(1, 4)},{rng.randint(1, 976)}"
    if pick < 87:
        return f"%ssystemdelay,{rng.randint(0, 500)}"
    if pick < 89:
        return f"hello,{k}"
    return "?aliverequest"


def ack_word(line):
    word = line.split(",", 1)[0]
    return ":" + word[1:] + ","


class Counters:
    def __init__(self):
        self.sent = 0
        self.acked = 0
        self.errors = 0
        self.polls = 0
        self.poll_failures = 0


async def controller(host, port, rate, deadline, seed, counters):
    reader, writer = await asyncio.open_connection(host, port)
    rng = random.Random(seed)
    expected = asyncio.Queue()
    done = asyncio.Event()

    async def read_acks():
        buffer = b""
        while not (done.is_set() and expected.empty()):
            try:
                data = await asyncio.wait_for(reader.read(65536), 5)
            except asyncio.TimeoutError:
                if done.is_set():
                    break
                continue
            if not data:
                break
            buffer += data
            *acks, buffer = buffer.split(b"\r")
            for ack in acks:
                if expected.empty():
                    counters.errors += 1
                    continue
                if not ack.decode("latin-1").startswith(expected.get_nowait()):
                    counters.errors += 1
                counters.acked += 1

    acks = asyncio.create_task(read_acks())
    tick = 0.01
    owed = 0.0
    k = 0
    next_at = time.monotonic()
    while time.monotonic() < deadline:
        owed += rate * tick
        lines = []
        while owed >= 1:
            line = mixed_line(rng, k)
            k += 1
            lines.append(line)
            expected.put_nowait(ack_word(line))
            owed -= 1
        if lines:
            writer.write(("\r".join(lines) + "\r").encode())
            counters.sent += len(lines)
            await writer.drain()
        next_at += tick
        await asyncio.sleep(max(0.0, next_at - time.monotonic()))
    done.set()
    await asyncio.wait_for(acks, 30)
    counters.errors += expected.qsize()
    writer.close()


def poll_once(connection, device):
    for path in (f"/devices/{device}/state", f"/devices/{device}/journal"):
        connection.request("GET", path)
        answer = connection.getresponse()
        answer.read()
        if answer.status != 200:
            raise RuntimeError(f"{path}: {answer.status}")


async def api_poller(api, device, period, deadline, counters):
    host, port = api.rsplit(":", 1)
    connection = http.client.HTTPConnection(host, int(port), timeout=10)
    loop = asyncio.get_running_loop()
    next_at = time.monotonic()
    while time.monotonic() < deadline:
        try:
            await loop.run_in_executor(None, poll_once, connection, device)
            counters.polls += 1
        except (OSError, RuntimeError, http.client.HTTPException):
            counters.poll_failures += 1
            connection.close()
            connection = http.client.HTTPConnection(host, int(port), timeout=10)
        next_at += period
        await asyncio.sleep(max(0.0, next_at - time.monotonic()))


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS")


async def sampler(pid, every, deadline, samples, counters):
    start = time.monotonic()
    while time.monotonic() < deadline:
        elapsed = time.monotonic() - start
        kib = resident_kib(pid)
        samples.append((elapsed, kib))
        print(f"{elapsed:7.0f} s  {kib / 1024:8.1f} MiB  acked {counters.acked}  "
              f"polls {counters.polls}  errors {counters.errors}", flush=True)
        await asyncio.sleep(every)


async def soak(args):
    counters = Counters()
    samples = []
    deadline = time.monotonic() + args.minutes * 60
    tasks = [controller(args.host, args.port, args.rate / args.conns, deadline, args.seed + i, counters)
             for i in range(args.conns)]
    if args.api:
        tasks.append(api_poller(args.api, args.device, 1 / args.polls, deadline, counters))
    tasks.append(sampler(args.pid, args.every, deadline, samples, counters))
    await asyncio.gather(*tasks)
    samples.append((args.minutes * 60, resident_kib(args.pid)))
    half = [kib for t, kib in samples if t >= args.minutes * 30]
    print(f"lines sent {counters.sent}, acknowledged {counters.acked}, ack errors {counters.errors}")
    print(f"API polls {counters.polls}, failed {counters.poll_failures}")
    print(f"resident: start {samples[0][1] / 1024:.1f} MiB, end {samples[-1][1] / 1024:.1f} MiB, "
          f"max {max(k for _, k in samples) / 1024:.1f} MiB; "
          f"growth over the second half {(half[-1] - half[0]) / 1024:.1f} MiB")
    return 0 if counters.errors == 0 and counters.sent == counters.acked else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--pid", type=int, required=True, help="the emulator's process id")
    parser.add_argument("--host", default="127.0.0.2")
    parser.add_argument("--port", type=int, default=10003)
    parser.add_argument("--api", help="API ADDRESS:PORT to poll (state and journal)")
    parser.add_argument("--device", default="1")
    parser.add_argument("--conns", type=int, default=10)
    parser.add_argument("--rate", type=float, default=3000, help="lines per second over all connections")
    parser.add_argument("--polls", type=float, default=10, help="API polls per second")
    parser.add_argument("--minutes", type=float, default=20)
    parser.add_argument("--every", type=float, default=30, help="seconds between resident samples")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    for address in (args.host, args.api.rsplit(":", 1)[0] if args.api else "127.0.0.1"):
        if not ipaddress.ip_address(address).is_loopback:
            sys.exit("soak.py: only loopback addresses are allowed")
    if not 0 < args.minutes <= 24 * 60:
        sys.exit("soak.py: --minutes must be from 0 to one day")
    return asyncio.run(soak(args))


if __name__ == "__main__":
    sys.exit(main())
