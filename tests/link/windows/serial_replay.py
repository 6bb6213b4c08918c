#!/usr/bin/env python3
"""Writes the recording that the serial tests under Wine replay through the headset simulator.

256 packets, each with 168 payload bytes (about 30 ms on the line at 5760 bytes a second): packet n carries
poor signal 0, attention 255 - n, meditation n, eight band powers and 34 raw samples. Replayed in a loop,
the meditation values count up by one modulo 256.
Usage: serial_replay.py FILE
"""
import sys


def packet(payload):
    return bytes([0xAA, 0xAA, len(payload)]) + payload + bytes([~sum(payload) & 0xFF])


def main():
    data = bytearray()
    for n in range(256):
        payload = bytearray([0x02, 0x00, 0x04, 255 - n, 0x05, n, 0x83, 24])
        for band in range(8):
            power = 1000 * (band + 1) + n
            payload += power.to_bytes(3, "big")
        for sample in range(34):
            payload += bytes([0x80, 0x02]) + ((n * 34 + sample) % 2048 - 1024).to_bytes(2, "big", signed=True)
        assert len(payload) <= 169
        data += packet(bytes(payload))
    with open(sys.argv[1], "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main()
