#!/usr/bin/env python3
"""Repeated and lost story words: libmspub's text objects before and after a change.

    bench/story_words.py BEFORE_PUB2RAW AFTER_PUB2RAW DOCUMENT.pub...

Each pub2raw prints every text object of a document. A story shown in linked frames arrives
whole in every frame of its chain when frames repeat it, so the "before" reader's distinct texts
are taken as the document's stories. Per document the table gives the text-object words before,
how many of them repeat a story, and for the "after" reader the words that are not the stories'
words once (doubled) and the stories' words it does not show (lost); both 0 means the frames
together hold exactly the stories' words, once. A document a reader cannot parse is marked.
Tables (their cells are text objects of their own) are left out. Both readers get a copy whose
summary-information streams are hidden (libmspub stops at a bad one before the pages, where the
program's reader reads on), so that they read the whole document.
"""
import collections
import re
import os
import subprocess
import sys
import tempfile

from hide_summaries import hide_summaries


def text_objects(pub2raw, path):
    """The texts of the document's text objects, each as one string, in painting order."""
    run = subprocess.run([pub2raw, path], capture_output=True, text=True, errors="replace")
    if run.returncode != 0:
        return None
    texts, current, depth_in_table = [], None, 0
    for line in run.stdout.splitlines():
        call = line.strip()
        if call.startswith("startTableObject"):
            depth_in_table += 1
        elif call.startswith("endTableObject"):
            depth_in_table -= 1
        elif depth_in_table:
            continue
        elif call.startswith("startTextObject"):
            current = []
        elif call.startswith("endTextObject"):
            texts.append("".join(current))
            current = None
        elif current is not None and call.startswith("insertText ("):
            current.append(call[len("insertText ("):-1])
        elif current is not None and call.startswith(("insertSpace", "insertTab", "insertLineBreak", "closeParagraph")):
            current.append(" ")
    return texts


def words(text):
    return re.findall(r"\w+", text)


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    before_reader, after_reader = sys.argv[1:3]
    print(f"{'document':52} {'words':>7} {'repeats':>8} {'after':>7} {'doubled':>8} {'lost':>6}")
    totals = collections.Counter()
    work = tempfile.mkdtemp()
    for path in sys.argv[3:]:
        copy = os.path.join(work, "document.pub")
        hide_summaries(path, copy)
        before = text_objects(before_reader, copy)
        after = text_objects(after_reader, copy)
        name = path.rsplit("/", 1)[-1][:52]
        if before is None or after is None:
            print(f"{name:52} {'not read' if before is None else '':>7} {'':>8} "
                  f"{'not read' if after is None else '':>7}")
            continue
        before_words = [w for t in before for w in words(t)]
        stories = collections.Counter(w for t in dict.fromkeys(before) for w in words(t))
        after_words = collections.Counter(w for t in after for w in words(t))
        repeats = len(before_words) - sum(stories.values())
        doubled = sum((after_words - stories).values())
        lost = sum((stories - after_words).values())
        totals.update(words=len(before_words), repeats=repeats, after=sum(after_words.values()),
                      doubled=doubled, lost=lost)
        print(f"{name:52} {len(before_words):7} {repeats:8} {sum(after_words.values()):7} {doubled:8} {lost:6}")
    print(f"{'all':52} {totals['words']:7} {totals['repeats']:8} {totals['after']:7} "
          f"{totals['doubled']:8} {totals['lost']:6}")


if __name__ == "__main__":
    main()
