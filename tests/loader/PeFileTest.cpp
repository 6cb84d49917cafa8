// The PE reader on small files made by tests/loader/PeBuilder.h: what a well-formed file
// reads as, each field set to a value outside the file or image (the error names it), and
// each bound at its last valid value and one past it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "hostsim/loader/PeFile.h"
#include "tests/loader/PeBuilder.h"
#include "tests/loader/TestFolder.h"

namespace {

using namespace hostsim;
using namespace pe_builder;
namespace fs = std::filesystem;

// Turns byte arrays made in memory into layouts, exports and symbols and compares them with
// numbers worked out from the builder's constants. Most rejection tests go through a table:
// ExpectCases builds a new file for each case, lets the case change it at offsets kept in Built,
// then calls Exports, which reads the layout first and the export tables only if that succeeded.
// An error from either stage can therefore satisfy a case. The debug file tests instead write a
// DLL and its debug file into a folder of their own, where the checksum stored in the DLL has to
// be computed from the debug file's final bytes.
Result<PeLayout> Layout(const Built& b) { return ReadPeLayout(MemorySource(b.bytes.data(), b.bytes.size())); }

Result<PeExports> Exports(const Built& b) {
    const MemorySource file(b.bytes.data(), b.bytes.size());
    const Result<PeLayout> layout = ReadPeLayout(file);
    // The prefix tells a failed layout from a failed export read. The cases still match, because
    // they look for their text anywhere in the error.
    if (!layout) return Error{"layout: " + layout.error()};
    return ReadPeExports(file, *layout);
}

// CRC-32 bit by bit, straight from its definition (reflected, polynomial 0xEDB88320).
uint32_t PlainCrc32(const std::vector<uint8_t>& bytes) {
    // Starting from all ones and inverting at the end makes an empty input give 0. The debug file
    // tests take their checksums from here and not from Crc32, so an error in Crc32 can't cancel
    // itself out.
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        // The lowest bit goes first, and the polynomial is applied only when the bit shifted out
        // is 1. With 0xFFFFFFFF one step gives 0x7FFFFFFF ^ 0xEDB88320 = 0x92477CDF.
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

TEST(PeFile, AWellFormedFileReadsAsBuilt) {
    const Built b = Build({});
    const Result<PeLayout> l = Layout(b);
    ASSERT_TRUE(l) << l.error();
    EXPECT_EQ(l->imageBase, kImageBase);
    EXPECT_EQ(l->imageSize, kImageSize);
    // Three sections, because the builder adds the fourth only for a debug link. This has to be an
    // ASSERT, since the next lines index the vector.
    ASSERT_EQ(l->sections.size(), 3u);
    EXPECT_EQ(l->sections[0].name, ".text");
    EXPECT_EQ(l->sections[1].name, ".rdata");
    EXPECT_EQ(l->sections[2].rva, kDataRva);
    EXPECT_FALSE(l->debugLink);
    const Result<PeExports> e = Exports(b);
    ASSERT_TRUE(e) << e.error();
    EXPECT_EQ(e->dllName, "test.dll");
    ASSERT_EQ(e->named.size(), 3u);
    EXPECT_EQ(e->named[2].name, "SA2ModInfo");
    EXPECT_EQ(e->named[2].rva, kDataRva);
    // The address 0x3000 lies outside the export directory's range, 0x2000 up to 0x2067, so it is
    // a plain address and not a forwarder.
    EXPECT_FALSE(e->named[2].forwarded);
    // Read-only data comes with its bytes as the file holds them: .rdata starts with the
    // export directory, whose name field is the rva of "test.dll".
    const std::vector<PeSection> sections = ReadPeSections(MemorySource(b.bytes.data(), b.bytes.size()), *l);
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_TRUE(sections[0].readOnlyData.empty()) << "code is not read-only data";
    // The next line reads the four bytes at 12 to 15, so at least 16 must be there.
    ASSERT_GE(sections[1].readOnlyData.size(), 16u);
    // Both sides should hold 0x2046: the 40-byte directory and three exports of 10 bytes each put
    // "test.dll" 70 bytes into .rdata.
    EXPECT_EQ(Get32(sections[1].readOnlyData, 12), Get32(b.bytes, b.exportDirectory + 12));
    EXPECT_TRUE(sections[2].readOnlyData.empty()) << "writable data is not read-only";
}

// A field set to a value: the layout or the exports fail with the field named, or read.
struct FieldCase {
    // Printed through SCOPED_TRACE, so that a failure inside the loop says which case it belongs
    // to.
    const char* what;
    PeShape shape;
    // Changes the bytes after building. The offsets in Built keep their values from the build,
    // even when the case moves a header or shortens the file.
    std::function<void(Built&)> set;
    const char* error;   // "" when the file must still read (the last valid value)
};

// Builds anew for each case, so a change can't leak into the next one. An empty error means the
// file must still read; otherwise reading must fail and the error must contain the text. A file
// that reads when it should fail ends the loop at ASSERT_FALSE, because there is no error to look
// at, and the cases after it don't run.
void ExpectCases(const std::vector<FieldCase>& cases) {
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.what);
        Built b = Build(c.shape);
        c.set(b);
        const Result<PeExports> e = Exports(b);
        if (*c.error == '\0') {
            EXPECT_TRUE(e) << e.error();
        } else {
            ASSERT_FALSE(e);
            EXPECT_NE(e.error().find(c.error), std::string::npos) << e.error();
        }
    }
}

