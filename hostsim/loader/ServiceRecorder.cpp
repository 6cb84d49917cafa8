/*
 * Builds the table of functions that a mod is handed in Init, and logs the calls made through it.
 * A slot starts a record with Begin, which takes the mod's name from the active recorder, fills in
 * its arguments, and passes it to Finish to be stamped and appended. SetCurrentModName therefore
 * has to run before a mod is entered, or its calls carry the name set last. The slots only record:
 * no character start is set and no file is substituted.
 */
#include "hostsim/loader/ServiceRecorder.h"

#include <cstring>

#include "framework/HostAccess.h"
#include "framework/StartRecords.h"

namespace hostsim {
namespace {

ServiceCall Begin(uint32_t offset, const char* slot) {
    ServiceCall c{};
    c.module = ActiveRecorder().Now().mod;
    c.slotOffset = offset;
    c.slot = slot;
    return c;
}

// Assigns only the EventTag part of c, so the fields already filled in stay. c is moved into the
// log and must not be used afterwards.
void Finish(ServiceCall& c) {
    static_cast<EventTag&>(c) = ActiveRecorder().Tag();
    ActiveRecorder().services.push_back(std::move(c));
}

// The loader is not told a record's length: it reads the record of the slot's kind.
void RecordStart(uint32_t offset, const char* slot, uint8_t character, const void* record, size_t size) {
    ServiceCall c = Begin(offset, slot);
    c.args[0] = character;
    c.args[1] = AddressOf(record);
    // The bytes are copied during the call, so later changes by the mod do not reach the log. A
    // null record is still logged, with no bytes.
    if (record) {
        const auto* p = static_cast<const uint8_t*>(record);
        c.record.assign(p, p + size);
    }
    Finish(c);
}

void __cdecl SetCharacterStartSlot(uint8_t character, const void* record) {
    RecordStart(offsetof(LoaderServices, SetCharacterStart), "SetCharacterStart", character, record,
                sizeof(CharacterStartRecord));
}

void __cdecl SetCharacterAltStartSlot(uint8_t character, const void* record) {
    RecordStart(offsetof(LoaderServices, SetCharacterAltStart), "SetCharacterAltStart", character, record,
                sizeof(AltStartRecord));
}

void __cdecl SubstituteFileSlot(const char* gamePath, const char* replacementPath) {
    ServiceCall c = Begin(offsetof(LoaderServices, SubstituteFile), "SubstituteFile");
    c.args[0] = AddressOf(gamePath);
    c.args[1] = AddressOf(replacementPath);
    if (gamePath) c.texts[0] = gamePath;
    if (replacementPath) c.texts[1] = replacementPath;
    Finish(c);
}

// Slots no mod is meant to call: record that one was called.
template <uint32_t Offset>
void __cdecl UnexpectedSlot() {
    // Under __cdecl the caller removes the arguments, so a function without parameters can fill a
    // slot whatever is passed to it.
    ServiceCall c = Begin(Offset, "unexpected slot");
    Finish(c);
}

LoaderServices MakeServices() {
    LoaderServices s{};
    s.slot0 = reinterpret_cast<void*>(&UnexpectedSlot<0>);
    s.SetCharacterStart = &SetCharacterStartSlot;
    s.slot8 = reinterpret_cast<void*>(&UnexpectedSlot<8>);
    s.SetCharacterAltStart = &SetCharacterAltStartSlot;
    // Offsets 16 to 48 in steps of 4 make (48 - 16) / 4 + 1 = 9 pointers; their order must follow
    // the offsets, since each function reports its own.
    void* others[9] = {
        reinterpret_cast<void*>(&UnexpectedSlot<16>), reinterpret_cast<void*>(&UnexpectedSlot<20>),
        reinterpret_cast<void*>(&UnexpectedSlot<24>), reinterpret_cast<void*>(&UnexpectedSlot<28>),
        reinterpret_cast<void*>(&UnexpectedSlot<32>), reinterpret_cast<void*>(&UnexpectedSlot<36>),
        reinterpret_cast<void*>(&UnexpectedSlot<40>), reinterpret_cast<void*>(&UnexpectedSlot<44>),
        reinterpret_cast<void*>(&UnexpectedSlot<48>)};
    static_assert(sizeof others == sizeof s.slots16to48);
    std::memcpy(s.slots16to48, others, sizeof others);
    s.SubstituteFile = &SubstituteFileSlot;
    return s;
}

}  // namespace

const std::vector<ServiceCall>& ServiceCalls() { return ActiveRecorder().services; }
void ClearServiceCalls() { ActiveRecorder().services.clear(); }

const LoaderServices* Services() {
    // Built on the first call and kept until the program ends, so a mod may hold on to the pointer
    // after Init.
    static const LoaderServices services = MakeServices();
    return &services;
}

void SetCurrentModName(const std::string& name) { ActiveRecorder().AtMod(name); }

}  // namespace hostsim
