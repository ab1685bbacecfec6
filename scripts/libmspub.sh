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
    local here cache jobs recipe compiler patches version_file version key
    here="$(cd "$(dirname "$0")" && pwd)"
    . "$here/debian-sources.sh"
    jobs="${ORRINDALE_JOBS:-2}"
    cache="${ORRINDALE_LIBMSPUB_CACHE:-/var/cache/orrindale-libmspub}"
    if [ -z "${ORRINDALE_LIBMSPUB_CACHE:-}" ] && [ "$(id -u)" -ne 0 ] && [ ! -w "$cache" ] &&
        ! sudo -n true 2>/dev/null; then
        cache="${XDG_CACHE_HOME:-$HOME/.cache}/orrindale-libmspub"
    fi

    # The build steps' own revision: raise it when they change, so caches rebuild.
    recipe=1
    compiler="$(${CXX:-g++} -dumpfullversion)"
    patches="$(orrindale_patches_hash)"
    # The key needs the archive's version, which needs source entries; a machine that has built
    # this key before finds it without asking the archive.
    version_file="$cache/.source-version"
    if [ -f "$version_file" ]; then
        key="libmspub-$(cat "$version_file")+patches-$patches+gcc-$compiler+recipe-$recipe"
        if [ -f "$cache/$key/.complete" ]; then
            echo "$cache/$key"
            return 0
        fi
    fi
    orrindale_source_entries || {
        echo "libmspub: no source package for libmspub in the configured archives" >&2
        return 1
    }
    version="$(orrindale_source_version libmspub)"
    key="libmspub-$version+patches-$patches+gcc-$compiler+recipe-$recipe"
    prefix="$cache/$key"
    work="$cache/.build-$key"
    build() {
        set -euxo pipefail
        rm -rf "$work" "$prefix"
        mkdir -p "$work"
        cd "$work"
        apt-get source --download-only -qq "libmspub=$version"
        # Debian's own patches first (dpkg-source applies its series), then the project's.
        dpkg-source -x --no-check ./*.dsc source
        orrindale_apply_libmspub_patches source
        cd source
        # Position-independent, so the library may also go into a loadable module.
        ./configure --prefix="$prefix" --disable-shared --enable-static --with-pic --disable-werror \
            --without-docs --disable-tools --disable-fuzzers CXXFLAGS="-O2 -g0" >/dev/null
        nice -n 10 make -j"$jobs" -s
        make -s install
        rm -rf "$prefix/share" "$prefix"/lib/*.la
    }
    orrindale_cached_build "$cache" "$key" libmspub build
    echo "$version" >"$version_file"
}
main "$@"
exit
