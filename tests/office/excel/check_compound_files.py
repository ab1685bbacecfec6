#!/usr/bin/env python3
"""Checks compound files with readers that share nothing with the program's writer.

    check_compound_files.py [--xls] FILE...

Each FILE must open in olefile with its strictest defect level, hold exactly one stream,
`Workbook` (equal to FILE.stream where that file exists), and every byte that is not the
stream's must be what the format defines: zero padding, free markers in the allocation tables,
zeroed unused directory entries whose three links say "no stream". With --xls each FILE must
also open in xlrd. Prints one line per fault and exits 1 when there is any.
"""
import os
import struct
import sys

import olefile

FREESECT, ENDOFCHAIN, FATSECT, DIFSECT = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFC
NOSTREAM = 0xFFFFFFFF


def chain(fat, start):
    sectors = []
    while start != ENDOFCHAIN:
        if start >= len(fat) or start in sectors:
            raise ValueError(f"broken chain at sector {start}")
        sectors.append(start)
        start = fat[start]
    return sectors


def faults_in(path, as_xls):
    faults = []
    with open(path, "rb") as f:
        raw = f.read()
    try:
        ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
    except Exception as e:  # olefile raises its own and IOError-like types
        return [f"olefile refuses it: {e}"]
    if ole.listdir(streams=True, storages=True) != [["Workbook"]]:
        faults.append(f"entries {ole.listdir(streams=True, storages=True)}, not just Workbook")
    stream = ole.openstream("Workbook").read()
    expected_path = path + ".stream"
    if os.path.exists(expected_path):
        with open(expected_path, "rb") as f:
            if f.read() != stream:
                faults.append("the Workbook stream differs from what was written")

    # The header, read here by offsets, not through olefile.
    sector_size = 1 << struct.unpack_from("<H", raw, 0x1E)[0]
    mini_size = 1 << struct.unpack_from("<H", raw, 0x20)[0]
    (fat_count, first_dir, _, cutoff, first_minifat, minifat_count, first_difat,
     difat_count) = struct.unpack_from("<IIIIIIII", raw, 0x2C)
    if raw[0x08:0x18] != bytes(16) or raw[0x22:0x2C] != bytes(10) or raw[0x34:0x38] != bytes(4):
        faults.append("header: reserved fields or class id not zero")
    header_difat = list(struct.unpack_from("<109I", raw, 0x4C))
    if sector_size != 512 or len(raw) % 512 != 0:
        return faults + [f"sector size {sector_size}, file size {len(raw)}"]
    sectors = len(raw) // 512 - 1

    def sector(n):
        return raw[512 * (n + 1):512 * (n + 2)]

    fat_sectors = header_difat[:min(fat_count, 109)]
    if any(s != FREESECT for s in header_difat[len(fat_sectors):]):
        faults.append("header: unused table slots are not free markers")
    difat_sectors = []
    next_difat = first_difat
    while len(difat_sectors) < difat_count:
        difat_sectors.append(next_difat)
        entries = struct.unpack_from("<128I", sector(next_difat))
        fat_sectors += [e for e in entries[:127] if e != FREESECT]
        next_difat = entries[127]
    fat_sectors = fat_sectors[:fat_count]
    fat = []
    for s in fat_sectors:
        fat += struct.unpack_from("<128I", sector(s))
    if any(fat[s] != FATSECT for s in fat_sectors) or any(fat[s] != DIFSECT for s in difat_sectors):
        faults.append("the tables' own sectors are not marked as such")
    if any(e != FREESECT for e in fat[sectors:]):
        faults.append("table entries past the file's end are not free")

    covered = {}  # sector -> bytes of it in use (the rest must be zero)
    for s in fat_sectors + difat_sectors:
        covered[s] = 512
    directory_sectors = chain(fat, first_dir)
    for s in directory_sectors:
        covered[s] = 512
    directory = b"".join(sector(s) for s in directory_sectors)
    root = directory[:128]
    for i in range(len(directory) // 128):
        entry = directory[128 * i:128 * (i + 1)]
        if entry[0x42] == 0:
            if entry[:0x44] + entry[0x50:] != bytes(0x44 + 0x30) or \
                    struct.unpack_from("<III", entry, 0x44) != (NOSTREAM,) * 3:
                faults.append(f"unused directory entry {i} holds bytes: {entry!r}")
    workbook = next(directory[128 * i:128 * (i + 1)] for i in range(len(directory) // 128)
                    if directory[128 * i:128 * i + 18] == "Workbook\0".encode("utf-16-le"))
    start, size = struct.unpack_from("<IQ", workbook, 0x74)
    root_start, root_size = struct.unpack_from("<IQ", root, 0x74)
    for entry in (root, workbook):
        if entry[0x50:0x74] != bytes(0x24):
            faults.append("a directory entry's class id, state or times are not zero")
        name_length = struct.unpack_from("<H", entry, 0x40)[0]
        if entry[name_length:0x40] != bytes(0x40 - name_length):
            faults.append("bytes after a directory entry's name")

    if size < cutoff:
        minifat_sectors = chain(fat, first_minifat) if minifat_count else []
        minifat = []
        for s in minifat_sectors:
            covered[s] = 512
            minifat += struct.unpack_from("<128I", sector(s))
        mini_stream_sectors = chain(fat, root_start) if root_size else []
        mini_stream = b"".join(sector(s) for s in mini_stream_sectors)
        used = chain(minifat, start) if size else []
        for s in mini_stream_sectors:
            covered[s] = 512
        if any(e != FREESECT for e in minifat[len(used):]):
            faults.append("unused mini table entries are not free")
        tail = mini_stream[mini_size * (used[-1] if used else 0) + (size % mini_size or mini_size):]
        if size and tail != bytes(len(tail)):
            faults.append("bytes after the stream in the mini stream")
    else:
        used = chain(fat, start)
        for s in used:
            covered[s] = 512
        covered[used[-1]] = size % 512 or 512
    for s in range(sectors):
        data = sector(s)
        if data[covered.get(s, 0):] != bytes(512 - covered.get(s, 0)):
            faults.append(f"sector {s}: bytes outside every stream and table")
        if s not in covered and fat[s] != FREESECT:
            faults.append(f"sector {s} is allocated but belongs to nothing")

    if as_xls:
        import xlrd
        try:
            xlrd.open_workbook(path, on_demand=False)
        except Exception as e:
            faults.append(f"xlrd refuses it: {e}")
    ole.close()
    return faults


def main(argv):
    as_xls = "--xls" in argv
    files = [a for a in argv if a != "--xls"]
    bad = 0
    for path in files:
        for fault in faults_in(path, as_xls):
            print(f"{path}: {fault}")
            bad += 1
    print(f"{len(files)} compound files checked, {bad} faults")
    return 1 if bad or not files else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
