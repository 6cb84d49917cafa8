// What the simulated host knows about its own address range: every host item the mods or the
// simulated host use, with the fields of its records, and every host routine with its
// arguments. Built from framework/HostAddresses.h, the shared records and hostsim/host/WorldLayout.h.
// The main job uses it to name addresses, to read a write by field, and to read a call's
// arguments; the simulated host places its routines from it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "framework/HostAddresses.h"

namespace hostsim {

enum class FieldType : uint8_t { Int, Hex, Float, Pointer, Code, Bytes };

struct HostField {
    std::string name;   // "" when the item is one value
    uint32_t offset, size;
    FieldType type;
};

struct HostItem {
    std::string name;
    HostAddress address;
    uint32_t count;                 // elements
    uint32_t stride;                // bytes from one element to the next
    std::vector<HostField> fields;  // of one element, by offset; other bytes are the host's own
    bool code = false;              // a patched place in host code
};

// Where an address falls.
struct HostPlace {
    const HostItem* item = nullptr;   // null: no item covers it
    uint32_t element = 0;
    const HostField* field = nullptr; // null: between the named fields
    uint32_t offset = 0;              // into the field, or into the element without one
};
HostPlace Locate(HostAddress address);

// "HostCamera.y", "HostGardenPointsA[15].x", "HostCamera+0x10", a routine's name, or "".
std::string PlaceName(HostAddress address);
// The same without the field: "HostCamera", "HostGardenPointsA[15]".
std::string ElementName(HostAddress address);

// The field an address falls in, or that byte alone where the host knows no field.
struct HostSpan {
    HostAddress start;
    uint32_t size;
};
HostSpan FieldSpan(HostAddress address);

const std::vector<HostItem>& HostItems();

// A host routine and where each of its arguments is found when it is entered.
enum class ArgFrom : uint8_t { Eax, Ebx, Ecx, Edx, Esi, Edi, Stack };
enum class ArgKind : uint8_t { Hex, Decimal, Text };
struct RoutineArg {
    ArgFrom from;
    uint8_t stackIndex;   // for ArgFrom::Stack: 0 is the word after the return address
    ArgKind kind;
    const char* label;    // shown before the value, e.g. "ECX="
    bool kept = false;    // the host keeps the value after the call (a routine it calls later, its name)
};
struct HostRoutine {
    HostAddress address;
    std::string name;
    std::vector<RoutineArg> args;
    bool moreArgs = false;   // the routine may take arguments not described here
    bool prologue = false;   // starts with an ordinary prologue (the mods detour it)
};
const std::vector<HostRoutine>& HostRoutines();
const HostRoutine* FindRoutine(HostAddress address);

}  // namespace hostsim
