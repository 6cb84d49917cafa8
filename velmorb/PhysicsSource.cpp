/*
 * Maps the names in a config to embedded physics records and patches the host's table with them.
 * FillPhysicsSourceIndex must run first; PlanPhysicsSources then resolves one source per
 * character, and ApplyPhysicsPlan copies the chosen records. A character's own number doubles as
 * its fallback and as the mark for leaving it unchanged.
 */
#include "velmorb/PhysicsSource.h"

#include <cctype>
#include <cstring>

// Defined in this order so that unload frees the keys, then the index, then the names.
const std::string PhysicsSourceNames[kPhysicsSourceCount] = {
    "sonic",        "shadow",         "tails",        "eggman",        "knuckles",
    "rouge",        "mechtails",      "mecheggman",   "amy",           "supersonic",
    "supershadow",  "unused",         "metalsonic",   "chaowalker",    "darkchaowalker",
    "tikal",        "chaos",          "unused2",      "unused3",       "sadxsonic",
    "sadxeggman",   "sadxtails",      "sadxknuckles", "sadxtikal",     "sadxamy",
    "sadxgamma",    "sadxbig",        "sadxsupersonic", "heroessonic", "heroesknuckles",
    "heroestails",  "heroesshadow",   "heroesomega",  "heroesrouge",   "heroesamy",
    "heroesbig",    "heroescream",    "heroesespio",  "heroesvector",  "heroescharmy",
};

std::unordered_map<std::string, uint8_t> PhysicsSourceIndex;

// Matched with exact case, unlike the values: "sonic=shadow" sets nothing. The order must follow
// the first 17 source names, since one number indexes both.
const std::string CharacterConfigKeys[kCharacterCount] = {
    "Sonic",      "Shadow",      "Tails",  "Eggman",     "Knuckles",   "Rouge",
    "MechTails",  "MechEggman",  "Amy",    "SuperSonic", "SuperShadow", "Unused",
    "MetalSonic", "ChaoWalker",  "DarkChaoWalker", "Tikal", "Chaos",
};

void FillPhysicsSourceIndex() {
    for (size_t k = 0; k < kPhysicsSourceCount; ++k) PhysicsSourceIndex[PhysicsSourceNames[k]] = static_cast<uint8_t>(k);
}

std::string PhysicsRecordName(size_t index) {
    return "record " + std::to_string(index) + " \"" + PhysicsSourceNames[index] + "\"";
}

// "  Shadow " has first 2 and last 7, so six characters remain, fold to "shadow" and give 1. A tab
// is not trimmed and prevents a match; a value of spaces alone gives the fallback.
uint8_t ResolvePhysicsSource(const std::string& value, uint8_t fallback) {
    const size_t first = value.find_first_not_of(' ');
    std::string name = first == std::string::npos ? value : value.substr(first, value.find_last_not_of(' ') - first + 1);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto it = PhysicsSourceIndex.find(name);
    return it == PhysicsSourceIndex.end() ? fallback : it->second;
}

PhysicsPlan PlanPhysicsSources(const IniDocument& config) {
    PhysicsPlan plan{};
    const IniSection* unnamed = config.FindSection("");
    for (size_t n = 0; n < kCharacterCount; ++n) {
        const std::string* found = unnamed ? unnamed->FindValue(CharacterConfigKeys[n]) : nullptr;
        plan[n] = ResolvePhysicsSource(found ? *found : std::string(), static_cast<uint8_t>(n));
    }
    return plan;
}

bool ApplyPhysicsPlan(const PhysicsPlan& plan, const uint8_t* table, size_t tableSize, uint8_t* hostTable) {
    if (!table || tableSize < kPhysicsTableSize) return false;
    // Bytes 0 to 111 and 120 to 123 of each record.
    constexpr size_t kCopiedHead = kCopiedLeadingWords * 4, kLoneWord = kCopiedLoneWord * 4;
    for (size_t n = 0; n < kCharacterCount; ++n) {
        if (plan[n] == n) continue;
        // With plan[0] = 1, the record at byte 132 of table goes over host entry 0. Plan values
        // must stay below 40.
        const uint8_t* record = table + plan[n] * kPhysicsRecordSize;
        uint8_t* entry = hostTable + n * kPhysicsRecordSize;
        std::memcpy(entry, record, kCopiedHead);
        std::memcpy(entry + kLoneWord, record + kLoneWord, 4);
    }
    return true;
}
