#!/usr/bin/env python3
"""The README's recipe for an archive spread over machines, run for real: GNU parallel sends each
document over ssh to a separate work folder, pub2xls converts it there and the workbook comes
back. The "other machine" is an sshd of the test's own on 127.0.0.1 (a port of its own, its own
host key, a client key allowed only for this run); the workbooks that come back must be those of
a local run, byte for byte.

usage: pub2xls_remote_test.py PUB2XLS FIXTURE_DIR [SSHD]
SSHD is an sshd unpacked by scripts/fetch-sshd.sh (its libraries in lib/ beside it), so the test
needs no ssh service on the machine; without it, the system's /usr/sbin/sshd serves.
Exits 77 (skipped) when no sshd can be started here: none there, or not allowed to run.
"""
import ctypes
import hashlib
import os
import pwd
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SKIP = 77
SYSTEM_SSHD = "/usr/sbin/sshd"
PRIVSEP_FOLDER = Path("/run/sshd")
STEP_TIMEOUT = 60
RECIPE_TIMEOUT = 240

# Documents whose names a remote shell would mangle if anything on the way forgot to quote them.
ODD_NAMES = {
    "sub dir/Bob's \"big\" flyer.pub": "groups.pub",
    "sub dir/$(touch pwned) `touch pwned`;.pub": "one-page.pub",
    "-starts with a dash.pub": "picture.pub",
}


def skip(reason):
    print(f"SKIP: {reason}")
    sys.exit(SKIP)


def run(cmd, timeout=STEP_TIMEOUT, **kwargs):
    """Runs cmd in a process group of its own, so a step that hangs goes with everything it
    started (parallel's ssh and rsync)."""
    proc = subprocess.Popen(cmd, start_new_session=True, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, **kwargs)
    try:
        out, err = proc.communicate(input=None, timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.communicate()
        raise AssertionError(f"timed out after {timeout} s: {cmd}")
    return proc.returncode, out.decode(errors="replace"), err.decode(errors="replace")


def die_with_parent():
    # The sshd goes when the test goes, even when the test is killed (a ctest timeout).
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def tree_digest(folder):
    return {str(p.relative_to(folder)): hashlib.sha256(p.read_bytes()).hexdigest()
            for p in sorted(folder.rglob("*")) if p.is_file()}


def user_exists(name):
    try:
        pwd.getpwnam(name)
        return True
    except KeyError:
        return False


class Sshd:
    def __init__(self, work, program):
        self.work = work
        self.program = program
        self.made_privsep_folder = False
        self.proc = None
        self.log = work / "sshd.log"
        for key in ("host_key", "client_key"):
            code, _, err = run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "",
                                "-f", str(work / key)])
            assert code == 0, f"ssh-keygen failed: {err}"
        shutil.copy(work / "client_key.pub", work / "authorized_keys")
        self.user = pwd.getpwuid(os.geteuid()).pw_name
        self.last_error = ""

    def command(self, config):
        command = [self.program, "-D", "-e", "-f", str(config)]
        if os.geteuid() != 0 or user_exists("sshd"):
            return command
        # Started as root, sshd drops into its own user, which only installing the package
        # creates. It gets one in a mount namespace of its own, where a copy of the user list
        # that names it covers /etc/passwd; the machine's own list is left as it is.
        users = self.work / "passwd"
        users.write_text(Path("/etc/passwd").read_text()
                         + "sshd:x:65534:65534::/run/sshd:/usr/sbin/nologin\n")
        return ["unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
                'mount --bind "$0" /etc/passwd && exec "$@"', str(users), *command]

    def environment(self):
        env = dict(os.environ)
        libraries = Path(self.program).parent / "lib"
        if libraries.is_dir():  # an sshd unpacked by scripts/fetch-sshd.sh
            env["LD_LIBRARY_PATH"] = ":".join(filter(None, [str(libraries),
                                                            env.get("LD_LIBRARY_PATH")]))
        return env

    def start(self):
        # Started as root, sshd insists on its privilege separation folder, which only the
        # system's own sshd service creates (a fresh machine has none); it goes again at the end.
        if os.geteuid() == 0 and not PRIVSEP_FOLDER.is_dir():
            PRIVSEP_FOLDER.mkdir(mode=0o755)
            self.made_privsep_folder = True
        if os.geteuid() == 0 and not user_exists("sshd"):
            code, _, err = run(["unshare", "--mount", "--propagation", "private", "true"])
            if code != 0:
                skip(f"no sshd user here, and no mount namespace to lend it one: {err.strip()}")
        for _ in range(3):  # another program may take the free port before sshd binds it
            self.port = free_port()
            config = self.work / "sshd_config"
            config.write_text(f"""\
ListenAddress 127.0.0.1:{self.port}
HostKey {self.work}/host_key
AuthorizedKeysFile {self.work}/authorized_keys
PidFile none
StrictModes no
UsePAM no
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
AllowUsers {self.user}
UseDNS no
PrintMotd no
X11Forwarding no
LogLevel ERROR
# bash run by sshd reads ~/.bashrc for every command unless it sees itself nested: a slow or
# chatty one must not time the recipe or garble rsync's stream
SetEnv SHLVL=1
""")
            with open(self.log, "ab") as log:
                self.proc = subprocess.Popen(self.command(config), env=self.environment(),
                                             stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                             preexec_fn=die_with_parent, start_new_session=True)
            if self.wait_for_login():
                return
            self.stop()
        message = " ".join(filter(None, [self.log.read_text(errors="replace").strip(),
                                         self.last_error]))
        if os.geteuid() != 0:
            skip(f"no ssh login to an sshd started as {self.user}: {message}")
        raise AssertionError(f"the test's sshd took no login: {message}")

    def ssh_command(self):
        return (f"ssh -F /dev/null -p {self.port} -i {self.work}/client_key -o IdentitiesOnly=yes"
                f" -o BatchMode=yes -o StrictHostKeyChecking=no"
                f" -o UserKnownHostsFile={self.work}/known_hosts -o ConnectTimeout=10"
                f" -o LogLevel=ERROR {self.user}@127.0.0.1")

    def wait_for_login(self):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                return False
            code, out, err = run(self.ssh_command().split() + ["echo", "ready"], timeout=15)
            if code == 0 and out.strip() == "ready":
                return True
            self.last_error = err.strip() or out.strip()
            time.sleep(0.2)
        return False

    def stop(self):
        if self.proc and self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGTERM)
                self.proc.wait(timeout=5)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait(timeout=5)
        self.proc = None
        if self.made_privsep_folder:
            PRIVSEP_FOLDER.rmdir()
            self.made_privsep_folder = False


