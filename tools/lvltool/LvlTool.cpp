/*
 * Turns a command line into one of three jobs and an exit status. info and check both go through
 * Open, which loads the file, has velmhaven's own rule judge it and maps the verdict to a status;
 * info then prints the contents through PrintInfo, while check prints a line or two. sample reads
 * nothing and writes a generated garden. LvlMain picks the streams: reports go to out, usage
 * errors and sample's messages to err.
 */
#include "tools/lvltool/LvlTool.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "framework/PathKind.h"
#include "velmhaven/GardenRule.h"
#include "velmhaven/LandTableFile.h"
#include "velmhaven/SampleGarden.h"

namespace {

const char kUsage[] =
    "usage: lvltool info FILE | check FILE | sample OUT | --help | --version\n"
    "  info FILE    what the file holds, and whether velmhaven would install it\n"
    "  check FILE   the verdict alone\n"
    "  sample OUT   writes the placeholder garden (beside OUT, then renamed over it)\n"
    "  --version    the tool's version, which is velmhaven's\n"
    "variant: the file's magic, SA2LVL (format models are block models) or SA2BLVL (list models);\n"
    "version: the byte after the magic (offset 7); only version 3 is read\n"
    "exit status of info and check: 0 sound, 1 format fault, 3 cannot read the file,\n"
    "4 readable but velmhaven would not install it; 2 for a wrong command line\n"
    "names starting with '-' are taken as options: write ./-name for such a file\n";

using land_text::Hex;
using land_text::TagText;

// Texts are shown as they are, with bytes outside printable ASCII escaped.
std::string Quote(const std::string& s) {
    std::string out = "\"";
    // unsigned, so that a byte such as 0xE9 compares as 233 and prints as \xE9; a negative char
    // would be widened to eight hex digits.
    for (unsigned char c : s) {
        // The quote and the backslash are escaped too, so the closing quote and the escapes cannot
        // be confused with the text: a"b becomes "a\x22b".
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

// File offset of an address inside the data block.
uint32_t FileOffset(const LandTableFile& f, const void* p) {
    // p must point into the data block. Offsets in a file count from its beginning, so the header
    // is added: the block's first byte is at kLandHeaderSize.
    return static_cast<uint32_t>(static_cast<const uint8_t*>(p) - f.BlockData()) + kLandHeaderSize;
}

// Reads the file, or says why it cannot be used and with which exit status.
struct Opened {
    std::unique_ptr<LandTableFile> file;
    int status = LvlSound;
    std::string why;      // for a file that is not loaded, and for one velmhaven would not install
    std::string reason;   // for the latter: the rule's reason alone
};

Opened Open(const std::string& path) {
    Opened o;
    // Kept even when loading fails, so callers look at landTable to learn whether there is
    // anything to print.
    o.file = std::make_unique<LandTableFile>(path);
    GardenFileVerdict verdict = JudgeGardenFile(*o.file);
    switch (verdict.outcome) {
    case GardenFileVerdict::Installs: o.status = LvlSound; break;
    case GardenFileVerdict::CannotRead: o.status = LvlCannotRead; break;
    case GardenFileVerdict::FormatFault: o.status = LvlFormatFault; break;
    case GardenFileVerdict::NotInstalled: o.status = LvlNotInstalled; break;
    }
    o.why = std::move(verdict.why);
    o.reason = std::move(verdict.reason);
    return o;
}

// Meant for a nonzero count; both callers test it first.
std::string DroppedText(const DroppedLabels& d) {
    return std::to_string(d.count) + " label(s) dropped, the first at offset " + Hex(d.firstOffset) + ": " +
           d.firstReason;
}

// Objects reached through children and siblings, each counted once for the whole file: the
// entry through which the walk first reaches it gets it.
class ObjectCounter {
public:
    // One flag for each 4-byte slot of the block. The extra one covers a remainder: 10 bytes give
    // 3 flags, for offsets 0, 4 and 8. The file is held by reference and must outlive the counter.
    explicit ObjectCounter(const LandTableFile& f) : f_(f), seen_(f.BlockSize() / 4 + 1, false) {}

    uint32_t FirstReached(const SceneObject* first) {
        uint32_t count = 0;
        // A list of its own in place of recursion, so a long chain of siblings cannot use up the
        // call stack.
        std::vector<const SceneObject*> todo{first};
        while (!todo.empty()) {
            const SceneObject* o = todo.back();
            todo.pop_back();
            if (!o) continue;
            // Undoes the header that FileOffset added, so an object 16 bytes into the block uses
            // flag 4.
            const uint32_t slot = (FileOffset(f_, o) - kLandHeaderSize) / 4;   // loaded objects are aligned
            // Ends the walk at objects already counted, which also makes it finish if the links
            // form a loop.
            if (seen_[slot]) continue;
            seen_[slot] = true;
            ++count;
            // The child is pushed last and so taken first: the walk goes down before it goes
            // sideways.
            todo.push_back(o->sibling);
            todo.push_back(o->child);
        }
        total_ += count;
        return count;
    }
    uint32_t Total() const { return total_; }

private:
    const LandTableFile& f_;
    std::vector<bool> seen_;
    uint32_t total_ = 0;
};

// The two header fields in the words of every command: "variant SA2BLVL, version 3". A file
// is loaded only with the one version read, so that is the version of a loaded file.
std::string VariantAndVersion(const LandTableFile& f) {
    return std::string("variant ") + LandFormatName(f.format) + ", version " + std::to_string(kLandFileVersion);
}

// Needs a loaded land table; LvlInfo returns early without one.
void PrintInfo(const LandTableFile& f, std::ostream& out) {
    const LandTable& t = *f.landTable;
    out << VariantAndVersion(f) << ", data block " << f.BlockSize() << " bytes\n";
    out << "land table at " << Hex(FileOffset(f, f.landTable)) << ": " << t.entryCount << " entries, format-model count "
        << t.formatModelCount << ", texture name " << (t.textureName ? Quote(t.textureName) : "none")
        << ", texture list word " << Hex(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(t.textureList))) << "\n";
    // One counter for all entries, so an object shared by two of them is counted at the first and
    // missing from the second's number.
    ObjectCounter objects(f);
    for (int i = 0; t.entries && i < t.entryCount; ++i) {
        const LandEntry& e = t.entries[i];
        out << "  entry " << i << ": flags " << Hex(e.flags);
        if (!e.object) {
            out << ", no object\n";
            continue;
        }
        // A count of -1 leaves the choice to each entry's flag. Otherwise the entries before the
        // count hold format models: with 3, these are entries 0, 1 and 2.
        const bool formatModels =
            t.formatModelCount == -1 ? (e.flags & kFormatModelFlag) != 0 : i < t.formatModelCount;
        // The order matters: the file's format is consulted only for an entry that has a model and
        // holds a format model.
        const char* kind = !e.object->model ? "no model"
                           : !formatModels ? "BasicModel"
                           : f.format == LandFormatVariant1 ? "BlockModel" : "ListModel";
        out << ", object at " << Hex(FileOffset(f, e.object)) << ", " << kind;
        if (e.object->model) out << " at " << Hex(FileOffset(f, e.object->model));
        out << ", " << objects.FirstReached(e.object) << " object(s) first reached here\n";
    }
    out << "objects: " << objects.Total() << " reached from the entries\n";
    out << "author: " << Quote(f.author) << "\ntool: " << Quote(f.tool) << "\ndescription: " << Quote(f.description)
        << "\n";
    // Copied out and sorted by file offset, then name, so the listing does not depend on the order
    // of the map.
    std::vector<std::pair<uint32_t, std::string>> labels;
    for (const auto& [address, name] : f.labelsByAddress) labels.push_back({FileOffset(f, address), name});
    std::sort(labels.begin(), labels.end());
    out << "labels: " << labels.size() << "\n";
    for (const auto& [offset, name] : labels) out << "  " << Hex(offset) << " " << Quote(name) << "\n";
    if (f.droppedLabels.count) out << "  " << DroppedText(f.droppedLabels) << "\n";
    std::vector<std::pair<uint32_t, uint32_t>> chunks;
    for (const auto& [tag, chunk] : f.chunks) chunks.push_back({tag, chunk.size});
    // Ordered by the tag's numeric value, then by size.
    std::sort(chunks.begin(), chunks.end());
    out << "other chunks: " << chunks.size() << "\n";
    for (const auto& [tag, size] : chunks) out << "  " << TagText(tag) << " " << size << " bytes\n";
}

// An empty argument is no option: its first character is the terminating zero. A lone "-" is one.
bool IsOption(const char* arg) { return arg[0] == '-'; }

}  // namespace

int LvlInfo(const std::string& path, std::ostream& out) {
    const Opened o = Open(path);
    out << "file: " << path << "\n";
    // Separates a file with nothing to show from one that loaded but would not be installed; the
    // latter still gets its full listing.
    if (!o.file || !o.file->landTable) {
        out << "not loaded: " << o.why << "\n";
        return o.status;
    }
    PrintInfo(*o.file, out);
    out << "velmhaven: "
        << (o.status == LvlSound ? "would install it" : o.status == LvlNotInstalled ? "would not install it: " + o.reason : o.why)
        << "\n";
    return o.status;
}

int LvlCheck(const std::string& path, std::ostream& out) {
    const Opened o = Open(path);
    if (o.status != LvlSound) {
        out << path << ": " << o.why << "\n";
        return o.status;
    }
    const LandTableFile& f = *o.file;
    out << path << ": sound, " << VariantAndVersion(f) << ", " << f.landTable->entryCount << " entries\n";
    // Dropped labels are reported, but the file stays sound and the status stays 0.
    if (f.droppedLabels.count) out << path << ": " << DroppedText(f.droppedLabels) << "\n";
    return LvlSound;
}

int LvlSample(const std::string& path, std::ostream& out) {
    // Never replaced: a folder, nor a device or pipe (the new file would take its place).
    if (const char* noun = NotAFileNoun(KindOfPath(path))) {
        out << "lvltool: " << path << " is " << noun << ", not a file\n";
        return LvlCannotRead;
    }
    // Filled by SaveLandFile when it fails, for the message below.
    std::string why;
    if (!SaveLandFile(path, WriteLandFile(SampleGarden()), &why)) {
        out << "lvltool: cannot write " << path << ": " << why << "\n";
        return LvlCannotRead;
    }
    return LvlSound;
}

int LvlMain(int argc, char** argv, std::ostream& out, std::ostream& err) {
    // Empty when no command was given, which matches none of the names and ends at the usage text.
    const std::string command = argc > 1 ? argv[1] : "";
    if (argc == 2 && command == "--help") {
        out << kUsage;
        return 0;
    }
    // Exactly one operand is accepted. "info -x", an unknown command or a second file name all
    // fall through to the usage text and status 2.
    if (argc == 3 && !IsOption(argv[2])) {
        if (command == "info") return LvlInfo(argv[2], out);
        if (command == "check") return LvlCheck(argv[2], out);
        // Gets err as its stream, since what it prints is failure messages; a successful run
        // prints nothing.
        if (command == "sample") return LvlSample(argv[2], err);
    }
    err << kUsage;
    return LvlUsage;
}