// A debug link brings a fourth section whose name "/4" points into the string table, so the file
// also gets a symbol table with 0 symbols. With "x.dbg" the link section starts at 0xA00 in the
// file, and the symbol table and the string table both start at 0xC00.
PeShape WithLink(const char* name = "x.dbg") {
    PeShape s;
    s.debugLink = name;
    return s;
}

// The default file is 0xA00 bytes long, with its PE header at 0x40 and its optional header at
// 0x58. The PE header takes 24 bytes, 4 of signature and 20 of file header, hence the offsets 23
// and 24 before the end. The optional header has 96 fixed bytes and 8 for each data directory: 96
// + 16 * 8 = 224 fits exactly, and a 17th directory would need 232.
TEST(PeFile, HeaderFieldsOutsideTheFileAreNamed) {
    ExpectCases({
        {"no MZ", {}, [](Built& b) { b.bytes[0] = 'X'; }, "no DOS header"},
        {"a file shorter than the DOS header", {}, [](Built& b) { b.bytes.resize(63); }, "no DOS header"},
        {"PE header offset past the end", {}, [](Built& b) { Put32(b.bytes, 0x3C, 0xFFFFFFF0); },
         "the PE header's offset (0xFFFFFFF0) lies outside the file"},
        {"PE header ending one byte past the file", {},
         [](Built& b) { Put32(b.bytes, 0x3C, static_cast<uint32_t>(b.bytes.size()) - 23); }, "the PE header's offset"},
        {"PE header ending at the file's last byte: the offset holds, the optional header does not", {},
         [](Built& b) {
             // 0xA00 - 24 = 0x9E8, so the header copied there ends at 0xA00, just where its
             // optional header would have to begin.
             const uint32_t at = static_cast<uint32_t>(b.bytes.size()) - 24;
             // The copy brings the signature, machine and DLL flag along. Without it the read
             // could fail on one of those and not reach the optional header's bound.
             std::memcpy(&b.bytes[at], &b.bytes[b.lfanew], 24);
             Put32(b.bytes, 0x3C, at);
         },
         "the optional header (224 bytes at 0xA00) lies outside the file"},
        {"no PE signature", {}, [](Built& b) { b.bytes[b.lfanew] = 'X'; }, "no PE signature"},
        {"64-bit machine", {}, [](Built& b) { Put16(b.bytes, b.fileHeader, 0x8664); }, "not a 32-bit x86 PE file"},
        {"not a DLL", {}, [](Built& b) { Put16(b.bytes, b.fileHeader + 18, 0x0102); }, "not a DLL"},
        {"optional header one byte short of its fixed part", {}, [](Built& b) { Put16(b.bytes, b.fileHeader + 16, 95); },
         "the optional header (95 bytes) is too short"},
        {"optional header past the file", {}, [](Built& b) { Put16(b.bytes, b.fileHeader + 16, 0xFFFF); },
         "the optional header (65535 bytes at 0x58) lies outside the file"},
        {"data directories: 16 fill the 224-byte optional header", {}, [](Built&) {}, ""},
        {"data directories: 17 run one past it", {}, [](Built& b) { Put32(b.bytes, b.optionalHeader + 92, 17); },
         "the data directories (17) run past the optional header"},
        {"data directories: the largest count", {}, [](Built& b) { Put32(b.bytes, b.optionalHeader + 92, 0xFFFFFFFF); },
         "the data directories (4294967295)"},
        {"no data directories: no exports", {}, [](Built& b) { Put32(b.bytes, b.optionalHeader + 92, 0); }, ""},
        // The table at 0x138 in a 0xA00-byte file whose sections' bytes are zeros: 56 headers fit,
        // those past the third empty sections at rva 0.
        {"section count filling the file", {},
         [](Built& b) {
             // The section table grows past 0x400 into the sections' bytes, which would otherwise
             // be read as headers with wild values. The fill also clears the export directory,
             // leaving its counts at 0.
             std::fill(b.bytes.begin() + kHeadersSize, b.bytes.end(), 0);
             // (2560 - 312) / 40 gives 56, and 312 + 56 * 40 = 2552 still fits in 2560 bytes. A
             // 57th header would end at 2592.
             Put16(b.bytes, b.fileHeader + 2, (0xA00 - 0x138) / 40);
         },
         ""},
        {"section count one past it", {}, [](Built& b) { Put16(b.bytes, b.fileHeader + 2, (0xA00 - 0x138) / 40 + 1); },
         "the section table (57 sections at 0x138) runs past the end of the file"},
        {"section count at its largest", {}, [](Built& b) { Put16(b.bytes, b.fileHeader + 2, 0xFFFF); },
         "the section table (65535 sections at 0x138) runs past the end of the file"},
    });
}

