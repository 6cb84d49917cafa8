"""The parts of a PE32 file that a release cares about: where its time stamps are, what it
imports, its GNU debuglink and its header checksum."""
import struct


class PeFile:
    def __init__(self, data):
        self.data = bytearray(data)
        d = self.data
        if d[:2] != b"MZ":
            raise ValueError("not a PE file")
        self.pe = struct.unpack_from("<I", d, 0x3C)[0]
        if d[self.pe:self.pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        sections, self.coff_stamp_offset = struct.unpack_from("<H", d, self.pe + 6)[0], self.pe + 8
        symbols, symbol_count = struct.unpack_from("<II", d, self.pe + 12)
        strings = symbols + 18 * symbol_count
        optional_size = struct.unpack_from("<H", d, self.pe + 20)[0]
        opt = self.pe + 24
        if struct.unpack_from("<H", d, opt)[0] != 0x10B:
            raise ValueError("not a 32-bit PE file")
        self.checksum_offset = opt + 64
        count = struct.unpack_from("<I", d, opt + 92)[0]
        self.dirs = [struct.unpack_from("<II", d, opt + 96 + 8 * i) for i in range(count)]
        self.sections = []
        for i in range(sections):
            o = opt + optional_size + 40 * i
            name = bytes(d[o:o + 8]).rstrip(b"\0").decode("latin-1")
            if name.startswith("/"):  # a long name, kept in the string table
                name = self.cstr(strings + int(name[1:]))
            vsize, va, rsize, raw = struct.unpack_from("<IIII", d, o + 8)
            self.sections.append((name, va, vsize, raw, rsize))

    def offset(self, rva):
        """File offset of an RVA, or None where the file holds no bytes for it."""
        for _, va, vsize, raw, rsize in self.sections:
            if va <= rva < va + max(vsize, rsize):
                return raw + rva - va if rsize and rva - va < rsize else None
        return None

    def u32(self, off):
        return struct.unpack_from("<I", self.data, off)[0]

    def cstr(self, off):
        return bytes(self.data[off:self.data.index(0, off)]).decode("latin-1")

    def directory(self, index):
        if index >= len(self.dirs) or not self.dirs[index][0]:
            return None, 0
        return self.offset(self.dirs[index][0]), self.dirs[index][1]

    def stamp_offsets(self):
        """(place, file offset) of every time stamp: the COFF header, the export directory,
        every node of the resource tree, the debug directory entries and the load config."""
        out = [("COFF header", self.coff_stamp_offset)]
        exports, _ = self.directory(0)
        if exports is not None:
            out.append(("export directory", exports + 4))
        resources, _ = self.directory(2)
        if resources is not None:
            pending = [resources]
            while pending:
                node = pending.pop()
                out.append(("resource directory", node + 4))
                named, ids = struct.unpack_from("<HH", self.data, node + 12)
                for i in range(named + ids):
                    target = self.u32(node + 16 + 8 * i + 4)
                    if target & 0x80000000:
                        pending.append(resources + (target & 0x7FFFFFFF))
        debug, size = self.directory(6)
        if debug is not None:
            out += [("debug directory", debug + 28 * i + 4) for i in range(size // 28)]
        config, _ = self.directory(10)
        if config is not None:
            out.append(("load config", config + 4))
        return out

    def imports(self):
        """(DLL name, time stamp) per import descriptor; the stamp is 0 unless bound."""
        out = []
        table, _ = self.directory(1)
        while table is not None and self.u32(table + 12):
            out.append((self.cstr(self.offset(self.u32(table + 12))), self.u32(table + 4)))
            table += 20
        return out

    def debuglink(self):
        """(file name, CRC32) of the .gnu_debuglink section, or None."""
        for name, _, _, raw, rsize in self.sections:
            if name == ".gnu_debuglink":
                body = bytes(self.data[raw:raw + rsize])
                end = body.index(0)
                crc_at = (end + 4) & ~3
                return body[:end].decode("latin-1"), struct.unpack_from("<I", body, crc_at)[0]
        return None

    def checksum(self):
        """The header checksum as the Windows loader computes it."""
        d = bytes(self.data[:self.checksum_offset]) + b"\0\0\0\0" + bytes(self.data[self.checksum_offset + 4:])
        if len(d) % 2:
            d += b"\0"
        total = sum(struct.unpack("<%dH" % (len(d) // 2), d))
        while total >> 16:
            total = (total & 0xFFFF) + (total >> 16)
        return total + len(self.data)

    def set_stamps(self, stamp):
        for _, off in self.stamp_offsets():
            struct.pack_into("<I", self.data, off, stamp)
        struct.pack_into("<I", self.data, self.checksum_offset, self.checksum())
