// The host's data module as the simulated host provides it: it exports the hero garden's
// land table (32 bytes in the host's layout) with four entries of its own.
#include <cstdint>

namespace {

struct alignas(4) Object { uint8_t bytes[52]; };
Object objects[4] = {{{1}}, {{2}}, {{3}}, {{4}}};

struct Entry {
    uint8_t hostFields[16];
    Object* object;
    uint8_t more[8];
    uint32_t flags;
};
Entry entries[4] = {{{}, &objects[0], {}, 0}, {{}, &objects[1], {}, 0}, {{}, &objects[2], {}, 0},
                    {{}, &objects[3], {}, 0x80000001u}};

}  // namespace

struct HeroLandTable {
    int16_t entryCount;
    int16_t formatModelCount;
    uint8_t hostFields[12];
    Entry* entries;
    uint32_t hostField;
    const char* textureName;
    void* textureList;
};
static_assert(sizeof(HeroLandTable) == 32);

extern "C" {
HeroLandTable objLandTableHero = {4, 0, {}, entries, 0, "hero_garden_tex", nullptr};
}
