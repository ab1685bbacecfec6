#!/usr/bin/python3
"""Checks that the text of Publisher documents reaches the workbooks pub2xls makes of them.

    text_check.py [--pub2xls PATH] DOCUMENT.pub...

The document's text is read independently, as LibreOffice Draw imports the document (flat
.fodg): every word of its text frames, and the spans its styles set in capitals, small capitals,
superscript or subscript. The workbook's text is read from its records: text boxes (TXO with
their formatting runs and the fonts they name) and cell strings. Per document it counts:

  words     words of the document missing from the workbook (case aside)
  caps      spans set in capitals (or small capitals) whose text the workbook holds only in
            mixed case, of all such spans found
  raised    superscript and subscript spans whose text lies in the workbook in a font without
            that escapement, of all such spans found

Draw shows pages the converter leaves out (hidden pages of some versions) and leaves out text
of some Publisher 2.0 pages, so a missing word is a lead to look at, not yet a fault. Exit
status 1 when any caps or raised span is wrong. Needs soffice and pub2xls.
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from xml.etree import ElementTree

from check_readers import _continues as continues, records, shared_strings  # beside this one

HERE = os.path.dirname(os.path.abspath(__file__))
STYLE = "{urn:oasis:names:tc:opendocument:xmlns:style:1.0}"
TEXT = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}"
FO = "{urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0}"
WORD = re.compile(r"\w+")


def document_text(pub, work, soffice, profile):
    """Draw's words of the document, and its spans: (text, caps, script) with script 0, 1 super,
    2 sub."""
    subprocess.run([soffice, "-env:UserInstallation=file://" + profile, "--headless",
                    "--convert-to", "fodg", "--outdir", work, pub],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False, timeout=300)
    fodg = os.path.join(work, os.path.splitext(os.path.basename(pub))[0] + ".fodg")
    if not os.path.exists(fodg):
        return None
    root = ElementTree.parse(fodg).getroot()
    styles = {}
    for style in root.iter(STYLE + "style"):
        props = style.find(STYLE + "text-properties")
        if props is None:
            continue
        caps = (props.get(FO + "text-transform") == "uppercase" or
                props.get(FO + "font-variant") == "small-caps")
        # "super", "sub" or a percentage raised (lowered when negative), then the size.
        raise_by = (props.get(STYLE + "text-position", "0%").split() or ["0%"])[0]
        script = 0
        if raise_by == "super" or (raise_by[0].isdigit() and raise_by.strip("0.%")):
            script = 1
        elif raise_by == "sub" or raise_by.startswith("-"):
            script = 2
        styles[style.get(STYLE + "name")] = (caps, script)
    spans, words = [], []

    def walk(element, inherited):
        own = styles.get(element.get(TEXT + "style-name"), (False, 0))
        here = (inherited[0] or own[0], own[1] or inherited[1])
        if element.text:
            spans.append((element.text, here[0], here[1]))
        for child in element:
            if child.tag in (TEXT + "s", TEXT + "tab", TEXT + "line-break"):
                spans.append((" ", here[0], here[1]))  # spaces, tabs and breaks: ODF elements
            walk(child, here)
            if child.tail:
                spans.append((child.tail, here[0], here[1]))

    for p in root.iter(TEXT + "p"):
        first = len(spans)
        walk(p, (False, 0))
        # Words run across spans ("16pt" and "72p" set apart are the word "16pt72p").
        words += WORD.findall("".join(text for text, _, _ in spans[first:]))
    return words, spans


def workbook_text(xls):
    """The workbook's text boxes as (text, [(first char, font)]), its cells' texts and numbers,
    and each font's escapement."""
    recs = records(xls)
    escapements = []  # by font index; index 4 does not exist
    boxes, cells = [], []
    i = 0
    while i < len(recs):
        kind, body = recs[i]
        if kind == 0x0031:
            escapements.append(struct.unpack_from("<H", body, 8)[0])
            if len(escapements) == 4:
                escapements.append(None)
        elif kind == 0x01B6:
            cch, cb_runs = struct.unpack_from("<HH", body, 10)
            text, j = "", i + 1
            while len(text) < cch and j < len(recs) and recs[j][0] == 0x003C:
                part = recs[j][1]
                text += part[1:].decode("utf-16-le" if part[0] & 1 else "latin-1")
                j += 1
            runs_bytes = b""
            while len(runs_bytes) < cb_runs and j < len(recs) and recs[j][0] == 0x003C:
                runs_bytes += recs[j][1]
                j += 1
            runs = []
            for k in range(0, max(cb_runs - 8, 0), 8):
                first, font = struct.unpack_from("<HH", runs_bytes, k)
                runs.append((first, font))
            boxes.append((text, runs))
            i = j
            continue
        elif kind == 0x00FC:
            cells += shared_strings([body] + [b for _, b in continues(recs, i)])
        elif kind == 0x0203:  # a cell holding a number
            cells.append("%.15g" % struct.unpack_from("<d", body, 6)[0])
        i += 1
    return boxes, cells, escapements


