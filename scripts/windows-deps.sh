#!/usr/bin/env bash
# Cross-builds the Publisher reader's libraries for 64-bit Windows (static, mingw-w64) from
# Debian's own source packages: ICU (converters and charset detection only, with a data set of
# the few code pages libmspub asks for), librevenge and libmspub with the project's patches
# (patches/libmspub, as scripts/libmspub.sh builds it for Linux), and FreeType, which measures the
# fonts stories are laid out with through linked frames. zlib and the boost headers come from
# Debian's packages as they are.
#
# The results go into a cache folder outside the checkout and are built only when missing: ICU
# and librevenge in a folder named for their versions, libmspub in one named also for its version
# and the patches, so that a changed patch rebuilds libmspub alone (a minute or two) and not ICU
# (a quarter of an hour). libmspub's folder lists the others' pkg-config files too:
#   scripts/windows-deps.sh          prints libmspub's prefix (with lib/pkgconfig) on standard output
# ORRINDALE_WINDOWS_DEPS_CACHE chooses the cache folder (default /var/cache/orrindale-windows-deps).
# The build runs under nice; its log is kept beside the result.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cache="${ORRINDALE_WINDOWS_DEPS_CACHE:-/var/cache/orrindale-windows-deps}"
triple=x86_64-w64-mingw32
jobs="${ORRINDALE_JOBS:-2}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

log() { echo "windows-deps: $*" >&2; }

bash "$here/deps.sh" --windows >&2
# zlib for mingw and the boost headers as Debian packages them, ICU's tools for its data build,
# m4 for the libraries' Windows version resources;
# dpkg-dev unpacks the sources.
missing=()
for p in libz-mingw-w64-dev libboost-dev dpkg-dev icu-devtools m4; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
        --no-install-recommends "${missing[@]}" >&2
fi

# Source entries for the archives this machine already uses, so `apt-get source` works, and the
# project's patches to libmspub, which the Windows reader gets as the Linux one does.
. "$here/debian-sources.sh"
orrindale_source_entries >&2 || true
candidate() { orrindale_source_version "$1"; }
mspub="$(candidate libmspub)"
revenge="$(candidate librevenge)"
icu="$(candidate icu)"
freetype="$(candidate freetype)"
compiler="$($triple-g++-posix -dumpversion)"
[ -n "$mspub" ] && [ -n "$revenge" ] && [ -n "$icu" ] && [ -n "$freetype" ] || {
    log "no source package found for libmspub, librevenge, icu or freetype"
    exit 1
}
# The build steps' own revision: raise it when they change, so caches rebuild.
recipe=3
# Three layers, each cached on its own: ICU and librevenge (the longest), FreeType, and libmspub
# with the project's patches, so a changed patch rebuilds only libmspub.
base_key="librevenge-$revenge+icu-$icu+mingw-gcc-$compiler+recipe-$recipe"
fonts_key="freetype-$freetype+mingw-gcc-$compiler+recipe-$recipe"
key="libmspub-$mspub+patches-$(orrindale_patches_hash)+$base_key+freetype-$freetype"
# Each step says what it builds and when, on the terminal (descriptor 3); the details go to the log.
step() { printf 'windows-deps: %4d s  %s\n' $((SECONDS - started)) "$*" >&3; }
# Both builds: an empty prefix, the cross-compilers, pkg-config for the target only, and the boost
# headers alone, without the rest of /usr/include, which belongs to the host. A build folder is
# kept when a step fails, so the next run goes on where this one stopped.
prepare() {
    mkdir -p "$work"
    cd "$work"
    rm -rf "$prefix"
    mkdir -p "$prefix/include" "$prefix/lib/pkgconfig" "$prefix/bin"
    mkdir -p boost-headers
    ln -sfn /usr/include/boost boost-headers/boost
    export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig:$base/lib/pkgconfig:$fonts/lib/pkgconfig:/usr/$triple/lib/pkgconfig"
    export PKG_CONFIG_PATH=""
    cross=(--host=$triple --prefix="$prefix" --disable-shared --enable-static
        CC=$triple-gcc-posix CXX=$triple-g++-posix AR=$triple-ar RANLIB=$triple-ranlib)
    flags="-O1 -DU_STATIC_IMPLEMENTATION"
}
# Fetches and unpacks the named source packages into the build folder, once.
fetch() {
    [ ! -f .unpacked ] || return 0
    step "$1"
    shift
    apt-get source -qq "$@"
    touch .unpacked
}
# Builds and installs the library whose folder this is, then leaves it.
make_install() {
    nice -n 10 make -j"$jobs" -s
    make -s install
    cd ..
}
# What a static build for linking needs no more: documentation and libtool's files.
tidy() {
    rm -rf "$prefix/share" "$prefix"/lib/*.la
}
base="$cache/$base_key"
fonts="$cache/$fonts_key"
build_base() {
    set -euxo pipefail
    prefix="$base" work="$cache/.build-$base_key"
    prepare
    fetch "1/7 fetching and unpacking the sources of librevenge $revenge and ICU $icu" \
        "librevenge=$revenge" "icu=$icu"

    # ICU, cross-built with Debian's own ICU tools of the same version (icu-devtools) in place of
    # a native build: only the common library, the data, and from the i18n library just the
    # charset detection libmspub calls.
    icusrc="$(echo "$work"/icu-*/source)"
    mkdir -p icu-tools/bin icu-tools/config
    for tool in icupkg pkgdata genccode gencmn; do
        ln -sfn "$(command -v $tool || echo /usr/sbin/$tool)" icu-tools/bin/$tool
    done
    printf '%s\n' "CROSS_ICU_VERSION=$(icuinfo 2>/dev/null | sed -n 's/.*"version">\([0-9.]*\)<.*/\1/p')" \
        'TOOLEXEEXT=' 'TOOLBINDIR=$(cross_buildroot)/bin' 'TOOLLIBDIR=$(cross_buildroot)/lib' \
        'INVOKE=' 'PKGDATA_INVOKE=' >icu-tools/config/icucross.mk
    printf '%s\n' "CURR_FULL_DIR?=\$(shell pwd | sed 's/ /\\\\ /g')" >icu-tools/config/icucross.inc
    # The data: only the converters libmspub opens (by name, and for the code pages its charset
    # detection can answer with) and their alias table, instead of ICU's 30 MB.
    items="cnvalias.icu ibm-5348_P100-1997.cnv ibm-5346_P100-1998.cnv ibm-5347_P100-1998.cnv
        ibm-9448_X100-2005.cnv ibm-943_P15A-2003.cnv windows-936-2000.cnv ibm-1386_P100-2001.cnv
        windows-950-2000.cnv ibm-1373_P100-2002.cnv"
    dat="$(echo "$icusrc"/data/in/icudt*l.dat)"
    name="$(basename "$dat" .dat)"
    mkdir -p icu-data/"$name"
    for item in $items; do echo "$item"; done >icu-data/items.txt
    step "2/7 ICU: a data set of the code pages libmspub opens"
    icu-tools/bin/icupkg -x icu-data/items.txt -d icu-data/"$name" "$dat"
    rm -f "$dat"
    icu-tools/bin/icupkg -a icu-data/items.txt -s icu-data/"$name" -tl new "$dat"
    test -s "$dat"  # icupkg reports a missing item and still succeeds
    mkdir -p icu-windows && cd icu-windows
    step "3/7 ICU: configuring the cross-build"
    [ -f config.status ] || CFLAGS="$flags" CXXFLAGS="$flags" "$icusrc/configure" "${cross[@]}" --disable-tests \
        --disable-samples --disable-extras --disable-icuio --disable-layoutex --disable-tools \
        --with-cross-build="$work/icu-tools" --with-data-packaging=static >/dev/null
    detection="ucsdet.o csdetect.o csmatch.o csr2022.o csrecog.o csrmbcs.o csrsbcs.o csrucode.o
        csrutf8.o inputext.o ucln_in.o"
    mkdir -p lib bin
    step "4/7 ICU: the common library (the longest step, several minutes)"
    nice -n 10 make -j"$jobs" -s -C stubdata
    nice -n 10 make -j"$jobs" -s -C common
    step "5/7 ICU: charset detection and the data library"
    nice -n 10 make -j"$jobs" -s -C i18n OBJECTS="$(echo $detection)"
    nice -n 10 make -j"$jobs" -s -C data
    for part in common data; do make -s -C $part install; done
    make -s -C i18n install OBJECTS="$(echo $detection)"
    make -s install-local
    # Static ICU for Windows names its libraries sicu*, which its pkg-config files do not say.
    mv "$prefix/bin/sicudt.a" "$prefix/lib/libsicudt.a"
    sed -i 's/-licuuc -licudt/-lsicuuc -lsicudt/; s/-licuin/-lsicuin/' \
        "$prefix"/lib/pkgconfig/icu-uc.pc "$prefix"/lib/pkgconfig/icu-i18n.pc
    cd ..

    # librevenge: the library and its streams (which read OLE compound files themselves).
    cd librevenge-*/
    step "6/7 librevenge: configuring and building"
    [ -f config.status ] || ./configure "${cross[@]}" --disable-werror --without-docs --disable-tests \
        --disable-generators --disable-fuzzers --disable-pretty-printers \
        CPPFLAGS="-I$work/boost-headers" CXXFLAGS="-O1" >/dev/null
    make_install
    tidy
    step "7/7 installed into $prefix"
}
orrindale_cached_build "$cache" "$base_key" windows-deps build_base >/dev/null

