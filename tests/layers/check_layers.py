#!/usr/bin/env python3
"""Fails when a header or source file of src/ includes one from a higher layer, or one of a
neighbour it must not know: the Qt and the Win32 front ends sit side by side and never include
each other.

Layers, lowest first; a file may include its own layer's headers and those below. An include is
resolved as the compiler resolves quotes: beside the including file first (so "x.h" and
"../x.h" count too), then from src/."""
import os
import pathlib
import re
import sys

LAYERS = [
    ("base",),
    ("support",),
    ("office",),
    ("conversion",),
    ("filelist",),
    ("ui",),
    ("ui/qt", "ui/win32"),  # side by side: neither includes the other
    ("app",),
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def place_of(path: str):
    """(rank, folder) of a path relative to src/ (the longest matching folder wins)."""
    best, best_folder = None, ""
    for rank, folders in enumerate(LAYERS):
        for folder in folders:
            if (path == folder or path.startswith(folder + "/")) and len(folder) > len(best_folder):
                best, best_folder = rank, folder
    if best is None:
        raise SystemExit(f"{path}: in no known layer")
    return best, best_folder


def resolve(src: pathlib.Path, file: pathlib.Path, target: str):
    """The included file's path relative to src/, or None for a generated or system header."""
    for base in (file.parent, src):
        candidate = pathlib.Path(os.path.normpath(base / target))
        if candidate.is_file():
            try:
                return candidate.relative_to(src).as_posix()
            except ValueError:
                return f"../{target}"  # outside src/
    return None


def problems(src: pathlib.Path):
    wrong = []
    for file in sorted(src.rglob("*")):
        if file.suffix not in (".h", ".cpp", ".hpp", ".cc"):
            continue
        rel = file.relative_to(src).as_posix()
        own_rank, own_folder = place_of(rel)
        for target in INCLUDE.findall(file.read_text(encoding="utf-8", errors="replace")):
            resolved = resolve(src, file, target)
            if resolved is None:
                continue
            if resolved.startswith("../"):
                wrong.append(f"{rel} includes {target}, outside src/")
                continue
            rank, folder = place_of(resolved)
            if rank > own_rank:
                wrong.append(f"{rel} includes {target} ({resolved}), a higher layer")
            elif rank == own_rank and folder != own_folder:
                wrong.append(f"{rel} includes {target} ({resolved}), a neighbour of its layer")
    return wrong


def main() -> int:
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src").resolve()
    wrong = problems(src)
    for line in wrong:
        print(line)
    print(f"{len(wrong)} include(s) pointing up or sideways")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