def escapement_at(runs, escapements, at):
    font = None
    for first, f in runs:
        if first <= at:
            font = f
    if font is None or font >= len(escapements):
        return None
    return escapements[font]


def check(pub, pub2xls, soffice, profile):
    with tempfile.TemporaryDirectory() as work:
        doc = document_text(pub, work, soffice, profile)
        out = os.path.join(work, "out")
        os.makedirs(out)
        subprocess.run([pub2xls, "--workbook-per-document", "--out", out, pub],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False,
                       timeout=300)
        xls = [os.path.join(out, f) for f in os.listdir(out) if f.endswith(".xls")]
        if doc is None or not xls:
            return None
        boxes, cells, escapements = workbook_text(xls[0])
    words, spans = doc
    all_text = "\n".join([t for t, _ in boxes] + cells)
    have = {w.casefold() for w in WORD.findall(all_text)}
    missing = [w for w in words if w.casefold() not in have]
    caps = [s for s in spans if s[1] and any(c.isalpha() for c in s[0]) and s[0].strip()]
    mixed = [t for t, _, _ in caps if t.strip().upper() not in all_text]
    raised = [s for s in spans if s[2] and s[0].strip()]
    flat = []
    for text, script in ((t, sc) for t, _, sc in raised):
        wanted, found = text.strip(), False
        for box, runs in boxes:
            for variant in (wanted, wanted.upper()):
                at = box.find(variant)
                if at >= 0:
                    found = True
                    if escapement_at(runs, escapements, at) != script:
                        flat.append(wanted)
                    break
            if found:
                break
        if not found:
            flat.append(wanted + " (not found)")
    return missing, len(caps), mixed, len(raised), flat


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--pub2xls", default=shutil.which("pub2xls") or os.path.join(
        HERE, "..", "..", "build", "bin", "pub2xls"))
    parser.add_argument("documents", nargs="+")
    args = parser.parse_args()
    soffice = shutil.which("soffice")
    if not soffice:
        sys.exit("text_check: needs soffice (LibreOffice Draw)")
    failed = False
    totals = [0, 0, 0, 0, 0]
    profile = tempfile.mkdtemp(prefix="text_check-")  # one LibreOffice profile for the run
    for pub in args.documents:
        result = check(pub, args.pub2xls, soffice, profile)
        name = os.path.basename(pub)
        if result is None:
            print("%s: not read (Draw or pub2xls gave nothing)" % name)
            continue
        missing, caps, mixed, raised, flat = result
        totals = [a + b for a, b in zip(totals, [len(missing), caps, len(mixed), raised,
                                                 len(flat)])]
        failed |= bool(mixed or flat)
        line = "%s: words missing %d, caps spans %d mixed %d, raised spans %d flat %d" % (
            name, len(missing), caps, len(mixed), raised, len(flat))
        print(line)
        for what, items in (("missing", missing), ("mixed", mixed), ("flat", flat)):
            if items:
                print("    %s: %s" % (what, " | ".join(items[:8])))
    shutil.rmtree(profile, ignore_errors=True)
    print("total: words missing %d; caps spans %d, mixed case %d; raised spans %d, without "
          "escapement %d" % tuple(totals))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
