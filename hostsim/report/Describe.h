// How recorded addresses, values, host code and calls read in the reports. Pure functions of
// recorded data: the host's own names come from hostsim/host/HostMap.h, all others from the run's
// AddressBook, so that a report reads the same wherever Windows put the mods.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "hostsim/host/AddressBook.h"
#include "hostsim/host/HostImage.h"
#include "hostsim/report/RecordedCall.h"

namespace hostsim {

std::string Hex32(uint32_t v);                                        // "0x1C40400"
std::string HexBytes(const std::vector<uint8_t>& bytes, size_t limit = 16);

// A value that may be an address: "null", a host address in hex, a name from the book, or hex.
std::string ValueName(const AddressBook& book, uint32_t value);

// Where an address is: "0x1DD00D8 HostCamera.y" in the host range (the bare address where the
// host has no name for it); elsewhere the book's name, or the address in hex.
std::string Located(const AddressBook& book, uint32_t address);

// Where a written range is: "0x1C20008 distance colour records[0]" for a range inside one
// element, "0x1366320 HostGardenPointsA" for one over several, as Located elsewhere.
std::string LocatedRange(const AddressBook& book, uint32_t address, size_t size);

// A range cut where it passes from one host item to another (or to bytes no item covers).
std::vector<ChangedRange> SplitAtItems(const ChangedRange& range);

// What the host keeps at address: "a float", "a 16-bit integer", "a pointer", "host code",
// "a 32-bit word", "bytes"; "" where it knows no field there.
std::string FieldKind(uint32_t address);

// HostLoadLightFile(ECX="stg22_light.bin")
std::string DescribeCall(const RecordedCall& call, const AddressBook& book);

// Bytes of host code at site: "call 0x6FE430 (host routine 0x6FE430)", "jmp mod SkipStub1,
// nop", "3 nops", a 4-byte operand as the address it holds, or the bytes in hex.
std::string DescribeCode(uint32_t site, const std::vector<uint8_t>& bytes, const AddressBook& book);

// The bytes at address read field by field ("x=-100 y=0.5 z=-100" inside one element,
// "[2].colour=0xDBCE5E" over several, a lone value bare); bytes outside the host's fields in
// hex. At most maxValues values.
std::string DescribeValues(uint32_t address, const std::vector<uint8_t>& bytes, const AddressBook& book,
                           size_t maxValues = 8);

// A text from a mod's file in double quotes, bytes outside printable ASCII as \xNN.
std::string QuotedText(const std::string& text);

// Text a mod controls (its folder's name, mod.ini values, export and file names, texts it
// handed the host or the loader) as the reports show it: what a terminal or a browser would
// obey instead of showing (control characters, DEL, C1 controls, bidirectional overrides,
// bytes that are not UTF-8) as \xNN, the rest as it is.
std::string Shown(const std::string& text);
// A whole report as it goes out, to the terminal or a file: the same, its line ends kept.
std::string ShownLines(const std::string& text);

// A float as the reports print them: the shortest text that reads back to the same float.
std::string FloatText(float f);

}  // namespace hostsim
