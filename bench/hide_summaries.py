#!/usr/bin/env python3
"""A copy of a compound file whose two summary-information streams are renamed in place (the
directory entry's first name character, \\005, becomes "x"); nothing else changes. libmspub stops
at a bad one before the pages, where the program's reader reads on.

    bench/hide_summaries.py IN.pub OUT.pub
"""
import sys


def hide_summaries(source, copy):
    data = bytearray(open(source, "rb").read())
    for name in ("\x05SummaryInformation", "\x05DocumentSummaryInformation"):
        encoded = name.encode("utf-16-le")
        at = data.find(encoded)
        while at >= 0:
            # a directory entry: 128 bytes each after the 512-byte header, name length at 64
            if (at - 512) % 128 == 0 and int.from_bytes(data[at + 64:at + 66], "little") == len(encoded) + 2:
                data[at:at + 2] = "x".encode("utf-16-le")
            at = data.find(encoded, at + 1)
    open(copy, "wb").write(data)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    hide_summaries(sys.argv[1], sys.argv[2])