// SectionHeader counts from 0 while the errors count from 1, so SectionHeader(2) is "section 3
// (.data)". In a header, +8 is the size in memory, +12 the rva, +16 the raw size and +20 the raw
// offset. .data is 0x200 bytes long, so at rva 0x4E00 it ends exactly at the image's 0x5000. The
// name "/99999\0" with the literal's own NUL makes up the full 8 bytes of the name field.
TEST(PeFile, SectionFieldsOutsideTheFileOrImageAreNamed) {
    ExpectCases({
        {"raw data far past the file", {}, [](Built& b) { Put32(b.bytes, b.SectionHeader(0) + 20, 0xFFFFFF00); },
         "section 1 (.text)'s raw data (0x200 bytes at 0xFFFFFF00) lies outside the file"},
        {"the last section's raw data ends at the file's last byte", {},
         [](Built& b) {
             // Checks what the case rests on and changes nothing: 0x800 + 0x200 = 0xA00, the
             // file's size. A failed ASSERT leaves only this lambda.
             ASSERT_EQ(Get32(b.bytes, b.SectionHeader(2) + 20) + Get32(b.bytes, b.SectionHeader(2) + 16), b.bytes.size());
         },
         ""},
        {"the last section's raw data one byte longer", {},
         [](Built& b) { Put32(b.bytes, b.SectionHeader(2) + 16, 0x201); }, "section 3 (.data)'s raw data (0x201 bytes"},
        {"a section ending at the image's end", {},
         [](Built& b) { Put32(b.bytes, b.SectionHeader(2) + 12, kImageSize - 0x200); }, ""},
        {"a section ending one byte past the image", {},
         [](Built& b) { Put32(b.bytes, b.SectionHeader(2) + 12, kImageSize - 0x1FF); },
         "section 3 (.data) at rva 0x4E01 lies outside the image (0x5000 bytes)"},
        {"a section whose rva wraps", {}, [](Built& b) { Put32(b.bytes, b.SectionHeader(2) + 12, 0xFFFFFF00); },
         "section 3 (.data) at rva 0xFFFFFF00 lies outside the image"},
        {"a long name past the string table", WithLink(),
         [](Built& b) { std::memcpy(&b.bytes[b.SectionHeader(3)], "/99999\0", 8); },
         "section 4's long name (/99999) lies outside the string table"},
        {"a long name without a symbol table", WithLink(), [](Built& b) { Put32(b.bytes, b.fileHeader + 8, 0); },
         "section 4's long name (/4) lies outside the string table"},
    });
}

