#!/usr/bin/env python3
"""Sets one field a loader follows in a copy of a 32-bit PE DLL, read with its own small
parse of the format (not the simulated host's), for the main job's bad-input tests.
  pe_field.py DLL FIELD VALUE     FIELD: export-name | export-names | export-rva:NAME
VALUE is a number (0x... allowed), or 'image-end-8': the image's size less 8.
  pe_field.py DLL export-rename:NAME NEW    NEW: a name of NAME's length (a modder's typo)"""
import struct
import sys


def main():
    path, field, value = sys.argv[1:4]
    data = bytearray(open(path, 'rb').read(1 << 20))   # the headers and sections of a small DLL
    nt = struct.unpack_from('<I', data, 0x3C)[0]
    sections, opt_size = struct.unpack_from('<H', data, nt + 6)[0], struct.unpack_from('<H', data, nt + 20)[0]
    opt = nt + 24
    image_size = struct.unpack_from('<I', data, opt + 56)[0]
    export_rva = struct.unpack_from('<I', data, opt + 96)[0]
    table = opt + opt_size

    def file_offset(rva):
        for i in range(sections):
            vsize, va, raw_size, raw = struct.unpack_from('<IIII', data, table + 40 * i + 8)
            if va <= rva < va + max(vsize, raw_size):
                return raw + rva - va
        sys.exit('rva 0x%X is in no section' % rva)

    directory = file_offset(export_rva)

    def export_name_at(wanted):
        count, names = struct.unpack_from('<I', data, directory + 24)[0], struct.unpack_from('<I', data, directory + 32)[0]
        for i in range(count):
            name_at = file_offset(struct.unpack_from('<I', data, file_offset(names) + 4 * i)[0])
            if bytes(data[name_at:data.index(b'\0', name_at)]) == wanted:
                return i, name_at
        sys.exit('no export ' + wanted.decode())

    if field.startswith('export-rename:'):
        wanted, new = field.split(':', 1)[1].encode(), value.encode()
        if len(new) != len(wanted):
            sys.exit('the new name must be as long as the old one')
        with open(path, 'r+b') as f:
            f.seek(export_name_at(wanted)[1])
            f.write(new)
        return
    number = image_size - 8 if value == 'image-end-8' else int(value, 0)
    if field == 'export-name':
        at = directory + 12
    elif field == 'export-names':
        at = directory + 32
    elif field.startswith('export-rva:'):
        i = export_name_at(field.split(':', 1)[1].encode())[0]
        functions, ordinals = struct.unpack_from('<I', data, directory + 28)[0], struct.unpack_from('<I', data, directory + 36)[0]
        ordinal = struct.unpack_from('<H', data, file_offset(ordinals) + 2 * i)[0]
        at = file_offset(functions) + 4 * ordinal
    else:
        sys.exit('unknown field ' + field)
    with open(path, 'r+b') as f:
        f.seek(at)
        f.write(struct.pack('<I', number & 0xFFFFFFFF))


main()
