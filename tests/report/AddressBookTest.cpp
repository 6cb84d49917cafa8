// How the reports name an address inside a mod's image, whatever the machine: a symbol at the
// address, a text in read-only data, the symbol below it in its own section, else the section.
#include <gtest/gtest.h>

#include <cstring>

#include "hostsim/host/AddressBook.h"

using namespace hostsim;

namespace {

constexpr uint32_t kBase = 0x30000000;

// .text at 0x1000, .data at 0x2000 ending with the linker's marker, .rdata at 0x3000 holding
// a symbol's text and two texts without symbols, one too short to count as a text.
AddressBook Book() {
    ImageSection rdata{".rdata", 0x3000, 0x40, std::vector<uint8_t>(0x40, 0)};
    std::memcpy(rdata.readOnlyData.data() + 0x00, "LockCam", 8);
    std::memcpy(rdata.readOnlyData.data() + 0x10, "Landtables\\Garden.bin", 22);
    std::memcpy(rdata.readOnlyData.data() + 0x30, "ab", 3);
    rdata.readOnlyData[0x38] = 0x8B;   // bytes that are no text
    NamedRange image{"mod", kBase, 0x4000, true,
                     {{0x1000, "Init"}, {0x2000, "GardenPoint"}, {0x2100, "_data_end__"}, {0x3000, "kLockCamName"}},
                     {{".text", 0x1000, 0x800, {}}, {".data", 0x2000, 0x100, {}}, rdata}};
    return {{image}};
}

TEST(AddressBook, NamesModAddressesBySymbolTextOrSection) {
    const AddressBook book = Book();
    const struct {
        uint32_t rva;
        const char* name;
    } cases[] = {
        {0x1000, "mod Init"},
        {0x1010, "mod Init+0x10"},
        {0x2008, "mod GardenPoint+0x8"},
        {0x3000, "mod kLockCamName"},                   // a symbol at the address wins over its text
        {0x3010, "mod \"Landtables\\Garden.bin\""},     // not _data_end__ of .data, nor kLockCamName+0x10
        {0x3014, "mod \"tables\\Garden.bin\""},
        {0x3030, "mod kLockCamName+0x30"},              // "ab" is too short to be taken for a text
        {0x3038, "mod kLockCamName+0x38"},
        {0x0040, "mod +0x40"},                          // the headers, outside every section
    };
    for (const auto& c : cases) EXPECT_EQ(book.Name(kBase + c.rva), c.name) << std::hex << c.rva;
}

TEST(AddressBook, ASectionWithoutSymbolsIsNamedByItsTextsAndOffsets) {
    AddressBook book = Book();
    book.ranges[0].symbols.pop_back();   // .rdata keeps no symbol; .data's marker is the one below
    EXPECT_EQ(book.Name(kBase + 0x3000), "mod \"LockCam\"");
    EXPECT_EQ(book.Name(kBase + 0x3038), "mod .rdata+0x38");
    book.ranges[0].symbols.clear();
    EXPECT_EQ(book.Name(kBase + 0x1010), "mod .text+0x10");
    EXPECT_EQ(book.Name(kBase + 0x2100), "mod +0x2100");   // past .data's size: in no section
}

}  // namespace
