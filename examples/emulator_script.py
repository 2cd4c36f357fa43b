#!/usr/bin/env python3
"""The package without pytest: start the emulator, drive one device as a controller and read
what it did through the API.

    python3 examples/emulator_script.py [PROGRAM]
"""

import sys

from orvik_emulator import Emulator


def main():
    with Emulator(devices=2, program=sys.argv[1] if len(sys.argv) > 1 else None) as emulator:
        device = emulator.device(2)
        print("device 2 at", device.address, "API at", emulator.api_url)
        print("discovery:", device.discover())
        with device.connect() as control:
            for line in ("%sgain,0,70,-3.5,0,0", "%slabel,0,70,Kick", "%slabel,0,1009,X"):
                reply = control.send(line)
                print(f"{line!r:28} -> {reply.raw.decode()!r} (status {reply.status})")
        print("%sgain lines received:", device.count(word="%sgain", direction="in"))
    print("stopped with exit code", emulator.returncode)


if __name__ == "__main__":
    main()