// Symbol records are 18 bytes, so the largest count must not be multiplied in 32 bits: the product
// would wrap to 0xFFFFFFEE, and adding the table's offset 0xC00 would give 0xBEE, inside the file.
// The string table's size includes its own 4-byte field, which is why 3 is too small. The link
// section is 12 bytes in memory though padded to 0x200 in the file: filling those 12 leaves no NUL
// within its bounds, and a size of 11 cuts off the checksum's last byte.
TEST(PeFile, SymbolAndDebugLinkFieldsAreNamed) {
    ExpectCases({
        {"symbol table far past the file", WithLink(), [](Built& b) { Put32(b.bytes, b.fileHeader + 8, 0xFFFFFFF0); },
         "the symbol table (0 symbols at 0xFFFFFFF0) and its string table run past the end of the file"},
        {"symbol count at its largest", WithLink(), [](Built& b) { Put32(b.bytes, b.fileHeader + 12, 0xFFFFFFFF); },
         "the symbol table (4294967295 symbols"},
        {"string table ending at the file's last byte", WithLink(), [](Built&) {}, ""},
        {"string table one byte longer than the file", WithLink(),
         [](Built& b) { Put32(b.bytes, b.stringTable, static_cast<uint32_t>(b.bytes.size() - b.stringTable) + 1); },
         "the string table"},
        {"string table shorter than its size field", WithLink(), [](Built& b) { Put32(b.bytes, b.stringTable, 3); },
         "the string table (0x3 bytes"},
        {"debug link name not terminated", WithLink("x.dbg"),
         [](Built& b) { std::memset(&b.bytes[b.debugLinkData], 'a', 12); }, "the debug link's file name is not terminated"},
        // "x.dbg", NUL, padding to 8, then the checksum at 8..12.
        {"debug link checksum ending at its section's end", WithLink("x.dbg"),
         [](Built& b) { Put32(b.bytes, b.SectionHeader(3) + 8, 12); }, ""},
        {"debug link checksum one byte past it", WithLink("x.dbg"),
         [](Built& b) { Put32(b.bytes, b.SectionHeader(3) + 8, 11); }, "the debug link's checksum lies outside its section"},
    });
}

// Names take 4 bytes each, so 5120 of them are exactly the image's 0x5000 bytes and fail only for
// lying outside a section, while 5121 are too large wherever they start. An array at 0xFFFFFFFC
// with 3 names would end at 8 if the sum wrapped. Shrinking .rdata's memory size from 103 to 102
// drops the NUL of "SA2ModInfo", although the file still holds it. Stored ordinals count from 0,
// so 2 is the last of 3 functions. An exported address is held to the image and not to a section:
// 0x4FFF is accepted.
TEST(PeFile, ExportFieldsOutsideTheImageAreNamed) {
    // Three exports: the functions array at 0x2028 after the 40-byte directory, names at 0x2034.
    ExpectCases({
        {"export directory far outside", {}, [](Built& b) { Put32(b.bytes, b.optionalHeader + 96, 0x7FFFFFF0); },
         "the export directory (rva 0x7FFFFFF0) lies outside the image's sections"},
        {"export directory in no section", {}, [](Built& b) { Put32(b.bytes, b.optionalHeader + 96, 0x10); },
         "the export directory (rva 0x10)"},
        {"DLL name outside", {}, [](Built& b) { Put32(b.bytes, b.exportDirectory + 12, 0xFFFFFFFF); },
         "the export directory's DLL name (rva 0xFFFFFFFF) is not a NUL-terminated text"},
        {"names array far outside, wrapping with its length", {},
         [](Built& b) { Put32(b.bytes, b.exportDirectory + 32, 0xFFFFFFFC); },
         "the export names array (rva 0xFFFFFFFC, 3 names) lies outside the image's sections"},
        {"name count at its largest", {}, [](Built& b) { Put32(b.bytes, b.exportDirectory + 24, 0xFFFFFFFF); },
         "the export names array (rva 0x2034, 4294967295 names) is larger than the image"},
        {"name count filling the image", {}, [](Built& b) { Put32(b.bytes, b.exportDirectory + 24, kImageSize / 4); },
         "(rva 0x2034, 5120 names) lies outside the image's sections"},
        {"name count one past filling it", {}, [](Built& b) { Put32(b.bytes, b.exportDirectory + 24, kImageSize / 4 + 1); },
         "(rva 0x2034, 5121 names) is larger than the image"},
        {"ordinals array outside", {}, [](Built& b) { Put32(b.bytes, b.exportDirectory + 36, 0x4FFF); },
         "the export ordinals array (rva 0x4FFF, 3 names) lies outside the image's sections"},
        {"function count at its largest", {}, [](Built& b) { Put32(b.bytes, b.exportDirectory + 20, 0xFFFFFFFF); },
         "the export address table (rva 0x2028, 4294967295 functions) is larger than the image"},
        {"functions array outside", {}, [](Built& b) { Put32(b.bytes, b.exportDirectory + 28, 0xFFFFFFF8); },
         "the export address table (rva 0xFFFFFFF8, 3 functions) lies outside the image's sections"},
        {"a name outside", {}, [](Built& b) { Put32(b.bytes, b.names + 4, 0x00FFFFFF); },
         "export name 1 (rva 0xFFFFFF) is not a NUL-terminated text inside one of the image's sections"},
        {"the last name running to its section's loaded end unterminated", {},
         [](Built& b) { Put32(b.bytes, b.SectionHeader(1) + 8, Get32(b.bytes, b.SectionHeader(1) + 8) - 1); },
         "export name 2"},
        {"an ordinal at the last function", {}, [](Built& b) { Put16(b.bytes, b.ordinals + 4, 2); }, ""},
        {"an ordinal one past the last function", {}, [](Built& b) { Put16(b.bytes, b.ordinals + 4, 3); },
         "the ordinal of export SA2ModInfo (3) is past the 3 functions of the export address table"},
        {"an address at the image's last byte", {}, [](Built& b) { Put32(b.bytes, b.functions + 8, kImageSize - 1); }, ""},
        {"an address at the image's end", {}, [](Built& b) { Put32(b.bytes, b.functions + 8, kImageSize); },
         "the address of export SA2ModInfo (rva 0x5000) lies outside the image (0x5000 bytes)"},
    });
}

