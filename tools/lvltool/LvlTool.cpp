#include "tools/lvltool/LvlTool.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "velmhaven/LandTableFile.h"
#include "velmhaven/SampleGarden.h"

namespace {

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

// Texts are shown as they are, with bytes outside printable ASCII escaped.
std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char e[8];
            std::snprintf(e, sizeof e, "\\x%02X", c);
            out += e;
        }
    }
    return out + "\"";
}

std::string TagText(uint32_t tag) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>((tag >> (8 * i)) & 0xFF);
    return Quote(s);
}

// File offset of an address inside the data block.
uint32_t FileOffset(const LandTableFile& f, const void* p) {
    return static_cast<uint32_t>(static_cast<const uint8_t*>(p) - f.BlockData()) + kLandHeaderSize;
}

// Objects reached from one entry's object through children and siblings.
int CountObjects(const SceneObject* first) {
    std::set<const SceneObject*> seen;
    std::vector<const SceneObject*> todo{first};
    while (!todo.empty()) {
        const SceneObject* o = todo.back();
        todo.pop_back();
        if (!o || !seen.insert(o).second) continue;
        todo.push_back(o->child);
        todo.push_back(o->sibling);
    }
    return static_cast<int>(seen.size());
}

const char* FormatName(LandFormat f) {
    return f == LandFormatVariant1 ? "SA2LVL" : f == LandFormatVariant2 ? "SA2BLVL" : "none";
}

}  // namespace

int LvlInfo(const std::string& path, std::ostream& out) {
    const LandTableFile f(path);
    out << "file: " << path << "\n";
    if (!f.landTable) {
        out << "not loaded: offset " << Hex(f.fault.offset) << ": " << f.fault.message << "\n";
        return 1;
    }
    const LandTable& t = *f.landTable;
    out << "format: " << f.format << " (" << FormatName(f.format) << "), data block " << f.BlockSize() << " bytes\n";
    out << "land table at " << Hex(FileOffset(f, f.landTable)) << ": " << t.entryCount << " entries, format-model count "
        << t.formatModelCount << ", texture name " << (t.textureName ? Quote(t.textureName) : "none")
        << ", texture list word " << Hex(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(t.textureList))) << "\n";
    for (int i = 0; t.entries && i < t.entryCount; ++i) {
        const LandEntry& e = t.entries[i];
        out << "  entry " << i << ": flags " << Hex(e.flags);
        if (!e.object) {
            out << ", no object\n";
            continue;
        }
        const bool formatModels =
            t.formatModelCount == -1 ? (e.flags & kFormatModelFlag) != 0 : i < t.formatModelCount;
        const char* kind = !e.object->model ? "no model"
                           : !formatModels ? "BasicModel"
                           : f.format == LandFormatVariant1 ? "BlockModel" : "ListModel";
        out << ", object at " << Hex(FileOffset(f, e.object)) << ", " << kind;
        if (e.object->model) out << " at " << Hex(FileOffset(f, e.object->model));
        out << ", " << CountObjects(e.object) << " object(s) in its tree\n";
    }
    out << "author: " << Quote(f.author) << "\ntool: " << Quote(f.tool) << "\ndescription: " << Quote(f.description)
        << "\n";
    std::vector<std::pair<uint32_t, std::string>> labels;
    for (const auto& [address, name] : f.labelsByAddress) labels.push_back({FileOffset(f, address), name});
    std::sort(labels.begin(), labels.end());
    out << "labels: " << labels.size() << "\n";
    for (const auto& [offset, name] : labels) out << "  " << Hex(offset) << " " << Quote(name) << "\n";
    std::vector<std::pair<uint32_t, uint32_t>> chunks;
    for (const auto& [tag, chunk] : f.chunks) chunks.push_back({tag, chunk.size});
    std::sort(chunks.begin(), chunks.end());
    out << "other chunks: " << chunks.size() << "\n";
    for (const auto& [tag, size] : chunks) out << "  " << TagText(tag) << " " << size << " bytes\n";
    return 0;
}

int LvlCheck(const std::string& path, std::ostream& out) {
    const LandTableFile f(path);
    if (!f.landTable) {
        out << path << ": offset " << Hex(f.fault.offset) << ": " << f.fault.message << "\n";
        return 1;
    }
    out << path << ": sound, " << FormatName(f.format) << ", " << f.landTable->entryCount << " entries\n";
    return 0;
}

int LvlSample(const std::string& path, std::ostream& out) {
    if (!SaveLandFile(path, WriteLandFile(SampleGarden()))) {
        out << "lvltool: cannot write " << path << "\n";
        return 2;
    }
    return 0;
}

int LvlMain(int argc, char** argv, std::ostream& out, std::ostream& err) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (argc == 3 && command == "info") return LvlInfo(argv[2], out);
    if (argc == 3 && command == "check") return LvlCheck(argv[2], out);
    if (argc == 3 && command == "sample") return LvlSample(argv[2], err);
    err << "usage: lvltool info FILE | check FILE | sample OUT\n";
    return 2;
}
