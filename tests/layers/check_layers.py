#!/usr/bin/env python3
"""Fails when a header or source file of src/ includes one from a higher layer.

Layers, lowest first; a file may include its own layer's headers and those below."""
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
    ("ui/qt", "ui/win32"),
    ("app",),
]


def layer_of(path: str) -> int:
    """Rank of a path relative to src/ (the longest matching folder wins)."""
    best, best_len = None, -1
    for rank, folders in enumerate(LAYERS):
        for folder in folders:
            if (path == folder or path.startswith(folder + "/")) and len(folder) > best_len:
                best, best_len = rank, len(folder)
    if best is None:
        raise SystemExit(f"{path}: in no known layer")
    return best


def main() -> int:
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src").resolve()
    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
    wrong = []
    for file in sorted(src.rglob("*")):
        if file.suffix not in (".h", ".cpp", ".hpp", ".cc"):
            continue
        rel = file.relative_to(src).as_posix()
        own = layer_of(rel)
        for target in include.findall(file.read_text(encoding="utf-8", errors="replace")):
            if not (src / target).exists():
                continue  # a generated or system header
            if layer_of(target) > own:
                wrong.append(f"{rel} includes {target}, a higher layer")
    for line in wrong:
        print(line)
    print(f"{len(wrong)} include(s) pointing up")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
