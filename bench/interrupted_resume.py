#!/usr/bin/python3
"""The README's resume recipe, interrupted at random and rerun, against a clean run.

    bench/interrupted_resume.py BUILD_DIR [--rounds 20] [--seed 25] [--jobs 2]

A batch of the build's fixtures (documents of one name in several folders, damaged and empty
ones among them, an older workbook of a good and of a damaged document already in the output
folder) is converted once without interruption. Then, each round, from the same starting
folder: `pub2xls --workbook-per-document --out OUT --files-from LIST --skip-existing --report
run.csv` is ended after a random time by a random signal (SIGTERM, SIGINT, SIGHUP or SIGKILL),
then run again to its end. Checks, per round:

  differs    the final workbooks are not byte for byte those of the clean run
  old        the older workbook of the damaged document is not as it was
  leftover   a hidden file (.~...) stays in OUT after the rerun and the rerun did not name it
             (a workbook half written when SIGKILL came can only be named: another run may be
             writing a file of that kind at the same moment; such rounds say "named")
  exit       the rerun's exit status differs from the clean run's

Exit status: 0 when every round passed.
"""
import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SIGNALS = [signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGKILL]


def files_under(folder):
    found = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            found[name] = f.read()
    return found


def prepare(work, fixtures):
    docs = os.path.join(work, "docs")
    layout = [
        ("a/Report.pub", "one-page.pub"),
        ("b/Report.pub", "not-ole.pub"),
        ("c/Report.pub", "blank-middle-page.pub"),
        ("d/Report.pub", "groups.pub"),
        ("broken.pub", "truncated.pub"),
        ("empty.pub", "empty.pub"),
        ("forty.pub", "forty-pages.pub"),
    ]
    for i in range(40):
        layout.append(("many/doc-%02d.pub" % i, ["one-page.pub", "groups.pub"][i % 2]))
    paths = []
    for rel, fixture in layout:
        path = os.path.join(docs, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        shutil.copy(os.path.join(fixtures, fixture), path)
        paths.append(path)
    listing = os.path.join(work, "list")
    with open(listing, "wb") as f:
        f.write(b"\0".join(p.encode() for p in paths) + b"\0")
    start = os.path.join(work, "start")
    os.makedirs(start)
    with open(os.path.join(start, "broken.xls"), "wb") as f:
        f.write(b"the user's older workbook of a damaged document")
    with open(os.path.join(start, "forty.xls"), "wb") as f:
        f.write(b"the user's older workbook, to be replaced")
    return listing, start


def command(pub2xls, out, listing, report, jobs):
    return [pub2xls, "--workbook-per-document", "--out", out, "--files-from", listing,
            "--skip-existing", "--report", report, "--jobs", str(jobs)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--seed", type=int, default=25)
    parser.add_argument("--jobs", type=int, default=2)
    args = parser.parse_args()
    pub2xls = os.path.join(args.build, "bin", "pub2xls")
    fixtures = os.path.join(args.build, "fixtures")
    rng = random.Random(args.seed)
    work = tempfile.mkdtemp(prefix="interrupted-resume-")
    failures = 0
    try:
        listing, start = prepare(work, fixtures)
        clean_out = os.path.join(work, "clean")
        shutil.copytree(start, clean_out)
        began = time.monotonic()
        clean = subprocess.run(command(pub2xls, clean_out, listing, os.path.join(work, "c.csv"),
                                       args.jobs), capture_output=True)
        clean_seconds = time.monotonic() - began
        expected = files_under(clean_out)
        print("clean run: %.2f s, exit %d, %d files" % (clean_seconds, clean.returncode,
                                                         len(expected)))
        for round_ in range(args.rounds):
            out = os.path.join(work, "out-%d" % round_)
            shutil.copytree(start, out)
            report = os.path.join(work, "run-%d.csv" % round_)
            sig = rng.choice(SIGNALS)
            delay = rng.uniform(0.05, clean_seconds)
            process = subprocess.Popen(command(pub2xls, out, listing, report, args.jobs),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                       start_new_session=True)
            time.sleep(delay)
            process.send_signal(sig)
            process.wait()
            rerun = subprocess.run(command(pub2xls, out, listing, report, args.jobs),
                                   capture_output=True)
            got = files_under(out)
            problems = []
            hidden = [name for name in got if name.startswith(".~")]
            stderr = rerun.stderr.decode(errors="replace")
            unnamed = [name for name in hidden if os.path.join(out, name) + ": " not in stderr]
            if unnamed:
                problems.append("leftover %s" % unnamed)
            if got.get("broken.xls") != expected.get("broken.xls"):
                problems.append("old")
            if {k: v for k, v in got.items() if k not in hidden} != expected:
                differing = sorted(set(got) ^ set(expected) |
                                   {k for k in got if k in expected and got[k] != expected[k]})
                problems.append("differs %s" % differing[:5])
            if rerun.returncode != clean.returncode:
                problems.append("exit %d" % rerun.returncode)
            note = " (named %s)" % hidden if hidden and not unnamed else ""
            print("round %2d: %-8s after %.2f s: %s%s" % (round_ + 1, signal.Signals(sig).name,
                                                         delay, "; ".join(problems) or "ok", note))
            failures += 1 if problems else 0
            shutil.rmtree(out)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d of %d rounds failed" % (failures, args.rounds))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
