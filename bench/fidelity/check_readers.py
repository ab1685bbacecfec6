#!/usr/bin/python3
"""Opens workbooks in three independent readers and compares what they see with what was written.

    check_readers.py WORKBOOK.xls...

For each workbook: the drawing objects written (OBJ records per sheet, the group that turns
a text counted with its shape) against the objects LibreOffice imports (shapes per sheet of its .ods conversion), the text boxes Apache POI reads
(a text box it cannot read is an error), gnumeric's ssconvert warnings, and any control character
(other than tab and line feed) in a text box or cell string. A reader that is not installed is
skipped. Exit status 1 when any check fails.
"""
import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
from xml.etree import ElementTree

import olefile

HERE = os.path.dirname(os.path.abspath(__file__))
POI_CLASSPATH = ":".join(
    "/usr/share/java/%s.jar" % j
    for j in ("poi", "commons-collections4", "commons-math3", "commons-codec"))
TABLE = "{urn:oasis:names:tc:opendocument:xmlns:table:1.0}"
DRAW = "{urn:oasis:names:tc:opendocument:xmlns:drawing:1.0}"
SHAPES = {"custom-shape", "frame", "line", "rect", "ellipse", "path", "polygon", "polyline",
          "g", "connector", "circle", "measure"}
CONTROL = re.compile("[\x00-\x08\x0b-\x1f\x7f]")


def records(path):
    data = olefile.OleFileIO(path).openstream("Workbook").read()
    at, out = 0, []
    while at + 4 <= len(data):
        kind, length = struct.unpack_from("<HH", data, at)
        out.append((kind, data[at + 4:at + 4 + length]))
        at += 4 + length
    return out


def written(path):
    """OBJ records per sheet, and the strings of text boxes and cells."""
    objects, strings, sheet = [], [], -1
    recs = records(path)
    for i, (kind, body) in enumerate(recs):
        if kind == 0x0809 and struct.unpack_from("<H", body, 2)[0] == 0x0010:
            sheet += 1
            objects.append(0)
        elif kind == 0x005D and struct.unpack_from("<H", body, 4)[0] != 0:
            objects[sheet] += 1  # a group (object type 0) of one shape counts as that shape
        elif kind == 0x01B6 and struct.unpack_from("<H", body, 10)[0] > 0:
            strings.append(recs[i + 1][1][1:].decode("utf-16-le", "replace"))
        elif kind == 0x00FC:
            strings += shared_strings([body] + [b for k, b in _continues(recs, i)])
    return objects, strings


def _continues(recs, i):
    for kind, body in recs[i + 1:]:
        if kind != 0x003C:
            return
        yield kind, body


def shared_strings(parts):
    """The SST's strings; a string split over CONTINUE records restates its flag byte."""
    out, part, at = [], 0, 8
    count = struct.unpack_from("<I", parts[0], 4)[0]
    for _ in range(count):
        if at >= len(parts[part]):
            part, at = part + 1, 0
        cch = struct.unpack_from("<H", parts[part], at)[0]
        flags = parts[part][at + 2]
        at += 3
        text = ""
        while len(text) < cch:
            if at >= len(parts[part]):
                part, at = part + 1, 1
                flags = parts[part][0]
            size = 2 if flags & 1 else 1
            n = min(cch - len(text), (len(parts[part]) - at) // size)
            chunk = parts[part][at:at + n * size]
            text += chunk.decode("utf-16-le" if size == 2 else "latin-1")
            at += n * size
        out.append(text)
    return out


def libreoffice_objects(path, work):
    soffice = shutil.which("soffice")
    if not soffice:
        return None
    subprocess.run([soffice, "-env:UserInstallation=file://" + work + "/profile", "--headless",
                    "--convert-to", "ods", "--outdir", work, path],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False, timeout=120)
    ods = os.path.join(work, os.path.splitext(os.path.basename(path))[0] + ".ods")
    if not os.path.exists(ods):
        return []
    root = ElementTree.fromstring(zipfile.ZipFile(ods).read("content.xml"))
    counts = []
    for table in root.iter(TABLE + "table"):
        # Drawing objects not inside another one (a group counts once), wherever they are
        # anchored.
        def top_level(element, inside):
            found = 0
            for child in element:
                is_draw = child.tag.startswith(DRAW)
                if is_draw and not inside and child.tag[len(DRAW):] in SHAPES:
                    found += 1
                found += top_level(child, inside or is_draw)
            return found
        counts.append(top_level(table, False))
    return counts


def poi_text_boxes(paths):
    if not shutil.which("java") or not os.path.exists("/usr/share/java/poi.jar"):
        return None
    run = subprocess.run(["java", "-cp", POI_CLASSPATH,
                          os.path.join(HERE, "PoiTextBoxes.java")] + paths,
                         capture_output=True, text=True, check=False, timeout=600)
    return run.returncode, run.stdout.splitlines(), run.stderr


def gnumeric_warnings(path, work):
    if not shutil.which("ssconvert"):
        return None
    run = subprocess.run(["ssconvert", "-T", "Gnumeric_XmlIO:sax", path,
                          os.path.join(work, "out.gnumeric")],
                         capture_output=True, text=True, check=False, timeout=120)
    return [line for line in (run.stderr + run.stdout).splitlines() if line.strip()]


def main(paths):
    failed = False
    totals = {"written": 0, "libreoffice": 0, "poi": 0, "warnings": 0, "control": 0}
    poi = poi_text_boxes(paths)
    if poi is not None:
        code, lines, err = poi
        totals["poi"] = len(lines)
        if code != 0:
            failed = True
            print("POI failed:", err.strip().splitlines()[:3])
    for path in paths:
        objects, strings = written(path)
        bad = sum(1 for s in strings if CONTROL.search(s))
        totals["written"] += sum(objects)
        totals["control"] += bad
        with tempfile.TemporaryDirectory() as work:
            lo = libreoffice_objects(path, work)
            warnings = gnumeric_warnings(path, work)
        line = "%s: objects %s" % (os.path.basename(path), objects)
        if lo is not None:
            totals["libreoffice"] += sum(lo)
            line += ", LibreOffice %s" % lo
            failed |= lo != objects
        if warnings is not None:
            totals["warnings"] += len(warnings)
            line += ", gnumeric warnings %d" % len(warnings)
            failed |= bool(warnings)
        if bad:
            line += ", %d strings with control characters" % bad
            failed = True
        print(line)
        for w in (warnings or [])[:2]:
            print("   ", w)
    print("objects written %(written)d, imported by LibreOffice %(libreoffice)d; "
          "text boxes read by POI %(poi)d; gnumeric warnings %(warnings)d; "
          "strings with control characters %(control)d" % totals)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
