#!/usr/bin/env python3
"""The layer check itself, on small trees: each case is a file, what it includes, and whether
the check must object."""
import pathlib
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import check_layers  # noqa: E402

HEADERS = ["base/automation.h", "support/paths.h", "office/servers.h", "office/excel/record.h",
           "ui/form1.h", "ui/qt/main_window.h", "ui/win32/main_window.h", "app/app.h"]

# including file | include as written | objection expected
CASES = [
    ("office/servers.cpp", "support/paths.h", False),
    ("office/servers.cpp", "ui/form1.h", True),
    ("office/excel/record.cpp", "record.h", False),          # beside itself
    ("office/excel/record.cpp", "../servers.h", False),       # relative, same layer
    ("office/excel/record.cpp", "../../ui/form1.h", True),    # relative, pointing up
    ("support/paths.cpp", "../office/servers.h", True),
    ("ui/qt/main_window.cpp", "ui/form1.h", False),
    ("ui/qt/main_window.cpp", "ui/win32/main_window.h", True),  # the other front end
    ("ui/win32/main_window.cpp", "../qt/main_window.h", True),
    ("app/main.cpp", "ui/qt/main_window.h", False),
    ("base/automation.cpp", "../../tests/helper.h", True),    # outside src/
    ("base/automation.cpp", "generated.h", False),           # not in the tree: generated
]


def main() -> int:
    failures = []
    for including, target, objection in CASES:
        with tempfile.TemporaryDirectory() as root:
            src = pathlib.Path(root) / "src"
            for header in HEADERS:
                (src / header).parent.mkdir(parents=True, exist_ok=True)
                (src / header).write_text("#pragma once\n")
            (pathlib.Path(root) / "tests").mkdir()
            (pathlib.Path(root) / "tests" / "helper.h").write_text("#pragma once\n")
            (src / including).parent.mkdir(parents=True, exist_ok=True)
            (src / including).write_text(f'#include <vector>\n#include "{target}"\n')
            found = check_layers.problems(src)
            if bool(found) != objection:
                failures.append(f"{including} including {target}: "
                                f"{'objection expected' if objection else 'no objection expected'},"
                                f" got {found}")
    for line in failures:
        print(line)
    print(f"{len(CASES) - len(failures)} of {len(CASES)} cases right")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
