#!/usr/bin/python3
"""Renders a page of a .pub document and the worksheet the program makes of it side by side.

    side_by_side.py [--pub2xls PATH] DOCUMENT.pub PAGE OUT.png

PAGE counts pages as the converter does: page N is the document's N-th page, which becomes
sheet N. Right: that worksheet as LibreOffice Calc renders the workbook that pub2xls writes,
1:1 from cell A1. Left: the same page as LibreOffice Draw renders the document. Draw leaves out
the pages that have nothing on them and shows the hidden pages of some versions, which the
converter leaves out, so Draw's page is found by its text: the sheets and Draw's pages are
paired in order, each pair as alike in words as can be (pages without text pair in order). A
page Draw does not show is left white. Both at 72 dpi, so a point is a pixel. Calc's export
starts at the first used column and row; the columns and rows before it are added back as
white space, so both pictures start at the page's corner. Needs soffice, pdftoppm, pdftotext
and pub2xls.
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

import olefile

DPI = 72


def run(argv):
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=300)


def to_pdf(soffice, profile, source, outdir, calc):
    export = ('pdf:calc_pdf_Export:{"SinglePageSheets":{"type":"boolean","value":"true"}}'
              if calc else "pdf:draw_pdf_Export")
    os.makedirs(outdir, exist_ok=True)
    run([soffice, "-env:UserInstallation=file://" + profile, "--headless", "--convert-to",
         export, "--outdir", outdir, source])
    pdf = os.path.join(outdir, os.path.splitext(os.path.basename(source))[0] + ".pdf")
    if not os.path.exists(pdf):
        sys.exit("side_by_side: LibreOffice could not render %s%s" %
                 (source, "" if calc else " (is LibreOffice Draw installed?)"))
    return pdf


def page_words(pdf):
    """The words of each page of a PDF, as sets."""
    out = subprocess.run(["pdftotext", "-layout", pdf, "-"], check=True, capture_output=True,
                         timeout=300).stdout.decode("utf-8", "replace")
    pages = out.split("\f")
    if pages and not pages[-1].strip():
        pages.pop()  # after the last page's form feed
    return [set(p.split()) for p in pages]


def pair_pages(sheets, drawn):
    """Pairs sheets with Draw's pages in order, alike in words: {sheet index: page index}.

    A longest-common-subsequence over the two lists, a pair worth the share of words the two
    pages have in common, and a little more, so that pages whose words differ (text Draw puts
    elsewhere, pictures only) still pair in order where nothing better does; two pages without
    text are worth a little more again."""
    def worth(a, b):
        if not a and not b:
            return 0.1
        return 0.01 + len(a & b) / len(a | b)
    n, m = len(sheets), len(drawn)
    best = [[0.0] * (m + 1) for _ in range(n + 1)]
    for i in range(n - 1, -1, -1):
        for j in range(m - 1, -1, -1):
            w = worth(sheets[i], drawn[j])
            best[i][j] = max(best[i + 1][j], best[i][j + 1], best[i + 1][j + 1] + w)
    pairs, i, j = {}, 0, 0
    while i < n and j < m:
        w = worth(sheets[i], drawn[j])
        if best[i][j] == best[i + 1][j + 1] + w:
            pairs[i] = j
            i, j = i + 1, j + 1
        elif best[i][j] == best[i + 1][j]:
            i += 1
        else:
            j += 1
    return pairs


def render(pdf, page, stem):
    run(["pdftoppm", "-r", str(DPI), "-f", str(page), "-l", str(page), "-singlefile", pdf, stem])
    with open(stem + ".ppm", "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:  # magic, width, height, maximum
        while data[at:at + 1].isspace():
            at += 1
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at + 1:]
    return width, height, [pixels[r * width * 3:(r + 1) * width * 3] for r in range(height)]


def used_origin(workbook, sheet):
    """Points from A1 to the first used column and row of a sheet, as Calc's export starts."""
    data = olefile.OleFileIO(workbook).openstream("Workbook").read()
    at, index, widths, heights = 0, -1, {}, {}
    cols, rows, anchors = [], [], []
    drawing = b""
    while at + 4 <= len(data):
        kind, length = struct.unpack_from("<HH", data, at)
        body = data[at + 4:at + 4 + length]
        at += 4 + length
        if kind == 0x0809 and struct.unpack_from("<H", body, 2)[0] == 0x0010:
            index += 1
        if index != sheet:
            continue
        if kind == 0x007D:
            first, last, width = struct.unpack_from("<HHH", body, 0)
            for c in range(first, last + 1):
                widths[c] = width / 256.0 * 8 * 72 / 96  # digits of Courier New 10: 8 px
        elif kind == 0x0208:
            row, height = struct.unpack_from("<H", body, 0)[0], struct.unpack_from("<H", body, 6)[0]
            heights[row] = height / 20.0
        elif kind in (0x00FD, 0x0203):
            rows.append(struct.unpack_from("<H", body, 0)[0])
            cols.append(struct.unpack_from("<H", body, 2)[0])
        elif kind == 0x00EC:
            drawing += body
    # Client anchors (record type 0xF010, 18 bytes): col1 at 2, row1 at 6.
    find = 0
    while True:
        find = drawing.find(b"\x10\xf0\x12\x00\x00\x00", find)
        if find < 2:
            break
        anchor = drawing[find + 6:find + 24]
        col, dx, row, dy = struct.unpack_from("<4H", anchor, 2)
        anchors.append((col, dx, row, dy))
        find += 6
    def start(sizes, default, index):
        return sum(sizes.get(i, default) for i in range(index))
    # Calc's export takes in the column and row where a drawing's outline starts: half a line
    # before its frame, so a frame on a cell edge takes in the cell before it too.
    xs = [start(widths, 48.0, c) for c in cols] + [
        start(widths, 48.0, c) + widths.get(c, 48.0) * dx / 1024.0 - 1 for c, dx, _, _ in anchors]
    ys = [start(heights, 15.0, r) for r in rows] + [
        start(heights, 15.0, r) + heights.get(r, 15.0) * dy / 256.0 - 1 for _, _, r, dy in anchors]
    if not xs:
        return 0.0, 0.0

    def cell_start(sizes, default, pos):
        at, i = 0.0, 0
        while at + sizes.get(i, default) <= pos:
            at += sizes.get(i, default)
            i += 1
        return at
    return cell_start(widths, 48.0, max(min(xs), 0)), cell_start(heights, 15.0, max(min(ys), 0))


