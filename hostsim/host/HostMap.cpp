/*
 * Describes the host range as two tables, items with their fields and routines with their
 * arguments, and answers questions about an address from them. Each table is built on first use
 * and kept for the life of the program. Locate does the searching: it finds the item, the element
 * and the field. PlaceName, ElementName and FieldSpan turn its answer into text or a byte span,
 * and the names fall back on the routine table where no item covers the address.
 */
#include "hostsim/host/HostMap.h"

#include <algorithm>
#include <cstdio>

#include "framework/LandRecords.h"
#include "framework/StageRecords.h"
#include "hostsim/host/WorldLayout.h"

namespace hostsim {
namespace {

// The shown name is the member's own spelling, and offset and size come from the record, so a
// renamed member changes the reported names while a moved one needs no edit here. The type must be
// given by hand.
#define FIELD(Record, member, type) HostField{#member, offsetof(Record, member), sizeof(Record::member), FieldType::type}

// One unnamed field fills the whole element, so PlaceName adds no field part. Elements lie end to
// end, as the stride is the value's size; a count of 2 and size of 4 cover 8 bytes.
HostItem Value(const char* name, HostAddress address, uint32_t size, FieldType type, uint32_t count = 1) {
    return {name, address, count, size, {{"", 0, size, type}}};
}

// Pass a stride when the elements lie further apart than the record's size. The bytes between them
// then still belong to the element before them, but to no field.
template <class Record>
HostItem Records(const char* name, HostAddress address, std::vector<HostField> fields, uint32_t count = 1,
                 uint32_t stride = sizeof(Record)) {
    return {name, address, count, stride, std::move(fields)};
}

// A single Code field spans the site, so a change to one byte of a patched instruction is widened
// by FieldSpan to all of it.
HostItem CodeSite(const char* name, HostAddress address, uint32_t size) {
    HostItem item = Value(name, address, size, FieldType::Code);
    item.code = true;
    return item;
}

// Bytes of the record not listed here are still located in the item, but they show as an offset
// from the element and are widened to no field.
std::vector<HostField> EntityFields() {
    return {FIELD(HostEntityRecord, action, Int),  FIELD(HostEntityRecord, field04, Int),
            FIELD(HostEntityRecord, field08, Int), FIELD(HostEntityRecord, field0C, Hex),
            FIELD(HostEntityRecord, field10, Int), FIELD(HostEntityRecord, x, Float),
            FIELD(HostEntityRecord, y, Float),     FIELD(HostEntityRecord, z, Float)};
}

std::vector<HostField> MotionFields() {
    return {FIELD(HostMotionRecord, character, Int), FIELD(HostMotionRecord, field03, Int),
            FIELD(HostMotionRecord, speedX, Float), FIELD(HostMotionRecord, speedY, Float)};
}

std::vector<HostField> SceneObjectFields() {
    return {FIELD(SceneObject, model, Pointer), FIELD(SceneObject, advance, Int), FIELD(SceneObject, child, Pointer),
            FIELD(SceneObject, sibling, Pointer)};
}

std::vector<HostField> CueObjectFields() {
    return {FIELD(HostCueObject, positioned, Hex), FIELD(HostCueObject, state, Pointer)};
}

// Locate takes the first field that covers an offset, so the order in this list decides between
// fields that share bytes.
std::vector<HostField> CueStateFields() {
    return {{"flagIndex", 0, 1, FieldType::Int},        FIELD(HostCueState, playerNumber, Int),
            FIELD(HostCueState, selector, Int),         FIELD(HostCueState, event, Int),
            FIELD(HostCueState, number, Int),           FIELD(HostCueState, windowValue, Float)};
}

// Covers the first 132 bytes as 33 words named by index: word5 is bytes 20 to 23. Word 0 alone is
// read as an integer.
std::vector<HostField> PhysicsFields() {
    std::vector<HostField> fields;
    for (uint32_t w = 0; w < 33; ++w)
        fields.push_back({"word" + std::to_string(w), 4 * w, 4, w == 0 ? FieldType::Int : FieldType::Float});
    return fields;
}

// Items must not overlap, because Locate looks at one candidate and never goes back to an earlier
// one. The entries may be listed in any order, as they are sorted at the end.
std::vector<HostItem> BuildItems() {
    using namespace host;
    std::vector<HostItem> items = {
        Value("HostStageId", StageId.address, 2, FieldType::Int),
        Value("HostGameMode", GameMode.address, 2, FieldType::Int),
        Value("HostCharacterNumber", CharacterNumber.address, 4, FieldType::Int),
        Value("HostPlayerEntity", PlayerEntity.address, 4, FieldType::Pointer, 2),
        Value("HostPlayerMotion", PlayerMotion.address, 4, FieldType::Pointer, 2),
        Records<HostCameraRecord>("HostCamera", Camera.address,
                                  {FIELD(HostCameraRecord, field00, Int), FIELD(HostCameraRecord, x, Float),
                                   FIELD(HostCameraRecord, y, Float), FIELD(HostCameraRecord, z, Float)}),
        Value("HostColourWord", stage::ColourWord.address, 4, FieldType::Hex),
        Value("HostDistanceColour", stage::DistanceColour.address, 4, FieldType::Pointer),
        Value("HostColourPhase", stage::ColourPhase.address, 1, FieldType::Int),
        Value("HostColourStep", stage::ColourStep.address, 1, FieldType::Int),
        Value("cue offset", stage::CueOffset.address, 1, FieldType::Int),
        Records<HostController>("HostController", stage::ControllerP1.address,
                                {FIELD(HostController, buttonsA, Hex), FIELD(HostController, buttonsB, Hex)}, 2,
                                stage::ControllerP2.address - stage::ControllerP1.address),
        Records<HostFloat3>("HostGardenPointsA", garden::PointsA.address,
                            {FIELD(HostFloat3, x, Float), FIELD(HostFloat3, y, Float), FIELD(HostFloat3, z, Float)},
                            std::extent_v<decltype(garden::PointsA)::Type>),
        Records<HostFloat3>("HostGardenPointsB", garden::PointsB.address,
                            {FIELD(HostFloat3, x, Float), FIELD(HostFloat3, y, Float), FIELD(HostFloat3, z, Float)},
                            std::extent_v<decltype(garden::PointsB)::Type>),
        Records<HostSequenceRecord>("host sequence records", stage::SequenceRecords.address,
                                    {FIELD(HostSequenceRecord, word, Hex), FIELD(HostSequenceRecord, table, Pointer)},
                                    std::extent_v<decltype(stage::SequenceRecords)::Type>),
        Records<HostPhysicsRecord>("HostPhysicsTable", physics::Table.address, PhysicsFields(),
                                   physics::CharacterCount),

        // The simulated host's own records.
        Records<HostEntityRecord>("player 1 entity", world::PlayerEntity1.address, EntityFields()),
        Records<HostEntityRecord>("player 2 entity", world::PlayerEntity2.address, EntityFields()),
        Records<HostMotionRecord>("player 1 motion", world::PlayerMotion1.address, MotionFields()),
        Records<HostMotionRecord>("player 2 motion", world::PlayerMotion2.address, MotionFields()),
        Records<HostDistanceColourRecord>("distance colour records", world::DistanceRecords.address,
                                          {FIELD(HostDistanceColourRecord, colour, Hex),
                                           FIELD(HostDistanceColourRecord, farDistance, Float),
                                           FIELD(HostDistanceColourRecord, nearDistance, Float)},
                                          2),
        {"hero garden texture list", world::HeroTextureList, 1, 12,
         {{"entries", 0, 4, FieldType::Pointer}, {"count", 4, 4, FieldType::Int}, {"word", 8, 4, FieldType::Hex}}},
        Records<SceneObject>("river object", world::RiverObject, SceneObjectFields()),
        Records<SceneObject>("spout objects", world::SpoutObjects, SceneObjectFields(), 4, world::SpoutObjectStride),
        Records<SceneObject>("pot object", world::PotObject, SceneObjectFields()),
        Records<HostCueObject>("cue object", world::CueObject.address, CueObjectFields()),
        Records<HostCueState>("cue state", world::CueState.address, CueStateFields()),
        Records<HostCueObject>("window object", world::WindowObject.address, CueObjectFields()),
        Records<HostCueState>("window state", world::WindowState.address, CueStateFields()),

        // Patched places in host code.
        CodeSite("garden late redirected call", garden::LateRedirectedCall, 5),
        CodeSite("garden immediate operand", garden::ImmediateOperand, 4),
        CodeSite("garden relay call", garden::RelayCallSite, 5),
        CodeSite("garden table hook operand", garden::TableHookOperand, 4),
        CodeSite("stage NOP site", stage::NopSite, 3),
        // The detoured ranges, named as their routines.
        CodeSite("host routine 0x44F7C0", stage::PlayerCueStart, stage::PlayerCueEnd - stage::PlayerCueStart),
        CodeSite("host routine 0x728D70", stage::PassThroughStart, stage::PassThroughEnd - stage::PassThroughStart),
        CodeSite("host routine 0x717840", stage::CueWindowStart, stage::CueWindowEnd - stage::CueWindowStart),
    };
    // Each roster entry has its own address and becomes an item of its own with a count of 1. All
    // carry the same name, so PlaceName does not tell which entry an address is in.
    for (HostAddress entry : stage::RosterEntries)
        items.push_back(Records<HostObjectEntry>("HostObjectEntry", entry,
                                                 {{"kind", offsetof(HostObjectEntry, kind), 4, FieldType::Bytes},
                                                  FIELD(HostObjectEntry, distance, Float),
                                                  FIELD(HostObjectEntry, routine, Code),
                                                  FIELD(HostObjectEntry, name, Pointer)}));
    // Five bytes are one near call: the opcode and its 32-bit displacement.
    for (HostAddress site : garden::RedirectedCalls) items.push_back(CodeSite("garden redirected call", site, 5));
    const char* axes[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        // The joined string lives until the end of the statement, and the item has copied it into
        // its own std::string by then.
        items.push_back(CodeSite(("garden point C operand " + std::string(axes[i])).c_str(), garden::PointCOperands[i], 4));
        items.push_back(CodeSite(("garden point B operand " + std::string(axes[i])).c_str(), garden::PointBOperands[i], 4));
    }
    for (const stage::SkipRoute& j : stage::SkipRoutes) items.push_back(CodeSite("stage skip site", j.site, 5));
    // Locate's binary search depends on this order.
    std::sort(items.begin(), items.end(), [](const HostItem& a, const HostItem& b) { return a.address < b.address; });
    return items;
}

// Adding a routine here is enough to have it placed, since BuildHostWorld walks this table. The
// prologue flag picks the kind of placement, and a routine that the mods detour needs it set.
// Argument order is the order of display, not of the stack.
std::vector<HostRoutine> BuildRoutines() {
    using namespace host;
    constexpr ArgKind Hex = ArgKind::Hex, Decimal = ArgKind::Decimal, Text = ArgKind::Text;
    const RoutineArg stack0{ArgFrom::Stack, 0, Hex, ""};
    // For routines of which just the first stack word is described; moreArgs is set so that a
    // reader of the table does not take that word for the full list.
    const auto first = [&](HostAddress a, const char* name, bool prologue = false) {
        return HostRoutine{a, name, {stack0}, true, prologue};
    };
    return {
        {garden::LookupData, "HostLookupData", {{ArgFrom::Stack, 0, Text, ""}}},
        first(garden::RedirectTarget, "host routine 0x6FE430"),
        first(garden::TableRoutine, "host routine 0x54CD40"),
        {garden::PointRoutine, "host routine 0x57E4F0", {{ArgFrom::Ebx, 0, Hex, "EBX="}, stack0}},
        first(world::OriginalCallTarget, "host routine 0x6F0000"),
        {stage::PositionedCueRoutine,
         "HostPositionedCueRoutine",
         {{ArgFrom::Edi, 0, Hex, "EDI="}, {ArgFrom::Esi, 0, Hex, "ESI="}, stack0, {ArgFrom::Stack, 1, Hex, ""},
          {ArgFrom::Stack, 2, Hex, ""}}},
        {stage::IndexedCueRoutine, "HostIndexedCueRoutine", {{ArgFrom::Edx, 0, Hex, "EDX="}, {ArgFrom::Stack, 0, Decimal, ""}}},
        {stage::CueRoutine,
         "HostCueRoutine",
         {{ArgFrom::Esi, 0, Hex, "ESI="}, stack0, {ArgFrom::Stack, 1, Hex, ""}, {ArgFrom::Stack, 2, Hex, ""}}},
        {stage::NamedRoutine,
         "HostNamedRoutine",
         {{ArgFrom::Eax, 0, Text, "EAX=", true}, {ArgFrom::Edi, 0, Hex, "EDI=", true}, {ArgFrom::Ecx, 0, Hex, "ECX="},
          {ArgFrom::Stack, 0, Hex, "[ESP+4]="}}},
        {stage::LoadLightFile, "HostLoadLightFile", {{ArgFrom::Ecx, 0, Text, "ECX="}}},
        first(stage::PlayerCueStart, "host routine 0x44F7C0", true),
        first(stage::PassThroughStart, "host routine 0x728D70", true),
        first(stage::CueWindowStart, "host routine 0x717840", true),
    };
}

}  // namespace

// The vector is never changed after it is built, so the item and field pointers that Locate hands
// out stay valid.
const std::vector<HostItem>& HostItems() {
    static const std::vector<HostItem> items = BuildItems();
    return items;
}

const std::vector<HostRoutine>& HostRoutines() {
    static const std::vector<HostRoutine> routines = BuildRoutines();
    return routines;
}

// Matches the entry address exactly; an address inside a routine's body gives null.
const HostRoutine* FindRoutine(HostAddress address) {
    for (const HostRoutine& r : HostRoutines())
        if (r.address == address) return &r;
    return nullptr;
}

// Takes HostPlayerEntity as an example, two elements of 4 bytes: its start plus 5 gives element 5
// / 4 = 1 and offset 5 % 4 = 1. The unnamed field covers bytes 0 to 3, so it is chosen and the
// offset within it stays 1. An address that no item covers returns a place with a null item.
HostPlace Locate(HostAddress address) {
    const std::vector<HostItem>& items = HostItems();
    // The last item starting at or below the address; items do not overlap.
    auto it = std::upper_bound(items.begin(), items.end(), address,
                               [](HostAddress a, const HostItem& item) { return a < item.address; });
    HostPlace place;
    // The address lies below the first item, so there is no earlier one to step back to.
    if (it == items.begin()) return place;
    const HostItem& item = *(it - 1);
    const uint32_t offset = address - item.address;
    // Past the last element: the address is in the gap before the next item, and place is still
    // empty here.
    if (offset >= item.count * item.stride) return place;
    place.item = &item;
    place.element = offset / item.stride;
    place.offset = offset % item.stride;
    for (const HostField& f : item.fields)
        if (place.offset >= f.offset && place.offset - f.offset < f.size) {
            place.field = &f;
            // From here the offset counts from the field's start; where no field matched, it still
            // counts from the element's. PlaceName and FieldSpan rely on this.
            place.offset -= f.offset;
            break;
        }
    return place;
}

// Items win over routines. Parts are added only when they say something: byte 1 of the second
// HostPlayerEntity pointer is "HostPlayerEntity[1]+0x1", with an index because the count is 2, no
// field name because it is empty, and an offset because it is not zero.
std::string PlaceName(HostAddress address) {
    const HostPlace p = Locate(address);
    if (!p.item) {
        const HostRoutine* r = FindRoutine(address);
        return r ? r->name : std::string();
    }
    std::string name = p.item->name;
    if (p.item->count > 1) name += "[" + std::to_string(p.element) + "]";
    if (p.field && !p.field->name.empty()) name += "." + p.field->name;
    if (p.offset != 0) {
        char offset[16];
        std::snprintf(offset, sizeof offset, "+0x%X", p.offset);
        name += offset;
    }
    return name;
}

// With no item, PlaceName can give only a routine's name or an empty string, so no field part
// slips in.
std::string ElementName(HostAddress address) {
    const HostPlace p = Locate(address);
    if (!p.item) return PlaceName(address);
    return p.item->count > 1 ? p.item->name + "[" + std::to_string(p.element) + "]" : p.item->name;
}

// Subtracting the offset gives the field's start: for the third byte of a 4-byte value at A, the
// address is A + 2 and the offset 2, so the span is A with size 4. A byte inside an item but
// between its fields still comes back alone.
HostSpan FieldSpan(HostAddress address) {
    const HostPlace p = Locate(address);
    if (!p.field) return {address, 1};
    return {address - p.offset, p.field->size};
}

}  // namespace hostsim
