#!/usr/bin/env python3
"""What two builds of pub2xls make of each document, by the Publisher version that saved it, from
`pub2xls --inspect`: pages, text boxes, shapes (group members counted, groups not), tables, master
shapes and fields, per file and summed per version.

    bench/version_counts.py BEFORE_BUILD AFTER_BUILD [FILE.pub ...]   (default: ../shared/corpus)

The version is the one AFTER_BUILD's --inspect names. Two figures are read off the listing, so
they are estimates:
  - master shapes: shapes of a document of two pages or more that lie at the same place with the
    same type on every page (a master page's shapes do; so would a shape copied onto every page);
  - fields: texts on page N that show N as a word of their own (page numbers), and texts that show
    the moment SOURCE_DATE_EPOCH names in one of Publisher's date and time formats (both builds
    run with it set). --inspect cuts texts after 60 characters, so a field further on is missed.
"""
import collections
import glob
import os
import re
import subprocess
import sys

EPOCH = "1000000000"  # 2001-09-09 01:46:40 UTC
DATE_MARKS = ("September", "9/9/01", "9-Sep-01", "Sep-01", "1:46")
SHAPE = re.compile(r"^( +)([\d.]+) (autoshape|group|line|picture|text box|table|type \d+)"
                   r"  x=(\S+) y=(\S+) w=(\S+) h=(\S+)(.*)$")
PAGE = re.compile(r"^  page (\d+) ")


def inspect(build, path):
    env = dict(os.environ, SOURCE_DATE_EPOCH=EPOCH)
    out = subprocess.run([os.path.join(build, "bin", "pub2xls"), "--inspect", path], env=env,
                         capture_output=True, text=True, errors="replace", timeout=120)
    return out.stdout if out.returncode == 0 else None


def counts(listing):
    if listing is None:
        return None, None
    version, pages, page = "", [], None
    for line in listing.splitlines():
        if line.startswith("  saved by Publisher "):
            version = line[len("  saved by Publisher "):]
        elif PAGE.match(line):
            page = []
            pages.append(page)
        elif page is not None and (m := SHAPE.match(line)):
            page.append((m.group(3), m.group(4), m.group(5), m.group(6), m.group(7),
                         m.group(8).strip().strip('"')))
    c = collections.Counter(pages=len(pages))
    for shapes in pages:
        for kind, *_ in shapes:
            c["text boxes"] += kind == "text box"
            c["tables"] += kind == "table"
            c["shapes"] += kind != "group"
    if len(pages) >= 2:
        places = [collections.Counter(s[:5] for s in shapes) for shapes in pages]
        common = places[0]
        for p in places[1:]:
            common &= p
        c["master shapes"] = sum(common.values())
    for number, shapes in enumerate(pages, 1):
        for *_, text in shapes:
            c["fields"] += bool(re.search(r"(?<![\w/:.-])%d(?![\w/:.-])" % number, text))
            c["fields"] += any(mark in text for mark in DATE_MARKS)
    return version, c


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    before, after = sys.argv[1], sys.argv[2]
    files = sys.argv[3:]
    if not files:
        corpus = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shared",
                              "corpus")
        files = sorted(glob.glob(os.path.join(corpus, "*.pub")) +
                       glob.glob(os.path.join(corpus, "*.PUB")))
    columns = ["pages", "text boxes", "shapes", "tables", "master shapes", "fields"]
    order = ["1.0", "2.0", "95", "97", "98", "2000", "2002 or later", ""]
    rows, totals = [], collections.defaultdict(lambda: [collections.Counter(),
                                                        collections.Counter(), 0, 0])
    for path in files:
        _, b = counts(inspect(before, path))
        version, a = counts(inspect(after, path))
        version = version or ""
        rows.append((order.index(version) if version in order else len(order), version,
                     os.path.basename(path), b, a))
        t = totals[version]
        if b is not None:
            t[0].update(b)
        else:
            t[2] += 1
        if a is not None:
            t[1].update(a)
        else:
            t[3] += 1

    def cell(c, key):
        return "refused" if c is None else str(c[key])

    print("| version | file | " + " | ".join(columns) + " |")
    print("|---|---|" + "---|" * len(columns))
    for _, version, name, b, a in sorted(rows):
        print(f"| {version or '?'} | {name} | " +
              " | ".join(f"{cell(b, k)} -> {cell(a, k)}" for k in columns) + " |")
    print()
    print("| version | documents (refused before / after) | " + " | ".join(columns) + " |")
    print("|---|---|" + "---|" * len(columns))
    for version in sorted(totals, key=lambda v: order.index(v) if v in order else len(order)):
        b, a, refused_b, refused_a = totals[version]
        n = sum(1 for r in rows if r[1] == version)
        print(f"| {version or '?'} | {n} ({refused_b} / {refused_a}) | " +
              " | ".join(f"{b[k]} -> {a[k]}" for k in columns) + " |")


if __name__ == "__main__":
    main()
