// Bytes -> temporary file -> IniDocument::Load, through the same fopen("r")/fgets path the mod
// takes, then the lookups the mod makes and the resolution of every character's value.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fuzz/TempFile.h"
#include "velmorb/IniDocument.h"
#include "velmorb/PhysicsSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzzing::TempPath("ini");
    static const bool filled = (FillPhysicsSourceIndex(), true);
    (void)filled;
    fuzzing::WriteFile(path, data, size);

    std::FILE* stream = std::fopen(path.c_str(), "r");
    if (!stream) std::abort();
    IniDocument doc;
    doc.Load(stream);
    const auto first = doc.Contents();
    // A second load of the same stream starts from empty and ends the same.
    doc.Load(stream);
    std::fclose(stream);
    if (doc.Contents() != first) std::abort();

    const IniSection* unnamed = doc.FindSection("");
    if (!unnamed) std::abort();   // always there after a load
    for (size_t n = 0; n < kCharacterCount; ++n) {
        const std::string* value = unnamed->FindValue(CharacterConfigKeys[n]);
        const uint8_t s = ResolvePhysicsSource(value ? *value : std::string(), static_cast<uint8_t>(n));
        if (s >= kPhysicsSourceCount) std::abort();
    }
    const PhysicsPlan plan = PlanPhysicsSources(doc);
    for (uint8_t s : plan)
        if (s >= kPhysicsSourceCount) std::abort();
    (void)doc.FindSection("Extra");
    doc.Clear();
    if (doc.FindSection("")) std::abort();
    return 0;
}
