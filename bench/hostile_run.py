#!/usr/bin/python3
"""Runs pub2xls over hostile input and checks that nothing bad happens.

    bench/hostile_run.py BUILD_DIR [--corpus DIR] [--count 1000] [--seed 14] [--jobs 2]

Inputs: every file of the corpus (default ../shared/corpus, damaged ones included), COUNT
mutations of them (bench/mutate_corpus.py, same seed: same files), a FIFO named x.pub, a link
named zero.pub to /dev/zero, a folder named .pub, a folder holding all three, and the fixtures
picture-bomb.pub and deep-nesting.pub from BUILD_DIR/fixtures. Each input gets one run of
`pub2xls --workbook-per-document --out OUT INPUT` in a session of its own, and these checks:

  crash      pub2xls ended by a signal, or with an exit status other than 0, 1 or 2
  hang       no end within --timeout seconds (the session is then killed)
  leftover   a process of the run's session outlived pub2xls, or a .~workbook-*.tmp file (or
             anything else that is not a workbook) stayed in OUT or beside the input
  xlrd       a workbook that python3-xlrd cannot open
  memory     the converting process's peak resident memory at or over --memory-mb (256)
  gdk        a GdkPixbuf-CRITICAL line on standard error

The converting process's peak is its VmHWM, read from /proc every few milliseconds while it runs;
the figure wait4 reports (pub2xls or its largest reader worker, whichever is larger) is printed
beside it as an upper bound. Exit status: 0 when every check passed.
"""
import argparse
import concurrent.futures
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

import xlrd

HERE = os.path.dirname(os.path.abspath(__file__))


def session_members(sid):
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        # fields: state ppid pgrp session ...
        if int(fields[3]) == sid and fields[0] != "Z":
            members.append(int(entry))
    return members