def write_png(path, width, height, rows):
    raw = b"".join(b"\x00" + row for row in rows)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pub2xls", default=shutil.which("pub2xls") or "pub2xls")
    parser.add_argument("document")
    parser.add_argument("page", type=int)
    parser.add_argument("out")
    args = parser.parse_args()
    soffice = shutil.which("soffice")
    if not soffice:
        sys.exit("side_by_side: LibreOffice (soffice) is not installed")
    with tempfile.TemporaryDirectory() as work:
        profile = os.path.join(work, "profile")
        page_pdf = to_pdf(soffice, profile, os.path.abspath(args.document),
                          os.path.join(work, "page"), calc=False)
        books = os.path.join(work, "books")
        os.mkdir(books)
        run([args.pub2xls, "--workbook-per-document", "--out", books,
             os.path.abspath(args.document)])
        workbook = os.path.join(books, os.listdir(books)[0])
        sheet_pdf = to_pdf(soffice, profile, workbook, os.path.join(work, "sheet"), calc=True)
        sheets = page_words(sheet_pdf)
        if not 1 <= args.page <= len(sheets):
            sys.exit("side_by_side: the workbook has %d sheets, no sheet %d" %
                     (len(sheets), args.page))
        drawn = pair_pages(sheets, page_words(page_pdf)).get(args.page - 1)
        rw, rh, right = render(sheet_pdf, args.page, os.path.join(work, "sheet", "sheet"))
        if drawn is None:
            print("side_by_side: Draw shows no page for page %d; left white" % args.page,
                  file=sys.stderr)
            lw, lh, left = rw, rh, [b"\xff\xff\xff" * rw] * rh
        else:
            lw, lh, left = render(page_pdf, drawn + 1, os.path.join(work, "page", "page"))
        ox, oy = (round(v * DPI / 72) for v in used_origin(workbook, args.page - 1))
        white = b"\xff\xff\xff"
        right = [white * rw] * oy + right
        right = [white * ox + row for row in right]
        rw, rh = rw + ox, rh + oy
        gap, height = 16, max(lh, rh)
        width = lw + gap + rw
        rows = []
        for r in range(height):
            a = left[r] if r < lh else white * lw
            b = right[r] if r < rh else white * rw
            # A grey rule between the two.
            rows.append(a + white * (gap // 2 - 1) + b"\x99\x99\x99" * 2 +
                        white * (gap - gap // 2 - 1) + b)
        write_png(args.out, width, height, rows)


if __name__ == "__main__":
    main()