def make_archive(fixtures, archive):
    documents = sorted(fixtures.glob("*.pub"))
    assert documents, f"no documents in {fixtures}"
    for document in documents:
        shutil.copy(document, archive / "2019" / document.name)
    for name, source in ODD_NAMES.items():
        shutil.copy(fixtures / source, archive / name)


def convert_locally(pub2xls, local):
    """pub2xls as the recipe runs it, one document at a time, without ssh."""
    failed = {}
    for document in sorted((local / "archive").rglob("*.pub")):
        relative = document.relative_to(local)
        code, _, _ = run([pub2xls, "--workbook-per-document", "--out",
                          str(Path("converted") / relative.parent), "--", str(relative)],
                         cwd=local)
        failed[str(relative)] = code != 0
    return failed


def run_recipe(pub2xls, sshd, here, remote, joblog, extra=()):
    env = dict(os.environ)
    env["HOME"] = str(here.parent / "home")  # parallel keeps its own files under ~/.parallel
    # parallel quotes returned names for the remote shell; rsync 3.2.4 and later quote them
    # again unless told to pass them on as before
    env["RSYNC_OLD_ARGS"] = "1"
    code, listing, err = run(["find", "archive", "-name", "*.pub", "-print0"], cwd=here)
    assert code == 0, err
    # A work folder per job: --cleanup removes each job's folders once they are empty, which
    # would pull the output folder from under another job on the same machine.
    command = ["parallel", "--will-cite", "-0", "--sshlogin", f"2/{sshd.ssh_command()}",
               "--workdir", f"{remote}/{{#}}", "--trc", "converted/{.}.xls",
               "--joblog", str(joblog), *extra,
               pub2xls, "--workbook-per-document", "--out", "converted/{//}", "--", "{}"]
    proc = subprocess.Popen(command, cwd=here, env=env, start_new_session=True,
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    try:
        out, err = proc.communicate(input=listing.encode(), timeout=RECIPE_TIMEOUT)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.communicate()
        raise AssertionError(f"the recipe took more than {RECIPE_TIMEOUT} s")
    return proc.returncode, out.decode(errors="replace") + err.decode(errors="replace")


def read_joblog(joblog):
    lines = joblog.read_text().splitlines()[1:]
    return {"\t".join(fields[8:]): int(fields[6])
            for fields in (line.split("\t") for line in lines)}


def main():
    pub2xls, fixtures = os.path.abspath(sys.argv[1]), Path(sys.argv[2])
    unpacked = sys.argv[3] if len(sys.argv) > 3 else ""
    program = os.path.abspath(unpacked) if os.access(unpacked, os.X_OK) else SYSTEM_SSHD
    for tool in ("ssh", "ssh-keygen", "parallel", "rsync", "find"):
        if shutil.which(tool) is None:
            skip(f"{tool} is not installed (scripts/deps.sh --test installs it)")
    if not os.access(program, os.X_OK):
        skip(f"no sshd: scripts/test.sh unpacks one with scripts/fetch-sshd.sh {unpacked or 'FOLDER'}")

    work = Path(tempfile.mkdtemp(prefix="pub2xls-remote-"))
    sshd = None
    try:
        started = time.monotonic()
        here, local, remote = work / "here", work / "local", work / "remote"
        for folder in (here / "archive" / "2019", here / "archive" / "sub dir", work / "home",
                       work / "keys"):
            folder.mkdir(parents=True)
        make_archive(fixtures, here / "archive")
        shutil.copytree(here / "archive", local / "archive")
        documents_before = tree_digest(here / "archive")

        sshd = Sshd(work / "keys", program)
        sshd.start()
        print(f"{program} on 127.0.0.1:{sshd.port} after {time.monotonic() - started:.1f} s")

        expected_failures = convert_locally(pub2xls, local)
        joblog = work / "joblog"
        t = time.monotonic()
        code, output = run_recipe(pub2xls, sshd, here, remote, joblog)
        print(f"recipe over ssh: {len(expected_failures)} documents in"
              f" {time.monotonic() - t:.1f} s")
        print(output)

        # parallel counts the documents that were not converted, and says which ones they are.
        jobs = read_joblog(joblog)
        assert len(jobs) == len(expected_failures), jobs
        failed = {command for command, status in jobs.items() if status != 0}
        assert code == len(failed), f"parallel exited {code} for {len(failed)} failed documents"
        assert len(failed) == sum(expected_failures.values()), (failed, expected_failures)
        # The documents were converted in the remote work folder, from copies sent there, and
        # nothing is left behind in it.
        assert re.search(f"-> {re.escape(str(remote))}/[0-9]+/converted/archive/sub dir/"
                         f"Bob's \"big\" flyer.xls", output), output
        assert not remote.exists() or not any(p.is_file() for p in remote.rglob("*")), \
            list(remote.rglob("*"))
        # Every workbook came back, the same bytes as the local run's; the documents are as
        # they were, and no name was run as a command.
        returned, expected = tree_digest(here / "converted"), tree_digest(local / "converted")
        assert len(expected) == len(expected_failures) - sum(expected_failures.values())
        assert returned == expected, (sorted(returned), sorted(expected))
        assert tree_digest(here / "archive") == documents_before
        assert not list(work.rglob("pwned"))

        # Run again with --resume: the joblog says every document is done, so nothing runs.
        code, output = run_recipe(pub2xls, sshd, here, remote, joblog, extra=["--resume"])
        assert code == 0 and "->" not in output, output
        assert read_joblog(joblog) == jobs
        print(f"whole test: {time.monotonic() - started:.1f} s")
    finally:
        if sshd:
            sshd.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