TEST(PeFile, TheExportDirectoryMayEndAtItsSectionsLoadedEnd) {
    Built b = Build({});
    // 0x2000 + 103 = 0x2067, the end by the size in memory and not by the padded size in the file.
    const uint32_t loadedEnd = kRdataRva + Get32(b.bytes, b.SectionHeader(1) + 8);
    // Its 40 bytes then hold whatever the section ends with: some later field is wrong, not it.
    Put32(b.bytes, b.optionalHeader + 96, loadedEnd - 40);
    // The directory now covers 0x203F up to 0x2067. Its DLL name field falls on the text "dll" and
    // its NUL, which read as the rva 0x6C6C64, outside the image.
    const Result<PeExports> atEnd = Exports(b);
    // The "(rva" is part of the search so that an error about "the export directory's DLL name"
    // doesn't count as one about the directory itself.
    EXPECT_EQ(atEnd.error().find("the export directory (rva"), std::string::npos) << atEnd.error();
    // One byte further on, the 40 bytes would end at 0x2068, past the section.
    Put32(b.bytes, b.optionalHeader + 96, loadedEnd - 39);
    const Result<PeExports> past = Exports(b);
    EXPECT_NE(past.error().find("the export directory (rva"), std::string::npos) << past.error();
}

// In the PE format an export address that falls within the export directory's own range points to
// a forwarder's text and not to code. 0x2008 is within 0x2000 up to 0x2067, while the second
// export stays at 0x1010, outside it.
TEST(PeFile, AnAddressInsideTheExportDirectoryIsAForwarder) {
    Built b = Build({});
    Put32(b.bytes, b.functions, kRdataRva + 8);
    const Result<PeExports> e = Exports(b);
    ASSERT_TRUE(e) << e.error();
    EXPECT_TRUE(e->named[0].forwarded);
    EXPECT_FALSE(e->named[1].forwarded);
}

