#!/usr/bin/env bash
# Builds the document reader library, libmspub, from Debian's own source package with the
# project's patches (patches/libmspub, applied in name order) as a static library for this machine.
# The program's reader worker links it, so no system libmspub is needed where the program runs.
#
# The result goes into a cache folder outside the checkout, named for libmspub's version, the
# patches' digest and the compiler, and is built only when missing:
#   scripts/libmspub.sh          prints the prefix (with lib/pkgconfig) on standard output
# ORRINDALE_LIBMSPUB_CACHE chooses the cache folder (default /var/cache/orrindale-libmspub, or
# ~/.cache/orrindale-libmspub for a user who may not write there and has no sudo).
# CMake runs this when it configures the build; the build runs under nice, its log kept beside it.
set -euo pipefail
# (All in one function, so that bash has read the whole script before it runs any of it.)
main() {
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/debian-sources.sh"
jobs="${ORRINDALE_JOBS:-2}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
cache="${ORRINDALE_LIBMSPUB_CACHE:-/var/cache/orrindale-libmspub}"
if [ -z "${ORRINDALE_LIBMSPUB_CACHE:-}" ] && [ -n "$SUDO" ] && [ ! -w "$cache" ] &&
    ! sudo -n true 2>/dev/null; then
    cache="${XDG_CACHE_HOME:-$HOME/.cache}/orrindale-libmspub"
    SUDO=""
fi
log() { echo "libmspub: $*" >&2; }

# The build steps' own revision: raise it when they change, so caches rebuild.
recipe=1
compiler="$(${CXX:-g++} -dumpfullversion)"
patches="$(orrindale_patches_hash)"
# The key needs the archive's version, which needs source entries; a machine that has built
# this key before finds it without asking the archive.
version_file="$cache/.source-version"
if [ -f "$version_file" ] && [ -f "$cache/libmspub-$(cat "$version_file")+patches-$patches+gcc-$compiler+recipe-$recipe/.complete" ]; then
    echo "$cache/libmspub-$(cat "$version_file")+patches-$patches+gcc-$compiler+recipe-$recipe"
    exit 0
fi
orrindale_source_entries || {
    log "no source package for libmspub in the configured archives"
    exit 1
}
version="$(orrindale_source_version libmspub)"
key="libmspub-$version+patches-$patches+gcc-$compiler+recipe-$recipe"
prefix="$cache/$key"
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

$SUDO mkdir -p "$cache"
[ -w "$cache" ] || $SUDO chown "$(id -u):$(id -g)" "$cache"
# One build at a time per cache; a second run waits and then finds the result.
exec 9>"$cache/.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

log "building $key (the log is $cache/$key.log)"
work="$cache/.build-$key"
rm -rf "$work"
mkdir -p "$work"
build() {
    set -euxo pipefail
    cd "$work"
    apt-get source --download-only -qq "libmspub=$version"
    # Debian's own patches first (dpkg-source applies its series), then the project's.
    dpkg-source -x --no-check ./*.dsc source
    orrindale_apply_libmspub_patches source
    rm -rf "$prefix"
    cd source
    # Position-independent, so the library may also go into a loadable module.
    ./configure --prefix="$prefix" --disable-shared --enable-static --with-pic --disable-werror \
        --without-docs --disable-tools --disable-fuzzers CXXFLAGS="-O2 -g0" >/dev/null
    nice -n 10 make -j"$jobs" -s
    make -s install
    rm -rf "$prefix/share" "$prefix"/lib/*.la
}
started=$SECONDS
set +e
(build) >"$cache/$key.log" 2>&1
status=$?
set -e
if [ $status -ne 0 ]; then
    log "the build failed; the end of its log:"
    tail -n 40 "$cache/$key.log" >&2
    exit 1
fi
rm -rf "$work"
echo "built in $((SECONDS - started)) s" >>"$cache/$key.log"
log "built in $((SECONDS - started)) s"
touch "$prefix/.complete"
echo "$version" >"$version_file"
echo "$prefix"
}
main "$@"
exit
