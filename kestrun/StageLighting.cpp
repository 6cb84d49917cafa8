/*
 * Drives distances, colours and light files for individual stages while play runs. StageLighting
 * makes two passes a frame, one for each of two adjacent host records, and every pass runs the
 * opening colour and then the stage's own step. The counters below are shared by both passes, so
 * they advance twice a frame. They also act as latches that keep a light file from loading on
 * every pass. Some serve several stages, so ResetStageLighting must run between visits.
 */
#include "framework/HostAccess.h"
#include "kestrun/HostCalls.h"
#include "kestrun/PerFrame.h"

namespace {

// Stages that get an opening colour, each with a pass counter of its own.
struct Opening {
    int16_t stage;
    int32_t colour;
};
// A row's position is also its index in openingPasses, and each stage appears once because the
// search stops at its first match.
constexpr Opening kOpenings[] = {
    {3, 0x1428CC00},  {4, 0x2299AADD},  {7, 0x33000000},  {19, 0x20004080},
    {23, 0x30FFEE32}, {24, 0x2200BB22}, {30, 0x0B2200FF}, {32, 0x22441100},
    {40, 0x18BB0000}, {42, 0x28772200}, {44, 0x160099EE}, {60, 0x28220066},
    {61, 0x40000000}, {63, 0x28663300}, {64, 0x28AA3300}, {67, 0x40221100},
};
constexpr int kOpeningCount = sizeof kOpenings / sizeof kOpenings[0];
constexpr int32_t kOpeningPassLimit = 5;

// Per-visit state; zero at load and after every reset.
int32_t puzzleLightState;
// Sharing is harmless only because one stage runs at a time and the reset clears it in between.
int32_t cycleStep;      // also stage 70's step and stage 16's file flag
int32_t cycleFalling;
int32_t lightVariant;   // also stage 70's colour phase
int32_t openingPasses[kOpeningCount];
int32_t bioLightLoads;
int32_t stage16Tint;
int32_t stage31Tint;
int32_t stage28Level;

// What one pass needs. The writers ignore a null record, but the player readers do not test
// player1: callers check player1 or singlePlayer first, and singlePlayer implies that player 1
// exists.
struct Pass {
    HostDistanceColourRecord* record;   // this pass's record; null when the host has none
    HostEntityRecord* player1;          // null when player 1 is absent
    bool singlePlayer;