TEST(PeFile, InSectionHoldsAtTheSectionsLastBytes) {
    const Built b = Build({});
    const Result<PeLayout> l = Layout(b);
    ASSERT_TRUE(l) << l.error();
    // .data: 0x200 bytes at 0x3000.
    EXPECT_TRUE(InSection(*l, kDataRva, 40));
    // 0x31D8 + 40 = 0x3200, exactly the section's end; the next line starts one byte later and
    // ends at 0x3201.
    EXPECT_TRUE(InSection(*l, kDataRva + 0x200 - 40, 40));
    EXPECT_FALSE(InSection(*l, kDataRva + 0x200 - 39, 40));
    // 0x2FFF is in the gap between .rdata, which ends at 0x2067, and .data.
    EXPECT_FALSE(InSection(*l, kDataRva - 1, 1));
    // In 32 bits the end would wrap to 0x27, so a check of start + size alone could be misled.
    EXPECT_FALSE(InSection(*l, 0xFFFFFFFF, 40));
    EXPECT_FALSE(InSection(*l, kImageSize - 8, 40)) << "inside the image but in no section";
}

TEST(PeFile, SymbolsAreReadAsTheTableHoldsThem) {
    PeShape s;
    // Four of the eight should be left out: section 0, section 4 of a file with three, the label,
    // and the section's own symbol. "_Static" has the same storage class 3 as ".text" and is kept,
    // so the class alone doesn't decide.
    s.symbols = {{"_Eight_8", 1, 0x20},                 // eight characters, no NUL
                 {"_AVeryLongSymbolName", 3, 0x10},      // in the string table
                 {"_Undefined", 0, 0x30},                // no section: not defined here
                 {"_LastSect", 3, 0x14},                 // the last section
                 {"_PastLast", 4, 0x18},                 // a section that does not exist
                 {"_Static", 2, 0x8, 3},
                 {"_Label", 1, 0x40, 6},                 // storage class: a label, not a symbol
                 {".text", 1, 0, 3}};                    // a section's own symbol: hidden
    const Built b = Build(s);
    const MemorySource file(b.bytes.data(), b.bytes.size());
    const Result<PeLayout> l = ReadPeLayout(file);
    ASSERT_TRUE(l) << l.error();
    const std::vector<PeSymbol> symbols = ReadCoffSymbols(file, *l);
    std::vector<std::pair<std::string, uint32_t>> got;
    for (const PeSymbol& p : symbols) got.push_back({p.name, p.rva});
    // Each rva is the section's rva plus the symbol's value, and the list is in order of rva:
    // "_Static" at 0x2008 comes before the long name at 0x3010, though the table holds them the
    // other way round.
    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {"_Eight_8", kTextRva + 0x20}, {"_Static", kRdataRva + 0x8}, {"_AVeryLongSymbolName", kDataRva + 0x10},
        {"_LastSect", kDataRva + 0x14}};
    EXPECT_EQ(got, expected);
}

TEST(PeFile, Crc32IsTheStandardOne) {
    const std::string check = "123456789";
    // 0xCBF43926 is the published check value of CRC-32 for these nine digits, so this test
    // doesn't lean on PlainCrc32.
    EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
    EXPECT_EQ(Crc32(nullptr, 0), 0u);
}

// Files on disk: a stripped file whose debug link names a debug file beside it.
class DebugFile : public testing::Test {
protected:
    void SetUp() override {
        // The folder is named after the running test and emptied first, so files left by an
        // interrupted run can't be found as debug files.
        dir = loader_tests::FreshTestFolder("pe_debug_");
    }
    // Runs after a failed ASSERT too, so the folder goes away either way.
    void TearDown() override { fs::remove_all(dir); }
    // The name may hold a subfolder, which must exist already, because a stream doesn't create
    // folders. The temporary stream closes at the end of the statement, so the bytes are written
    // out before the reader opens the file.
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
    }
    // A file with one symbol, 4 bytes into .text, and no debug link of its own.
    std::vector<uint8_t> DebugBytes() {
        PeShape s;
        s.symbols = {{"_FromDebug", 1, 0x4}};
        return Build(s).bytes;
    }
    // Writes a DLL that has no symbols itself and names "mod.dbg" with the given checksum, then
    // returns its path. Symbols found through that path can thus only come from the debug file. A
    // second call replaces the DLL.
    std::string Stripped(uint32_t crc) {
        PeShape s = WithLink("mod.dbg");
        s.debugCrc = crc;
        Write("mod.dll", Build(s).bytes);
        return (dir / "mod.dll").string();
    }
    fs::path dir;
};

