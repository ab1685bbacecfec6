#!/usr/bin/env bash
# Unpacks an sshd for the test of the README's ssh recipe (tests/tools/pub2xls_remote_test.py)
# into a folder of the build, without installing it: Debian's openssh-server package would
# enable and start a system-wide ssh service listening on port 22. The package and the libraries
# it needs that are not installed here are downloaded with `apt-get download` and unpacked with
# `dpkg-deb -x`; nothing on the system changes, and nothing runs until the test starts its own
# sshd on a port of its own for the length of the test.
#   fetch-sshd.sh FOLDER      leaves FOLDER/sshd, and in FOLDER/lib the libraries it needs that
#                             are not installed (the test starts it with LD_LIBRARY_PATH)
# Does nothing when FOLDER already holds it. A machine where nothing can be downloaded gets a
# warning, and the test is skipped.
set -euo pipefail
folder="${1:?usage: $0 FOLDER}"
[ -x "$folder/sshd" ] && exit 0

installed() { dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null | grep -qx installed; }
# The library packages a package depends on (first alternative of each), not installed here.
missing_libraries() {
    apt-cache depends --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
        --no-enhances "$1" 2>/dev/null |
        awk '/^ *(\|)?(Pre)?Depends: lib/ { print $2 }' | sort -u |
        while read -r p; do installed "$p" || echo "$p"; done
}

work="$(mktemp -d "${TMPDIR:-/tmp}/orrindale-sshd.XXXXXX")"
trap 'rm -rf "$work"' EXIT
wanted=(openssh-server)
queue=(openssh-server)
while [ ${#queue[@]} -gt 0 ]; do
    package="${queue[0]}"
    queue=("${queue[@]:1}")
    for lib in $(missing_libraries "$package"); do
        [[ " ${wanted[*]} " == *" $lib "* ]] && continue
        wanted+=("$lib")
        queue+=("$lib")
    done
done
echo "fetch-sshd: downloading ${wanted[*]} (unpacked into $folder, not installed)" >&2
# apt-get download writes into the current folder; as root it warns that its sandbox user cannot
# write there, which is harmless.
if ! (cd "$work" && apt-get download -qq "${wanted[@]}" 2>&1 | grep -v 'unsandboxed as root' >&2;
      exit "${PIPESTATUS[0]}"); then
    echo "fetch-sshd: could not download openssh-server: the ssh recipe's test will be skipped" >&2
    exit 0
fi
mkdir -p "$work/root"
for deb in "$work"/*.deb; do dpkg-deb -x "$deb" "$work/root"; done
# Only the server and the libraries: no configuration, no service files.
mkdir -p "$folder/lib"
for lib in "$work/root/lib" "$work/root/usr/lib"; do
    [ ! -d "$lib" ] || find "$lib" -maxdepth 2 -name '*.so*' -exec cp -a -t "$folder/lib/" {} +
done
cp -a "$work/root/usr/sbin/sshd" "$folder/"  # last: its presence says the folder is complete
echo "fetch-sshd: $folder/sshd" >&2
