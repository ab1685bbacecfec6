# Sourced by the scripts that build libraries from Debian's own source packages.
#
# orrindale_source_entries: makes `apt-get source` work by adding source entries derived at run
# time from the binary entries this machine already uses (never written out by hand).
# orrindale_source_version PACKAGE: the newest version of PACKAGE's source the archives offer.
# orrindale_libmspub_patches: the project's patches to libmspub, in the order they apply.
# orrindale_patches_hash: a short digest of those patches, for cache keys.
# orrindale_apply_libmspub_patches DIR: applies them to the unpacked source in DIR.
# orrindale_cached_build CACHE KEY NAME STEP: prints CACHE/KEY, first running the function STEP
# (in a subshell, its output in CACHE/KEY.log; it builds into CACHE/KEY and may work in
# CACHE/.build-KEY) when no complete build is there; NAME starts its messages.

orrindale_repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

orrindale_source_entries() {
    local sudo="" entries_file=/etc/apt/sources.list.d/orrindale-deb-src.sources
    local lines_file=/etc/apt/sources.list.d/orrindale-deb-src.list entries legacy
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    has_sources() { apt-cache showsrc libmspub 2>/dev/null | grep -q '^Package: libmspub'; }
    has_sources && return 0
    echo "adding source entries derived from the configured archives" >&2
    $sudo rm -f "$entries_file" "$lines_file"
    entries="$(
        for f in /etc/apt/sources.list.d/*.sources; do
            [ -f "$f" ] && [ "$f" != "$entries_file" ] || continue
            awk 'BEGIN { RS = ""; ORS = "\n\n" }
                 /(^|\n)Types:[^\n]*deb([ \n]|$)/ && !/deb-src/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f"
        done
    )"
    # One-line entries: the main list and any *.list beside the deb822 files. Used only when the
    # deb822 files give no source: a machine that names one archive both ways would otherwise
    # have it twice with different options, which apt refuses.
    legacy="$(
        for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
            [ -f "$f" ] && [ "$f" != "$lines_file" ] || continue
            sed -n 's/^[[:space:]]*deb[[:space:]]\+\(.*\)$/deb-src \1/p' "$f"
        done
    )"
    if [ -n "$entries" ]; then
        echo "$entries" | $sudo tee "$entries_file" >/dev/null
        $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq >&2
    fi
    if ! has_sources && [ -n "$legacy" ]; then
        $sudo rm -f "$entries_file"
        echo "$legacy" | $sudo tee "$lines_file" >/dev/null
        $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq >&2
    fi
    has_sources
}

orrindale_source_version() {
    apt-cache showsrc "$1" | awk -v p="$1" '/^Package:/ { ok = ($2 == p) } ok && /^Version:/ { print $2 }' |
        sort -V | tail -n 1
}

orrindale_libmspub_patches() {
    local p
    for p in "$orrindale_repo"/patches/libmspub/*.patch; do
        [ -f "$p" ] && echo "$p"
    done
}

orrindale_patches_hash() {
    local p
    for p in $(orrindale_libmspub_patches); do
        basename "$p"
        cat "$p"
    done | sha256sum | cut -c1-12
}

orrindale_apply_libmspub_patches() {
    local p
    for p in $(orrindale_libmspub_patches); do
        echo "applying $(basename "$p")" >&2
        patch -d "$1" -p1 --forward --batch --quiet <"$p"
    done
}

orrindale_cached_build() {
    local cache="$1" key="$2" name="$3" step="$4" sudo="" started status
    local prefix="$cache/$key"
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    if [ -f "$prefix/.complete" ]; then
        echo "$prefix"
        return 0
    fi
    mkdir -p "$cache" 2>/dev/null || $sudo mkdir -p "$cache"
    [ -w "$cache" ] || $sudo chown "$(id -u):$(id -g)" "$cache"
    # One build at a time per cache; a second run waits and then finds the result.
    exec 9>"$cache/.lock"
    flock 9
    if [ -f "$prefix/.complete" ]; then
        echo "$prefix"
        return 0
    fi
    echo "$name: building $key (the log is $cache/$key.log)" >&2
    started=$SECONDS
    set +e
    # The step's details go to the log; descriptor 3 reaches the terminal for its progress lines.
    ("$step") 3>&2 >"$cache/$key.log" 2>&1
    status=$?
    set -e
    if [ $status -ne 0 ]; then
        echo "$name: the build failed; the end of its log:" >&2
        tail -n 40 "$cache/$key.log" >&2
        return 1
    fi
    rm -rf "$cache/.build-$key"
    echo "built in $((SECONDS - started)) s" >>"$cache/$key.log"
    echo "$name: built in $((SECONDS - started)) s" >&2
    touch "$prefix/.complete"
    echo "$prefix"
}