def vm_hwm_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def run_one(pub2xls, source, work, timeout):
    out = tempfile.mkdtemp(prefix="out-", dir=work)
    result = {"input": source, "problems": []}
    started = time.monotonic()
    proc = subprocess.Popen([pub2xls, "--workbook-per-document", "--out", out, source],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, start_new_session=True)
    stderr_chunks = []
    reader = threading.Thread(target=lambda: stderr_chunks.append(proc.stderr.read()))
    reader.start()
    peak = 0
    status = None
    rusage = None
    while True:
        peak = max(peak, vm_hwm_kib(proc.pid))
        pid, wstatus, ru = os.wait4(proc.pid, os.WNOHANG)
        if pid == proc.pid:
            status, rusage = wstatus, ru
            break
        if time.monotonic() - started > timeout:
            result["problems"].append("hang")
            os.killpg(proc.pid, signal.SIGKILL)
            _, status, rusage = os.wait4(proc.pid, 0)
            break
        time.sleep(0.003)
    proc.returncode = 0
    reader.join()
    err = b"".join(c for c in stderr_chunks if c).decode("utf-8", "replace")
    result["seconds"] = time.monotonic() - started
    result["peak_kib"] = peak
    result["bound_kib"] = rusage.ru_maxrss if rusage else 0
    if os.WIFSIGNALED(status):
        result["problems"].append("crash (signal %d)" % os.WTERMSIG(status))
        result["exit"] = -os.WTERMSIG(status)
    else:
        result["exit"] = os.WEXITSTATUS(status)
        if result["exit"] not in (0, 1, 2) and "hang" not in result["problems"]:
            result["problems"].append("crash (exit %d)" % result["exit"])
    time.sleep(0.05)
    left = session_members(proc.pid)
    if left:
        result["problems"].append("leftover process %s" % left)
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
    folders = {out}
    if os.path.isdir(source):
        folders.add(source)
    else:
        folders.add(os.path.dirname(os.path.abspath(source)))
    for folder in folders:
        for name in os.listdir(folder):
            if name.startswith(".~workbook-"):
                result["problems"].append("leftover temporary file %s" % os.path.join(folder, name))
    workbooks = 0
    for name in os.listdir(out):
        path = os.path.join(out, name)
        if not name.endswith(".xls"):
            result["problems"].append("unexpected output %s" % name)
            continue
        workbooks += 1
        try:
            xlrd.open_workbook(path)
        except Exception as e:  # any failure to open is the finding
            result["problems"].append("xlrd cannot open %s: %s" % (name, e))
    result["workbooks"] = workbooks
    if "GdkPixbuf-CRITICAL" in err:
        result["problems"].append("GdkPixbuf-CRITICAL on stderr")
    result["reader_crashed"] = "made the document reader fail" in err
    result["left_out"] = err.count("picture left out")
    result["stderr_tail"] = err[-400:]
    shutil.rmtree(out, ignore_errors=True)
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--corpus", default=os.path.join(HERE, "..", "..", "shared", "corpus"))
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=14)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--timeout", type=float, default=120)
    parser.add_argument("--memory-mb", type=int, default=256)
    args = parser.parse_args()

    pub2xls = os.path.join(args.build, "bin", "pub2xls")
    if not os.access(pub2xls, os.X_OK):
        sys.exit("hostile_run: no %s" % pub2xls)
    work = tempfile.mkdtemp(prefix="orrindale-hostile-")
    try:
        corpus = sorted(p for p in glob.glob(os.path.join(args.corpus, "**", "*"), recursive=True)
                        if os.path.isfile(p) and p.lower().endswith(".pub"))
        mutations = os.path.join(work, "mutations")
        subprocess.run([sys.executable, os.path.join(HERE, "mutate_corpus.py"), "--seed",
                        str(args.seed), "--count", str(args.count), "--out", mutations] + corpus,
                       check=True)
        special = os.path.join(work, "special")
        os.makedirs(special)
        fifo = os.path.join(special, "x.pub")
        os.mkfifo(fifo)
        zero = os.path.join(special, "zero.pub")
        os.symlink("/dev/zero", zero)
        dot_pub = os.path.join(special, ".pub")
        os.makedirs(dot_pub)
        fixtures = [os.path.join(args.build, "fixtures", n)
                    for n in ("picture-bomb.pub", "deep-nesting.pub")]
        inputs = ([("corpus", p) for p in corpus] +
                  [("mutation", p) for p in sorted(glob.glob(os.path.join(mutations, "*.pub")))] +
                  [("special", p) for p in (fifo, zero, dot_pub, special)] +
                  [("fixture", p) for p in fixtures if os.path.exists(p)])
        results = []
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            futures = {pool.submit(run_one, pub2xls, path, work, args.timeout): kind
                       for kind, path in inputs}
            for n, future in enumerate(concurrent.futures.as_completed(futures), 1):
                r = future.result()
                r["kind"] = futures[future]
                if r["peak_kib"] >= args.memory_mb * 1024:
                    r["problems"].append("memory %d MB" % (r["peak_kib"] // 1024))
                results.append(r)
                if r["problems"]:
                    print("FAIL %s: %s\n     %s" % (r["input"], "; ".join(r["problems"]),
                                                    r["stderr_tail"].strip().replace("\n", "\n     ")))
                if n % 100 == 0:
                    print("... %d of %d" % (n, len(inputs)), flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print("\ninputs by kind:", {k: sum(1 for r in results if r["kind"] == k)
                                for k in ("corpus", "mutation", "special", "fixture")})
    for code, meaning in ((0, "converted"), (1, "reported as not converted cleanly"),
                          (2, "refused (nothing to convert)")):
        print("exit %d (%s): %d" % (code, meaning, sum(1 for r in results if r["exit"] == code)))
    print("workbooks written and opened by xlrd: %d" % sum(r["workbooks"] for r in results))
    print("reader worker crashes contained (reported per document): %d"
          % sum(1 for r in results if r["reader_crashed"]))
    print("pictures left out with a note: %d" % sum(r["left_out"] for r in results))
    worst = max(results, key=lambda r: r["peak_kib"])
    bound = max(results, key=lambda r: r["bound_kib"])
    print("converting process peak memory: max %.1f MB (%s)"
          % (worst["peak_kib"] / 1024, os.path.basename(worst["input"])))
    print("upper bound incl. reader worker (wait4): max %.1f MB (%s)"
          % (bound["bound_kib"] / 1024, os.path.basename(bound["input"])))
    slowest = max(results, key=lambda r: r["seconds"])
    print("slowest run: %.1f s (%s)" % (slowest["seconds"], os.path.basename(slowest["input"])))
    failed = [r for r in results if r["problems"]]
    counts = {}
    for r in failed:
        for p in r["problems"]:
            key = p.split(" ")[0]
            counts[key] = counts.get(key, 0) + 1
    print("runs with a problem: %d of %d %s" % (len(failed), len(results), counts or ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
