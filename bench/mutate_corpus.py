#!/usr/bin/python3
"""Writes deterministic mutations of documents for hostile-input runs.

    bench/mutate_corpus.py --seed 14 --count 1000 --out DIR FILE...

The same seed, count and files always give the same mutations. Each mutation starts from one of
the files (taken in turn) and applies one kind of damage, named in the output file's name:
  flip      1 to 32 bytes get random bits flipped
  truncate  the file is cut at a random length (or a small one, sometimes to zero)
  block     a block of the file is copied over another place (or inserted there)
  length    1 to 4 aligned 32-bit fields get huge values (0x7fffffff, 0xffffffff, ...), the way
            crafted sizes, counts and offsets look
  mixed     two of the above
"""
import argparse
import os
import random
import sys

HUGE = [0x7FFFFFFF, 0xFFFFFFFF, 0x80000000, 0xFFFFFFFE, 0x40000000, 0x0FFFFFFF, 0x00FFFFFF,
        0xFFFF, 0x10000]


def flip(rng, data):
    for _ in range(rng.randint(1, 32)):
        i = rng.randrange(len(data))
        data[i] ^= 1 << rng.randrange(8)


def truncate(rng, data):
    r = rng.random()
    if r < 0.05:
        cut = 0
    elif r < 0.25:
        cut = rng.randrange(min(len(data), 4096))
    else:
        cut = rng.randrange(len(data))
    del data[cut:]


def block(rng, data):
    size = rng.randint(1, max(1, min(len(data) // 4, 65536)))
    src = rng.randrange(max(1, len(data) - size))
    dst = rng.randrange(max(1, len(data) - size))
    piece = data[src:src + size]
    if rng.random() < 0.7:
        data[dst:dst + size] = piece
    else:
        data[dst:dst] = piece


def length(rng, data):
    for _ in range(rng.randint(1, 4)):
        if len(data) < 4:
            return
        # Headers hold most sizes: favour the first sectors and the start of each 512-byte
        # sector (compound-file directory entries, stream headers).
        r = rng.random()
        if r < 0.4:
            at = rng.randrange(0, min(len(data) - 4, 512) + 1) & ~3
        elif r < 0.7:
            at = (rng.randrange(len(data) // 512 + 1) * 512 + rng.randrange(0, 128)) & ~3
        else:
            at = rng.randrange(len(data) - 3) & ~3
        at = min(at, len(data) - 4)
        value = rng.choice(HUGE)
        data[at:at + 4] = value.to_bytes(4, "little")


KINDS = {"flip": flip, "truncate": truncate, "block": block, "length": length}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seed", type=int, default=14)
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--out", required=True)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    sources = sorted(f for f in args.files if os.path.isfile(f) and os.path.getsize(f) > 0)
    if not sources:
        sys.exit("mutate_corpus: no non-empty files given")
    os.makedirs(args.out, exist_ok=True)
    rng = random.Random(args.seed)
    names = sorted(KINDS) + ["mixed"]
    for n in range(args.count):
        source = sources[n % len(sources)]
        with open(source, "rb") as f:
            data = bytearray(f.read())
        kind = names[rng.randrange(len(names))]
        if kind == "mixed":
            for k in rng.sample(sorted(KINDS), 2):
                if data:
                    KINDS[k](rng, data)
        else:
            KINDS[kind](rng, data)
        stem = os.path.splitext(os.path.basename(source))[0]
        with open(os.path.join(args.out, "%04d-%s-%s.pub" % (n, kind, stem)), "wb") as f:
            f.write(data)
    print("mutate_corpus: %d mutations of %d files in %s" % (args.count, len(sources), args.out))


if __name__ == "__main__":
    main()
