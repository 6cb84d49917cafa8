// Bytes -> temporary file -> LoadConfigFile, the mod's own way of reading config.ini (Windows
// text mode, then IniDocument::Load through fgets), then the lookups the mod makes and the
// resolution of every character's value. The document must also equal what a separate, plain
// reading of text mode and the grammar gives, so a wrong section or entry is a finding too.
// The check is linear in the file, as the reader is: hash maps compared by lookups, no sorted
// copies (those took four times as long as the reading itself on a file of short lines).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unistd.h>

#include "fuzz/TempFile.h"
#include "velmorb/ConfigFile.h"
#include "velmorb/PhysicsSource.h"

namespace {

using Contents = std::unordered_map<std::string, std::unordered_map<std::string, std::string>>;

// Text mode and the grammar read straight from their rules: the file ends at its first Ctrl-Z
// and each CR LF is an LF; then pieces as fgets cuts them (at most 1023 bytes, up to and
// including a line feed), each up to its first NUL.
Contents Reference(const uint8_t* bytes, size_t length) {
    const std::string_view file(reinterpret_cast<const char*>(bytes), length);
    const std::string_view kept = file.substr(0, file.find('\x1A'));
    std::string translated;
    for (size_t i = 0; i < kept.size(); ++i)
        if (kept[i] != '\r' || i + 1 == kept.size() || kept[i + 1] != '\n') translated += kept[i];
    const char* data = translated.data();
    const size_t size = translated.size();
    Contents out;
    out[""];
    std::string current;
    for (size_t pos = 0; pos < size;) {
        size_t len = 0;
        while (pos + len < size && len < 1023)
            if (data[pos + len++] == '\n') break;
        std::string raw(reinterpret_cast<const char*>(data + pos), len);
        pos += len;
        raw.resize(std::strlen(raw.c_str()));
        if (raw.empty()) continue;

        std::string text;
        bool header = false, split = false, closed = false;
        size_t splitAt = 0, closeAt = 0;
        for (size_t j = 0; j < raw.size(); ++j) {
            const char c = raw[j];
            if (c == '\n' || c == '\r' || c == ';') break;
            if (c == '\\' && j + 1 < raw.size()) {
                const char d = raw[++j];
                text += d == 'n' ? '\n' : d == 'r' ? '\r' : d;
                continue;
            }
            if (c == '=' && !split) split = true, splitAt = text.size();
            if (c == '[' && j == 0) header = true;
            if (c == ']') closed = true, closeAt = text.size();
            text += c;
        }
        if (header && closed) {
            current = text.substr(1, std::min(closeAt - 1, text.size() - 1));
            out[current];
        } else if (!text.empty()) {
            if (split) out[current][text.substr(0, splitAt)] = text.substr(splitAt + 1);
            else out[current][text] = "";
        }
    }
    return out;
}

// The document holds exactly the expected sections and entries.
bool Holds(const IniDocument& doc, const Contents& expected) {
    if (doc.SectionCount() != expected.size()) return false;
    for (const auto& [name, entries] : expected) {
        const IniSection* section = doc.FindSection(name);
        if (!section || section->EntryCount() != entries.size()) return false;
        for (const auto& [key, value] : entries) {
            const std::string* found = section->FindValue(key);
            if (!found || *found != value) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzzing::TempPath("ini");
    static const bool filled = (FillPhysicsSourceIndex(), true);
    (void)filled;
    fuzzing::WriteFile(path, data, size);

    const Contents expected = Reference(data, size);
    IniDocument doc;
    // Loading again starts from empty and ends the same.
    for (int load = 0; load < 2; ++load) {
        if (LoadConfigFile(path, doc).outcome != ConfigLoad::Loaded) std::abort();
        if (!Holds(doc, expected)) {
            std::fprintf(stderr, "config reader and the plain reading of the grammar disagree (load %d)\n", load + 1);
            std::abort();
        }
    }

    if (!doc.FindSection("")) std::abort();   // always there after a load
    // The mod's own lookups: every character's value resolved to a source that exists.
    const PhysicsPlan plan = PlanPhysicsSources(doc);
    for (uint8_t s : plan)
        if (s >= kPhysicsSourceCount) std::abort();
    (void)doc.FindSection("Extra");
    doc.Clear();
    if (doc.FindSection("")) std::abort();
    return 0;
}