    void Colour(int32_t c) const {
        if (record) record->colour = c;
    }
    void Far(float v) const {
        if (record) record->farDistance = v;
    }
    void Near(float v) const {
        if (record) record->nearDistance = v;
    }
    int8_t Action() const { return player1->action; }
    float X() const { return player1->x; }
    float Y() const { return player1->y; }
    float Z() const { return player1->z; }
};

void SetColourWord(int32_t c) { HostRef(host::stage::ColourWord) = c; }
float CameraHeight() { return HostRef(host::Camera).y; }

void OpeningColour(int stage, const Pass& pass) {
    for (int i = 0; i < kOpeningCount; ++i) {
        if (kOpenings[i].stage != stage) continue;
        if (stage == 23 && pass.player1) {
            const float y = pass.Y();
            // At Y = 200 this gives near 0 and far 3400. It runs on every pass, not just the
            // opening ones.
            pass.Near(y * 0.5f - 100.0f);
            pass.Far(y + 3200.0f);
            pass.Colour(0xDBCE5E);
        }
        // The counter stops one past the limit: only "still within the first five" matters.
        if (openingPasses[i] <= kOpeningPassLimit) ++openingPasses[i];
        // True for passes 1 to 5, which is two whole frames and the first pass of the third. After
        // that the host or the stage steps may change the word undisturbed.
        if (openingPasses[i] <= kOpeningPassLimit) {
            SetColourWord(kOpenings[i].colour);
            if (stage == 42) {
                pass.Near(3000.0f);
                pass.Far(7500.0f);
                pass.Colour(0);
            }
        }
        if (stage == 19) {
            pass.Far(31301.0f);
            pass.Near(-1469.0f);
        }
        return;
    }
}

// Steps a value up and down between 0 and one below top, then derives the record from it. With top
// 204, the pass that reaches 204 turns round at once and shows 203; at 0 one pass goes by before
// it climbs again. A full swing takes 408 passes, or 204 frames.
void ColourCycle(int stage, const Pass& pass) {
    const int32_t top = stage == 9 ? 102 : 204;
    int32_t& s = cycleStep;
    int32_t& f = cycleFalling;
    if (f == 0) ++s;
    if (s >= top) f = 1;
    if (s <= 0) f = 0;
    else if (f == 1) --s;

    if (stage == 30) {
        pass.Near(300.0f);
        // Integer division moves the distance in jumps of 100: 4400 at step 0, 9500 at step 203.
        pass.Far(static_cast<float>(((s + 5) / 4 + 43) * 100));
        pass.Colour((s / 6) * 256 + s / 2 + 0x1133);
    } else if (stage == 40) {
        pass.Near(200.0f);
        pass.Far(static_cast<float>(((s + 5) / 4 + 20) * 100));
        pass.Colour(((s / 4) + 17) * 65536);
    } else {
        pass.Colour((s / 2) * 65536 + s * 256 + 255);
    }
}

// lightVariant remembers which file is loaded, so each file loads once per change into or out of
// action 71.
void RailLight(int stage, const Pass& pass) {
    if (!pass.singlePlayer) return;
    const bool s30 = stage == 30;
    if (pass.Action() == 71 && lightVariant == 0) {
        CallLoadLightFile(s30 ? "stg30_lightRAIL.bin" : "stg40_lightRAIL.bin");
        lightVariant = 1;
    }
    if (pass.Action() != 71 && lightVariant == 1) {
        CallLoadLightFile(s30 ? "stg30_light.bin" : "stg40_light.bin");
        lightVariant = 0;
    }
}

// States: 0 asks for the normal file and 1 means it is loaded; 4 asks for the puzzle file and 5
// means it is loaded; 3 marks action 18. The tests run in this order so that a request is served
// in the same pass. When action 18 ends, 3 leads to 4 inside the area and to 0 outside, so the
// file and colour are set again.
void PuzzleLight(const Pass& pass) {
    if (!pass.player1 || !(pass.Y() > -1080.0f)) return;
    const auto inArea = [&] {
        const float x = pass.X(), z = pass.Z();
        return -3450.0f <= z && z <= -2200.0f && -9950.0f <= x && x <= -8200.0f;
    };
    int32_t& state = puzzleLightState;
    if (inArea() && pass.Action() != 18 && state < 4) state = 4;
    if (state == 4) {
        SetColourWord(0x20000000);
        CallLoadLightFile("stg22_lightPUZZLE.bin");
        state = 5;
    }
    if (!inArea() && pass.Action() != 18 && state > 1) state = 0;
    if (state == 0) {
        SetColourWord(0x2000DD00);
        CallLoadLightFile("stg22_light.bin");
        state = 1;
    }
    if (pass.Action() == 18) {
        state = 3;
        SetColourWord(0x18080018);
    }
}

// The first two passes load the base file, and the second goes on to the test below. The counter
// then allows three loads of the other file (2 to 5) and closes until the reset.
void BioLight(const Pass& pass) {
    int32_t& n = bioLightLoads;
    if (n < 2) {
        ++n;
        CallLoadLightFile("BIOVH2_light.bin");
        SetColourWord(0x28BB0000);
        if (n < 2) return;
    }
    if (n <= 4 && pass.player1 && pass.Action() == 10 && pass.Y() >= 155.0f) {
        ++n;
        CallLoadLightFile("BIOVH2_lightFLOAT.bin");
        SetColourWord(0x40FF0000);
    }
}

// Each side of height 630 acts only if the other side's state is set. From the zero state only the
// low side can act, so nothing loads until the camera has been at 630 or below.
void Stage16Camera(const Pass& pass) {
    if (!pass.singlePlayer) return;
    if (CameraHeight() <= 630.0f) {
        if (stage16Tint == 0) {
            SetColourWord(0x08000000);
            stage16Tint = 1;
        }
        if (cycleStep == 0) {
            CallLoadLightFile("stg16_light.bin");
            cycleStep = 1;
        }
    }
    if (CameraHeight() > 630.0f) {
        if (stage16Tint == 1) {
            SetColourWord(0x22FF9900);
            stage16Tint = 0;
        }
        if (cycleStep == 1) {
            CallLoadLightFile("stg16_lightVH2B.bin");
            cycleStep = 0;
        }
    }
}

// From the zero state only the high side can act; the low colour needs an earlier visit above 695.
void Stage31Camera(const Pass& pass) {
    if (!pass.singlePlayer) return;
    if (CameraHeight() >= 695.0f && stage31Tint == 0) {
        SetColourWord(0x22FF8800);
        stage31Tint = 1;
    }
    if (CameraHeight() < 695.0f && stage31Tint == 1) {
        SetColourWord(0x38882200);
        stage31Tint = 0;
    }
}

// The level limits how many passes write the colour word after a change of area. Going from level
// 4 to Z = -11000, seven passes write 0x38AAC4CC and the level stops at 11. Between -10080 and
// -10000 all three tests can apply, and once the level reaches 5 the last one decides the colour.
void Stage28Depth(const Pass& pass) {
    if (!pass.singlePlayer) return;
    int32_t& c = stage28Level;
    if (pass.Z() > -10080.0f && c <= 5) {
        ++c;
        SetColourWord(0x55000000);
    }
    if (-12020.0f <= pass.Z() && pass.Z() <= -10000.0f && c <= 10) {
        ++c;
        SetColourWord(0x38AAC4CC);
    }
    if ((pass.Z() < -12020.0f || pass.Z() > -10080.0f) && c >= 5) {
        --c;
        SetColourWord(0x55000000);
    }
}

int32_t Phase() { return HostRef(host::stage::ColourPhase); }
int32_t Step() { return HostRef(host::stage::ColourStep); }

void Stage8Phase(const Pass& pass) {
    if (!pass.singlePlayer) return;
    const int32_t s = Step();
    switch (Phase()) {
    // 257 is 0x101, so each step takes one from both lower bytes. Step 59 gives 0xB9C4C4, the base
    // of phase 1.
    case 0: pass.Colour(0xB9FFFF - s * 257); break;
    case 1: pass.Colour(0xB9C4C4 - s * 257); break;
    case 2: pass.Colour(0xB98888 - s * 257); break;
    // 0xFEFF is 0x10000 - 0x101: every second step adds one to the upper byte and takes one from
    // each lower byte. Step 20 gives 0xC34242.
    case 3: pass.Colour(0xB94C4C + (s / 2) * 0xFEFF); break;
    case 4: pass.Colour(0xD72D2D + (s / 2) * 0xFEFF); break;
    default: break;
    }
}

void Stage5Phase(const Pass& pass) {
    const int32_t p = Phase(), s = Step();
    if (p < 0 || p > 7) return;
    struct Row {
        int32_t base;
        bool shifted;    // the colour is formed in the upper bytes
        bool thirdStep;  // the low part subtracts s quot 3 instead of s
        int32_t nearBase, farBase;
    };
    // Near and far bases drop by 300 a row, which is 60 steps of 5, so distances join up if a
    // phase lasts 60 steps. Phase 7 continues the same series with -1400 and 5900.
    static constexpr Row kRows[7] = {
        {0xFFDD66, false, false, 700, 8000},  {0xFFB93D, false, false, 400, 7700},
        {0xFFA516, false, true, 100, 7400},   {0xFF91, true, false, -200, 7100},
        {0xEB69, true, false, -500, 6800},    {0xC841, true, false, -800, 6500},
        {0xA819, true, true, -1100, 6200},
    };
    if (p == 7) {
        pass.Colour(0x940000);
        pass.Near(-1400.0f);
        pass.Far(5900.0f);
        return;
    }
    const Row& r = kRows[p];
    int32_t colour = r.base - (s / 2) * 256 - (r.thirdStep ? s / 3 : s);
    // The subtraction is done first and then moved up a byte: phase 3 at step 10 gives 0xFA87,
    // stored as 0xFA8700.
    if (r.shifted) colour *= 256;
    pass.Colour(colour);
    pass.Near(static_cast<float>(r.nearBase - 5 * s));
    pass.Far(static_cast<float>(r.farBase - 5 * s));
}

// Each of the four colour phases lasts 59 passes, so the cycle repeats after 236 passes, or 118
// frames, and the file loads again once per cycle.
void Stage70Run(const Pass& pass) {
    int32_t& s = cycleStep;
    int32_t& v = lightVariant;
    if (s == 2 && v == 0) CallLoadLightFile("KARTlight0.bin");
    ++s;
    pass.Near(-1500.0f);
    pass.Far(10000.0f);
    if (s >= 59) {
        ++v;
        s = 0;
    }
    switch (v) {
    case 0: pass.Colour(s * 256 + 0x88CC); break;
    case 1: pass.Colour(0xCCCC - s); break;
    case 2: pass.Colour(0xCC88 - s * 256); break;
    case 3: pass.Colour(s + 0x8888); break;
    // Reached when the phase becomes 4: it wraps to 0, and this pass writes no colour.
    default: v = 0; break;
    }
}

void RunPass(int stage, const Pass& pass) {
    // Comes first so that the stage's own step can overwrite what the opening stored.
    OpeningColour(stage, pass);
    switch (stage) {
    case 9: ColourCycle(stage, pass); break;
    case 30:
    case 40:
        ColourCycle(stage, pass);
        RailLight(stage, pass);
        break;
    case 22: PuzzleLight(pass); break;
    case 65: BioLight(pass); break;
    case 16: Stage16Camera(pass); break;
    case 31: Stage31Camera(pass); break;
    case 28: Stage28Depth(pass); break;
    case 8: Stage8Phase(pass); break;
    case 5: Stage5Phase(pass); break;
    case 70: Stage70Run(pass); break;
    default: break;
    }
}

}  // namespace

void StageLighting() {
    const int stage = HostRef(host::StageId);
    for (uint32_t pass = 0; pass < 2; ++pass) {
        // A null record pointer only drops the record writes: state, files and the colour
        // word go on as usual, so the cycle stays in step if the records come back.
        HostDistanceColourRecord* records = HostRef(host::stage::DistanceColour);
        // Read afresh in each pass, since the first pass may have called host routines.
        HostEntityRecord* p1 = HostRef(host::PlayerEntity)[0];
        const bool single = p1 != nullptr && HostRef(host::PlayerEntity)[1] == nullptr;
        RunPass(stage, Pass{records ? records + pass : nullptr, p1, single});
    }
}

// Leftovers would mislead the next stage: a lightVariant of 3 from stage 70 matches neither test
// in RailLight, so no rail file would load.
void ResetStageLighting() {
    puzzleLightState = 0;
    cycleStep = 0;
    cycleFalling = 0;
    lightVariant = 0;
    for (int32_t& n : openingPasses) n = 0;
    bioLightLoads = 0;
    stage16Tint = 0;
    stage31Tint = 0;
    stage28Level = 0;
}
