#!/usr/bin/env python3
"""Story words on the sheets: each story shown once, none lost, as the workbook holds it.

    bench/fidelity/sheet_story_words.py [--each-text] PUB2XLS STORIES_PUB2RAW DOCUMENT.pub...

Converts each document with PUB2XLS into a workbook of its own and reads back the text of every
text box (the TXO records and their CONTINUE text of each sheet, group members included) and of
every cell (tables land in cells). The document's stories: for Publisher 2002 and later the
words of the file's own text stream (the Quill TEXT chunk holds every story once, end to end);
for older documents the distinct texts of STORIES_PUB2RAW (a reader whose linked frames each show
the whole story, as Debian's libmspub 0.1.4 does: see bench/story_words.py), text boxes only.
With --each-text the reader is taken to show each story once (the project's own libmspub build,
e.g. a shared library made of it and found through LD_LIBRARY_PATH): all its texts are the
stories, so two text boxes that say the same are both counted, and Publisher 2.0 to 97 documents,
which Debian's libmspub reads only in part, are checked against what the patched reader reads.
Per document: the stories' words, the sheets' words, the words shown more often than the stories
hold them (doubled) and the stories' words not shown (lost); both 0 means the sheets hold exactly
the stories' words, once. Letter case is left aside (the sheet sets capitals as shown).
"""
import collections
import os
import struct
import subprocess
import sys
import tempfile

import olefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from hide_summaries import hide_summaries  # noqa: E402
from story_words import text_objects, words  # noqa: E402

TXO, CONTINUE = 0x01B6, 0x003C


def text_box_texts(workbook):
    """Every text box's text in a BIFF8 workbook, in record order."""
    data = olefile.OleFileIO(workbook).openstream("Workbook").read()
    texts, at = [], 0
    while at + 4 <= len(data):
        kind, size = struct.unpack_from("<HH", data, at)
        body = data[at + 4:at + 4 + size]
        at += 4 + size
        if kind != TXO or size < 12:
            continue
        length = struct.unpack_from("<H", body, 10)[0]
        text = ""
        while len(text) < length and at + 4 <= len(data):
            kind, size = struct.unpack_from("<HH", data, at)
            if kind != CONTINUE:
                break
            piece = data[at + 4:at + 4 + size]
            at += 4 + size
            wide = piece[0] & 1
            chars = piece[1:]
            text += chars.decode("utf-16-le" if wide else "latin-1", errors="replace")
        texts.append(text[:length])
    return texts


def quill_text(path):
    """The Quill TEXT chunk of a Publisher 2002+ document (every story end to end), or None."""
    ole = olefile.OleFileIO(path)
    if not ole.exists("Quill/QuillSub/CONTENTS"):
        return None
    data = ole.openstream("Quill/QuillSub/CONTENTS").read()
    u16 = lambda at: struct.unpack_from("<H", data, at)[0] if at + 2 <= len(data) else 0
    u32 = lambda at: struct.unpack_from("<I", data, at)[0] if at + 4 <= len(data) else 0
    chunk_list, lists = 0x18, 0
    while chunk_list + 8 <= len(data) and lists < 100:
        at = chunk_list + 8
        for _ in range(u16(chunk_list + 2)):
            if at + 24 > len(data):
                break
            if data[at + 2:at + 6] == b"TEXT":
                start, length = u32(at + 16), u32(at + 20)
                return data[start:start + length].decode("utf-16-le", errors="replace")
            at += 24
        chunk_list, lists = u32(chunk_list + 4), lists + 1
    return None


def cell_texts(workbook):
    import xlrd
    book = xlrd.open_workbook(workbook)

    def shown(value):
        # A number cell reads back as a float: 123 is shown as "123", not "123.0".
        return str(int(value)) if isinstance(value, float) and value.is_integer() else str(value)
    return [shown(sheet.cell_value(r, c)) for sheet in book.sheets()
            for r in range(sheet.nrows) for c in range(sheet.ncols) if sheet.cell_value(r, c) != ""]


def main():
    args = sys.argv[1:]
    each_text = args[:1] == ["--each-text"]
    args = args[1:] if each_text else args
    if len(args) < 3:
        sys.exit(__doc__)
    pub2xls, stories_reader = args[:2]
    print(f"{'document':44} {'stories':>8} {'boxes':>7} {'doubled':>8} {'lost':>6}")
    totals = collections.Counter()
    work = tempfile.mkdtemp()
    for path in args[2:]:
        name = os.path.basename(path)[:44]
        copy = os.path.join(work, "document.pub")
        hide_summaries(path, copy)
        before = text_objects(stories_reader, copy)
        out = os.path.join(work, "out")
        os.makedirs(out, exist_ok=True)
        for old in os.listdir(out):
            os.remove(os.path.join(out, old))
        subprocess.run([pub2xls, "--workbook-per-document", "--out", out, path],
                       capture_output=True, check=False)
        books = [os.path.join(out, f) for f in os.listdir(out) if f.endswith(".xls")]
        if before is None or not books:
            # (Publisher 1.0 documents: the program reads them itself, libmspub does not.)
            shown = (sum(len(words(t)) for t in text_box_texts(books[0])) if books
                     else "no workbook")
            print(f"{name:44} {'not read' if before is None else '':>8} {shown:>7}")
            continue
        quill = quill_text(path)
        story_texts = ([quill] if quill is not None else before if each_text
                       else list(dict.fromkeys(before)))
        shown_texts = text_box_texts(books[0]) + (cell_texts(books[0]) if quill is not None else [])
        # Letter case aside: the sheet sets text in capitals where the document shows it so.
        stories = collections.Counter(w.lower() for t in story_texts for w in words(t))
        shown = collections.Counter(w.lower() for t in shown_texts for w in words(t))
        doubled = sum((shown - stories).values())
        lost = sum((stories - shown).values())
        totals.update(stories=sum(stories.values()), shown=sum(shown.values()),
                      doubled=doubled, lost=lost)
        print(f"{name:44} {sum(stories.values()):8} {sum(shown.values()):7} {doubled:8} {lost:6}")
    print(f"{'all':44} {totals['stories']:8} {totals['shown']:7} {totals['doubled']:8} "
          f"{totals['lost']:6}")


if __name__ == "__main__":
    main()
