// Small 32-bit PE DLL files made byte by byte, for the PE reader's tests and its fuzz seeds:
// the headers, .text, .rdata holding the export directory, .data holding the mod descriptor,
// and, when asked, a COFF symbol table with its string table and a debug link. The builder
// returns the file offset of every field a test changes, so that a test sets one field and
// expects what the format says of it.
#pragma once
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace pe_builder {

inline constexpr uint32_t kImageBase = 0x10000000;
inline constexpr uint32_t kTextRva = 0x1000, kRdataRva = 0x2000, kDataRva = 0x3000, kLinkRva = 0x4000;
inline constexpr uint32_t kImageSize = 0x5000;
inline constexpr uint32_t kFileAlign = 0x200, kHeadersSize = 0x400;

struct Export {
    std::string name;
    uint32_t rva;
};
struct Symbol {
    std::string name;
    int16_t section;   // 1-based: 1 .text, 2 .rdata, 3 .data
    uint32_t value;
    uint8_t storage = 2;   // external
};
struct PeShape {
    std::vector<Export> exports = {{"Init", kTextRva}, {"OnFrame", kTextRva + 0x10}, {"SA2ModInfo", kDataRva}};
    std::vector<Symbol> symbols;
    std::optional<std::string> debugLink;   // the debug file's name
    uint32_t debugCrc = 0;
};

struct Built {
    std::vector<uint8_t> bytes;
    // File offsets.
    uint32_t lfanew = 0x40, fileHeader = 0, optionalHeader = 0, sectionTable = 0;
    uint32_t sectionCount = 0;
    uint32_t exportDirectory = 0, functions = 0, names = 0, ordinals = 0;
    std::vector<uint32_t> nameText;   // each export's name
    uint32_t symbolTable = 0, stringTable = 0, debugLinkData = 0;
    uint32_t SectionHeader(uint32_t index) const { return sectionTable + 40 * index; }
};

inline void Put16(std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t Get32(const std::vector<uint8_t>& b, uint32_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
inline uint32_t RoundUp(uint32_t v, uint32_t to) { return (v + to - 1) / to * to; }

inline Built Build(const PeShape& shape) {
    Built out;
    std::vector<uint8_t>& b = out.bytes;

    // .rdata: the export directory (40 bytes), functions, names, ordinals, the DLL's name, the names.
    const uint32_t n = static_cast<uint32_t>(shape.exports.size());
    std::vector<uint8_t> rdata(40 + 10 * n);
    auto text = [&](const std::string& s) {
        const uint32_t at = static_cast<uint32_t>(rdata.size());
        rdata.insert(rdata.end(), s.begin(), s.end());
        rdata.push_back(0);
        return at;
    };
    const uint32_t dllName = text("test.dll");
    std::vector<uint32_t> nameAt;
    for (const Export& e : shape.exports) nameAt.push_back(text(e.name));
    Put32(rdata, 12, kRdataRva + dllName);
    Put32(rdata, 16, 1);                     // ordinal base
    Put32(rdata, 20, n);                     // functions
    Put32(rdata, 24, n);                     // names
    Put32(rdata, 28, kRdataRva + 40);        // functions array
    Put32(rdata, 32, kRdataRva + 40 + 4 * n);   // names array
    Put32(rdata, 36, kRdataRva + 40 + 8 * n);   // ordinals array
    for (uint32_t i = 0; i < n; ++i) {
        Put32(rdata, 40 + 4 * i, shape.exports[i].rva);
        Put32(rdata, 40 + 4 * n + 4 * i, kRdataRva + nameAt[i]);
        Put16(rdata, 40 + 8 * n + 2 * i, i);
    }
    if (rdata.size() > kDataRva - kRdataRva) rdata.resize(kDataRva - kRdataRva);   // the builder's limit

    std::vector<uint8_t> data(0x200, 0);
    data[0] = 1;   // the descriptor's version
    std::vector<uint8_t> code(0x200, 0xC3);

    std::vector<uint8_t> link;
    if (shape.debugLink) {
        link.assign(shape.debugLink->begin(), shape.debugLink->end());
        link.resize(RoundUp(static_cast<uint32_t>(link.size()) + 1, 4), 0);
        const uint32_t crcAt = static_cast<uint32_t>(link.size());
        link.resize(link.size() + 4);
        Put32(link, crcAt, shape.debugCrc);
    }

    struct Section {
        const char* name;
        uint32_t rva;
        const std::vector<uint8_t>* bytes;
        uint32_t characteristics;
    };
    std::vector<Section> sections = {{".text", kTextRva, &code, 0x60000020},
                                     {".rdata", kRdataRva, &rdata, 0x40000040},
                                     {".data", kDataRva, &data, 0xC0000040}};
    if (shape.debugLink) sections.push_back({"/4", kLinkRva, &link, 0x42000040});
    out.sectionCount = static_cast<uint32_t>(sections.size());

    b.assign(kHeadersSize, 0);
    b[0] = 'M', b[1] = 'Z';
    Put32(b, 0x3C, out.lfanew);
    Put32(b, out.lfanew, 0x00004550);
    out.fileHeader = out.lfanew + 4;
    Put16(b, out.fileHeader, 0x14C);
    Put16(b, out.fileHeader + 2, out.sectionCount);
    Put16(b, out.fileHeader + 16, 224);
    Put16(b, out.fileHeader + 18, 0x2102);   // DLL, 32-bit, executable
    out.optionalHeader = out.fileHeader + 20;
    const uint32_t o = out.optionalHeader;
    Put16(b, o, 0x10B);
    Put32(b, o + 28, kImageBase);
    Put32(b, o + 32, 0x1000);
    Put32(b, o + 36, kFileAlign);
    Put32(b, o + 56, kImageSize);
    Put32(b, o + 60, kHeadersSize);
    Put32(b, o + 92, 16);
    Put32(b, o + 96, kRdataRva);    // the export directory
    Put32(b, o + 100, static_cast<uint32_t>(rdata.size()));
    out.sectionTable = o + 224;

    for (uint32_t i = 0; i < sections.size(); ++i) {
        const Section& s = sections[i];
        const uint32_t h = out.SectionHeader(i);
        std::memcpy(&b[h], s.name, std::strlen(s.name));
        const uint32_t raw = RoundUp(static_cast<uint32_t>(s.bytes->size()), kFileAlign);
        const uint32_t at = static_cast<uint32_t>(b.size());
        Put32(b, h + 8, static_cast<uint32_t>(s.bytes->size()));
        Put32(b, h + 12, s.rva);
        Put32(b, h + 16, raw);
        Put32(b, h + 20, at);
        Put32(b, h + 36, s.characteristics);
        b.insert(b.end(), s.bytes->begin(), s.bytes->end());
        b.resize(at + raw, 0);
        if (s.rva == kRdataRva) {
            out.exportDirectory = at;
            out.functions = at + 40;
            out.names = at + 40 + 4 * n;
            out.ordinals = at + 40 + 8 * n;
            for (uint32_t t : nameAt) out.nameText.push_back(at + t);
        }
        if (s.rva == kLinkRva) out.debugLinkData = at;
    }

    // The symbol table and its string table: long section names need it even without symbols.
    if (!shape.symbols.empty() || shape.debugLink) {
        out.symbolTable = static_cast<uint32_t>(b.size());
        Put32(b, out.fileHeader + 8, out.symbolTable);
        Put32(b, out.fileHeader + 12, static_cast<uint32_t>(shape.symbols.size()));
        std::vector<uint8_t> strings(4, 0);
        auto longName = [&](const std::string& s) {
            const uint32_t at = static_cast<uint32_t>(strings.size());
            strings.insert(strings.end(), s.begin(), s.end());
            strings.push_back(0);
            return at;
        };
        if (shape.debugLink) longName(".gnu_debuglink");   // at 4, the "/4" above
        for (const Symbol& s : shape.symbols) {
            std::vector<uint8_t> record(18, 0);
            if (s.name.size() <= 8) std::memcpy(record.data(), s.name.data(), s.name.size());
            else Put32(record, 4, longName(s.name));
            Put32(record, 8, s.value);
            Put16(record, 12, static_cast<uint16_t>(s.section));
            record[16] = s.storage;
            b.insert(b.end(), record.begin(), record.end());
        }
        Put32(strings, 0, static_cast<uint32_t>(strings.size()));
        out.stringTable = static_cast<uint32_t>(b.size());
        b.insert(b.end(), strings.begin(), strings.end());
    }
    return out;
}

}  // namespace pe_builder