# FreeType: the font files' metrics only, with mingw's zlib (its own copy of zlib would clash with
# it in the worker), none of the other optional libraries.
build_fonts() {
    set -euxo pipefail
    prefix="$fonts" work="$cache/.build-$fonts_key"
    prepare
    fetch "1/2 fetching and unpacking the source of FreeType $freetype" "freetype=$freetype"
    cd freetype-*/
    step "2/2 FreeType: configuring and building"
    [ -f config.mk ] || ./configure "${cross[@]}" --with-zlib=yes --without-bzip2 --without-png \
        --without-harfbuzz --without-brotli CFLAGS="-O2" >/dev/null
    make_install
    tidy
    step "installed into $prefix"
}
orrindale_cached_build "$cache" "$fonts_key" windows-deps build_fonts >/dev/null

# libmspub, with the project's patches, on top of them.
build_reader() {
    set -euxo pipefail
    prefix="$cache/$key" work="$cache/.build-$key"
    prepare
    fetch "1/2 fetching and unpacking the source of libmspub $mspub" "libmspub=$mspub"
    cd libmspub-*/
    step "2/2 libmspub: patching, configuring and building"
    [ -f .orrindale-patched ] || { orrindale_apply_libmspub_patches . && touch .orrindale-patched; }
    [ -f config.status ] || ./configure "${cross[@]}" --disable-werror --without-docs --disable-tools --disable-fuzzers \
        CPPFLAGS="-I$work/boost-headers -DU_STATIC_IMPLEMENTATION" CXXFLAGS="-O1" >/dev/null
    make_install
    tidy
    # One folder for the program's build to look in: the others' pkg-config files (which name
    # their own folder) beside libmspub's.
    ln -sf "$base"/lib/pkgconfig/*.pc "$fonts"/lib/pkgconfig/*.pc "$prefix/lib/pkgconfig/"
    step "installed into $prefix"
}
orrindale_cached_build "$cache" "$key" windows-deps build_reader