TEST_F(DebugFile, IsReadWhenItsChecksumMatches) {
    const std::vector<uint8_t> debug = DebugBytes();
    Write("mod.dbg", debug);
    const PeSymbols s = ReadPeSymbols(Stripped(PlainCrc32(debug)));
    ASSERT_EQ(s.symbols.size(), 1u) << s.notRead;
    EXPECT_EQ(s.symbols[0].name, "_FromDebug");
    EXPECT_EQ(s.symbols[0].rva, kTextRva + 4);
    EXPECT_EQ(s.notRead, "");
}

TEST_F(DebugFile, IsNotTakenWhenItsChecksumDiffers) {
    const std::vector<uint8_t> debug = DebugBytes();
    Write("mod.dbg", debug);
    // One flipped bit is enough for a mismatch. The debug file is then passed over silently, with
    // notRead empty, unlike one that is too large.
    const PeSymbols s = ReadPeSymbols(Stripped(PlainCrc32(debug) ^ 1));
    EXPECT_TRUE(s.symbols.empty());
    EXPECT_EQ(s.notRead, "");
}

TEST_F(DebugFile, IsLookedForInTheSymbolFoldersToo) {
    const std::vector<uint8_t> debug = DebugBytes();
    fs::create_directories(dir / "symbols");
    Write("symbols/mod.dbg", debug);
    // The debug file is only in the subfolder, which isn't searched unless it is passed in. This
    // call shows that the symbol found by the next one comes from the folder list.
    EXPECT_EQ(ReadPeSymbols(Stripped(PlainCrc32(debug))).symbols.size(), 0u);
    EXPECT_EQ(ReadPeSymbols(Stripped(PlainCrc32(debug)), {(dir / "symbols").string()}).symbols.size(), 1u);
}

TEST_F(DebugFile, OverTheLimitIsNotReadAndSaysWhy) {
    // The checksum can be any value here, since the size is refused before the file is read.
    const std::string dll = Stripped(0);
    // Sparse: one byte over the limit, never read.
    { std::ofstream(dir / "mod.dbg", std::ios::binary); }
    // resize_file needs an existing file, hence the empty one made and closed just before.
    fs::resize_file(dir / "mod.dbg", kWholeReadLimit + 1);
    const PeSymbols s = ReadPeSymbols(dll);
    EXPECT_TRUE(s.symbols.empty());
    // One byte over is no longer a whole number of MiB, so the size is written with a decimal as
    // 64.0, while the limit itself reads 64.
    EXPECT_NE(s.notRead.find("mod.dbg is 64.0 MiB, over the 64 MiB the host reads whole to check it"), std::string::npos)
        << s.notRead;
}

TEST_F(DebugFile, AtTheLimitIsRead) {
    std::vector<uint8_t> debug = DebugBytes();
    debug.resize(kWholeReadLimit, 0);   // the symbol table's strings end before the padding
    Write("mod.dbg", debug);
    // The checksum must be taken after the padding is added, because it covers the whole file and
    // not just the part with symbols.
    const PeSymbols s = ReadPeSymbols(Stripped(PlainCrc32(debug)));
    EXPECT_EQ(s.symbols.size(), 1u) << s.notRead;
}

// Only the layout reports why it failed; sections and symbols come back empty, so callers of those
// two can't tell a missing file from one that has none.
TEST(PeFile, AFileThatIsNotThereReadsAsNothing) {
    EXPECT_FALSE(ReadPeLayout("/no/such/file.dll"));
    EXPECT_EQ(ReadPeLayout("/no/such/file.dll").error(), "cannot be opened");
    EXPECT_TRUE(ReadPeSections("/no/such/file.dll").empty());
    EXPECT_TRUE(ReadPeSymbols("/no/such/file.dll").symbols.empty());
}

// Sizes below 1 MiB are given in bytes, whole MiB without a decimal and others with one: 1048576 +
// 524288 bytes is 1.5 MiB. There is no larger unit, so 1500 MiB stays as it is.
TEST(PeFile, SizesAreSaidInMiB) {
    EXPECT_EQ(SizeText(1023), "1023 bytes");
    EXPECT_EQ(SizeText(64ull << 20), "64 MiB");
    EXPECT_EQ(SizeText(1500ull << 20), "1500 MiB");
    EXPECT_EQ(SizeText((1ull << 20) + (1ull << 19)), "1.5 MiB");
}

}  // namespace
