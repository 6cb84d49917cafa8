/*
 * Turns a description of a land table into the bytes of a file, and saves such bytes to disk.
 * WriteLandFile drives a Builder that grows one byte vector and addresses everything in it by file
 * offset. Entries and objects get their places before they are filled, because they refer to each
 * other and to models by offset; chunks follow the records, and the header is filled last, when
 * the offsets it holds are known. A LandLayout collects the positions of the written fields along
 * the way. SaveLandFile is independent of that format: it writes any bytes to a temporary file
 * beside the real target and then renames it into place.
 */
#include "velmhaven/LandTableWriter.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <unistd.h>
// POSIX has no text mode, so the flag is empty here; on Windows it keeps newline bytes in the data
// from being translated.
#define O_BINARY 0
#endif

namespace {

// Positions are handed out as offsets, not as addresses, because any Place, Blob or Append may
// move the vector's storage. An offset stays valid for the life of the builder. The layout is only
// referenced and must outlive it.
class Builder {
public:
    // The header's bytes are reserved at once, so no record lands at offset 0 and 0 can stand for
    // "none" in pointer fields.
    explicit Builder(LandLayout& layout) : layout_(layout), bytes_(kLandHeaderSize, 0) {}

    // A new zeroed record at the next 4-byte boundary; returns its file offset.
    uint32_t Place(uint32_t size) {
        while (bytes_.size() % 4) bytes_.push_back(0);
        // Taken after the padding: with 37 bytes in the vector, three zeros are added and the
        // record starts at 40.
        const uint32_t at = static_cast<uint32_t>(bytes_.size());
        bytes_.resize(bytes_.size() + size, 0);
        return at;
    }

    // Host data nobody relocates: a recognisable pattern.
    uint32_t Blob(uint32_t size) {
        const uint32_t at = Place(size);
        Pattern(at, size);
        return at;
    }

    // Each byte depends on its absolute offset, so equal records at different places usually
    // differ: offset 16 gives 0xA0 ^ 0x70 = 0xD0, offset 17 gives 0xA0 ^ 0x77 = 0xD7. It
    // overwrites what is there, so callers lay the pattern first and set the real fields
    // afterwards.
    void Pattern(uint32_t at, uint32_t size) {
        for (uint32_t i = 0; i < size; ++i) bytes_[at + i] = static_cast<uint8_t>(0xA0 ^ ((at + i) * 7));
    }

    void Put8(uint32_t at, uint8_t v) { bytes_[at] = v; }
    void Put16(uint32_t at, uint16_t v) { std::memcpy(&bytes_[at], &v, 2); }
    void Put32(uint32_t at, uint32_t v) { std::memcpy(&bytes_[at], &v, 4); }
    // A target of 0 is recorded too, so the layout lists null pointer fields along with the
    // others.
    void Pointer(uint32_t at, uint32_t target) {
        Put32(at, target);
        layout_.pointers.push_back({at, target});
    }
    void Count16(uint32_t at, uint16_t v) {
        Put16(at, v);
        layout_.counts.push_back(at);
    }
    // Adds no padding, unlike Place; data goes exactly at the current end.
    void Append(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
    }
    uint32_t Size() const { return static_cast<uint32_t>(bytes_.size()); }
    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    LandLayout& layout_;
    std::vector<uint8_t> bytes_;
};

// Where a model's arrays went, for later models that share them (0: none).
struct PlacedArrays {
    // Only arrays the model placed itself are noted. A model that borrowed an array keeps 0 here,
    // so a later model naming the borrower gets an array of its own.
    uint32_t meshSets = 0, vertexSets = 0, firstMeshes = 0;
};

// Gives the offset of element `from` in an earlier model's array: an array at 200 with 8-byte
// elements and from = 2 gives 216. The result is 0 for a negative index, for the model itself or a
// later one (not yet in placed), and for a model that noted no such array, for example one of
// another kind. The caller must keep `from` inside the array, as its length is not known here.
uint32_t Shared(const std::vector<PlacedArrays>& placed, int with, uint32_t PlacedArrays::*array, uint32_t from,
                uint32_t elemSize) {
    if (with < 0 || static_cast<size_t>(with) >= placed.size() || !(placed[with].*array)) return 0;
    return placed[with].*array + from * elemSize;
}

// Places one model with the data it points to and returns the model's offset. Each path adds
// exactly one PlacedArrays, even a Block's empty one, so that indices in placed match those in the
// description's model list.
uint32_t PlaceModel(Builder& b, const LandModelDesc& m, std::vector<PlacedArrays>& placed) {
    PlacedArrays mine;
    if (m.kind == LandModelKind::Block) {
        const uint32_t at = b.Place(sizeof(BlockModel));
        b.Pattern(at + offsetof(BlockModel, hostFields08), sizeof(BlockModel::hostFields08));
        b.Pointer(at + offsetof(BlockModel, first), b.Blob(16));
        b.Pointer(at + offsetof(BlockModel, second), b.Blob(16));
        placed.push_back(mine);
        return at;
    }
    if (m.kind == LandModelKind::List) {
        const uint32_t at = b.Place(sizeof(ListModel));
        // Adding the record's own offset gives each list model a different word here.
        b.Put32(at + offsetof(ListModel, hostField04), 0x4C4D0000u + at);
        b.Pattern(at + offsetof(ListModel, hostFields14), sizeof(ListModel::hostFields14));
        uint32_t list = Shared(placed, m.shareVertexSetsWith, &PlacedArrays::vertexSets, m.shareVertexSetsFrom,
                               sizeof(VertexSet));
        // A list found by sharing wins, even where vertexList is false; a failed share falls back
        // to a new list.
        if (!list && m.vertexList) {
            // One record more than asked for, as the list is ended by a marker and not by a count:
            // vertexSets = 2 places three records, and the third gets kVertexSetEnd.
            list = mine.vertexSets = b.Place(sizeof(VertexSet) * (m.vertexSets + 1));
            for (int k = 0; k <= m.vertexSets; ++k) {
                const uint32_t set = list + sizeof(VertexSet) * k;
                b.Pattern(set, sizeof(VertexSet));
                // Only the first byte marks the end. The rest of this record keeps the pattern,
                // and its data field is not recorded as a pointer.
                if (k == m.vertexSets) {
                    b.Put8(set, kVertexSetEnd);
                    continue;
                }
                // The first byte runs 1, 2, 3, 1 and so on, which keeps it different from one
                // record to the next.
                b.Put8(set, static_cast<uint8_t>(1 + k % 3));
                b.Pointer(set + offsetof(VertexSet, data), m.vertexData ? b.Blob(24) : 0);
            }
        }
        b.Pointer(at + offsetof(ListModel, vertexSets), list);
        const int16_t counts[2] = {m.firstMeshCount, m.secondMeshCount};
        const uint32_t fields[2] = {offsetof(ListModel, firstMeshes), offsetof(ListModel, secondMeshes)};
        const uint32_t countFields[2] = {offsetof(ListModel, firstMeshCount), offsetof(ListModel, secondMeshCount)};
        for (int a = 0; a < 2; ++a) {
            // Only the first mesh array can be shared; the second is always the model's own.
            uint32_t meshes =
                a == 0 ? Shared(placed, m.shareMeshesWith, &PlacedArrays::firstMeshes, m.shareMeshesFrom, sizeof(MeshEntry))
                       : 0;
            // A zero or negative count places no array, yet the count is still written below: -1
            // is stored as 0xFFFF beside a null pointer.
            if (!meshes && counts[a] > 0) {
                meshes = b.Place(sizeof(MeshEntry) * counts[a]);
                if (a == 0) mine.firstMeshes = meshes;
                for (int i = 0; i < counts[a]; ++i) {
                    const uint32_t mesh = meshes + sizeof(MeshEntry) * i;
                    b.Put32(mesh + offsetof(MeshEntry, hostField04), 0x4D450000u + mesh);
                    b.Put32(mesh + offsetof(MeshEntry, hostField0C), 0x4D460000u + mesh);
                    b.Pointer(mesh + offsetof(MeshEntry, first), m.meshData ? b.Blob(8) : 0);
                    b.Pointer(mesh + offsetof(MeshEntry, second), m.meshData ? b.Blob(8) : 0);
                }
            }
            b.Pointer(at + fields[a], meshes);
            b.Count16(at + countFields[a], static_cast<uint16_t>(counts[a]));
        }
        placed.push_back(mine);
        return at;
    }
    const uint32_t at = b.Place(sizeof(BasicModel));
    b.Put32(at + offsetof(BasicModel, hostField08), 0x42410000u + at);
    b.Put16(at + offsetof(BasicModel, hostField16), 0x4242);
    b.Pattern(at + offsetof(BasicModel, hostFields18), sizeof(BasicModel::hostFields18));
    b.Pointer(at + offsetof(BasicModel, points), m.arrays ? b.Blob(36) : 0);
    b.Pointer(at + offsetof(BasicModel, normals), m.arrays ? b.Blob(36) : 0);
    uint32_t sets =
        Shared(placed, m.shareMeshSetsWith, &PlacedArrays::meshSets, m.shareMeshSetsFrom, sizeof(BasicMeshSet));
    if (!sets && m.meshSetArray) {
        // A count of 0 still places one zeroed element, so the field can be non-null while the
        // count says there are no mesh sets.
        sets = mine.meshSets = b.Place(sizeof(BasicMeshSet) * (m.meshSetCount ? m.meshSetCount : 1));
        for (uint32_t j = 0; j < m.meshSetCount; ++j) {
            const uint32_t set = sets + sizeof(BasicMeshSet) * j;
            b.Put32(set, 0x4D530000u + set);
            // The fifth field is 0 in every set; only the first four ever get data.
            for (uint32_t k = 0; k < 5; ++k)
                b.Pointer(set + offsetof(BasicMeshSet, arrays) + 4 * k, k == 4 || !m.meshSetData ? 0 : b.Blob(12));
        }
    }
    b.Pointer(at + offsetof(BasicModel, meshSets), sets);
    b.Count16(at + offsetof(BasicModel, meshSetCount), m.meshSetCount);
    b.Pointer(at + offsetof(BasicModel, materials), m.arrays ? b.Blob(20) : 0);
    placed.push_back(mine);
    return at;
}

// Turns a label's place into a file offset, so it may run only after all records are placed.
// Object and model indices out of range give 0, an entry's offset is plain arithmetic, and a raw
// file offset passes through unchecked.
uint32_t Resolve(const LandRef& r, const LandLayout& layout) {
    switch (r.kind) {
    case LandRef::Table: return layout.table;
    case LandRef::Entry: return layout.entries + sizeof(LandEntry) * r.index;
    case LandRef::Object: return r.index < layout.objects.size() ? layout.objects[r.index] : 0;
    case LandRef::Model: return r.index < layout.models.size() ? layout.models[r.index] : 0;
    case LandRef::FileOffset: return r.index;
    }
    return 0;
}

}  // namespace

// The closing zero counts towards the chunk's size, so "abc" makes 4 bytes. With the label tag,
// WriteLandFile builds the data from labels instead and ignores this text unless raw is set.
LandChunkDesc TextChunk(uint32_t tag, const std::string& text) {
    LandChunkDesc c;
    c.tag = tag;
    c.data.assign(text.begin(), text.end());
    c.data.push_back(0);
    return c;
}

std::vector<uint8_t> WriteLandFile(const LandDescription& d, LandLayout* layoutOut) {
    LandLayout layout;
    Builder b(layout);

    if (!d.tableLast) layout.table = b.Place(sizeof(LandTable));
    const size_t entryCount = d.entries.size();
    layout.entries = d.entryArray && entryCount ? b.Place(sizeof(LandEntry) * entryCount) : 0;
    // All objects get their offsets before any is filled, because a child or sibling may come
    // later in the list.
    for (size_t i = 0; i < d.objects.size(); ++i) layout.objects.push_back(b.Place(sizeof(SceneObject)));
    std::vector<PlacedArrays> placed;
    // Models go in order, as sharing looks only at those already placed.
    for (const LandModelDesc& m : d.models) layout.models.push_back(PlaceModel(b, m, placed));

    // An index of -1 or one past the end becomes 0, a null pointer.
    auto objectAt = [&](int i) { return i >= 0 && static_cast<size_t>(i) < layout.objects.size() ? layout.objects[i] : 0; };
    auto modelAt = [&](int i) { return i >= 0 && static_cast<size_t>(i) < layout.models.size() ? layout.models[i] : 0; };

    for (size_t i = 0; i < d.objects.size(); ++i) {
        const LandObjectDesc& o = d.objects[i];
        const uint32_t at = layout.objects[i];
        b.Pattern(at, sizeof(SceneObject));
        b.Put32(at + offsetof(SceneObject, advance), static_cast<uint32_t>(o.advance));
        b.Pointer(at + offsetof(SceneObject, model), modelAt(o.model));
        b.Pointer(at + offsetof(SceneObject, child), objectAt(o.child));
        b.Pointer(at + offsetof(SceneObject, sibling), objectAt(o.sibling));
    }
    for (size_t i = 0; layout.entries && i < entryCount; ++i) {
        const uint32_t at = layout.entries + sizeof(LandEntry) * i;
        b.Pattern(at, sizeof(LandEntry));
        b.Pointer(at + offsetof(LandEntry, object), objectAt(d.entries[i].object));
        b.Put32(at + offsetof(LandEntry, flags), d.entries[i].flags);
    }
    if (d.hasTextureName) {
        layout.textureName = b.Place(static_cast<uint32_t>(d.textureName.size() + 1));
        // The address from Bytes() is used at once and not kept, as the next Place could move the
        // storage.
        std::memcpy(&b.Bytes()[layout.textureName], d.textureName.c_str(), d.textureName.size() + 1);
    }
    if (d.tableLast) layout.table = b.Place(sizeof(LandTable));
    const uint32_t table = layout.table;

    b.Pattern(table, sizeof(LandTable));
    // A negative entryCount stands for the real number. Any other value is written as it is, so a
    // count of 5 can be stored over an array of three entries.
    b.Count16(table + offsetof(LandTable, entryCount),
              static_cast<uint16_t>(d.entryCount < 0 ? static_cast<int32_t>(entryCount) : d.entryCount));
    b.Count16(table + offsetof(LandTable, formatModelCount), static_cast<uint16_t>(d.formatModelCount));
    b.Pointer(table + offsetof(LandTable, entries), layout.entries);
    b.Pointer(table + offsetof(LandTable, textureName), layout.textureName);
    // Written with Put32, not Pointer, so this word does not appear among the layout's pointers.
    b.Put32(table + offsetof(LandTable, textureList), d.textureListWord);

    while (b.Size() % 4) b.Bytes().push_back(0);
    // Only the start of the chunk list is aligned. Chunks follow each other without padding, so a
    // later one can begin at any offset.
    layout.chunkList = b.Size();

    for (const LandChunkDesc& c : d.chunks) {
        std::vector<uint8_t> data = c.data;
        if (c.tag == kTagLabels && !c.raw) {
            data.clear();
            std::vector<uint8_t> names;
            // Names start after all pairs and the end pair, and are addressed from the start of
            // the chunk's data. With two labels namesAt is 24; if the first name is "ab", it sits
            // at 24 and the second at 27, after the closing zero.
            const uint32_t namesAt = static_cast<uint32_t>(8 * (c.labels.size() + 1));
            for (const LandLabelDesc& l : c.labels) {
                const uint32_t pair[2] = {Resolve(l.where, layout), namesAt + static_cast<uint32_t>(names.size())};
                data.insert(data.end(), reinterpret_cast<const uint8_t*>(pair), reinterpret_cast<const uint8_t*>(pair) + 8);
                names.insert(names.end(), l.name.begin(), l.name.end());
                names.push_back(0);
            }
            const uint32_t end[2] = {kLabelEnd, kLabelEnd};
            data.insert(data.end(), reinterpret_cast<const uint8_t*>(end), reinterpret_cast<const uint8_t*>(end) + 8);
            // Skips the tag and size words, which are not appended yet: a chunk starting at 400
            // has its first label word at 408.
            const uint32_t dataAt = b.Size() + 8;
            for (uint32_t w = 0; w < namesAt; w += 4) layout.labelWords.push_back(dataAt + w);
            data.insert(data.end(), names.begin(), names.end());
        }
        // The size counts the data alone, without these 8 bytes.
        const uint32_t head[2] = {c.tag, static_cast<uint32_t>(data.size())};
        layout.chunkSizes.push_back(b.Size() + 4);
        b.Append(head, 8);
        b.Append(data.data(), data.size());
    }
    // The end tag stands alone, with no size word after it.
    const uint32_t end = kTagEnd;
    b.Append(&end, 4);

    std::vector<uint8_t>& bytes = b.Bytes();
    const uint32_t w0 = d.format == LandFormatVariant1 ? kMagicWord0Variant1 : kMagicWord0Variant2;
    // The version takes the top byte of the second word, above the variant's magic bits.
    const uint32_t w1 = (d.format == LandFormatVariant1 ? kMagicLowVariant1 : kMagicLowVariant2) |
                        (static_cast<uint32_t>(kLandFileVersion) << 24);
    const uint32_t head[4] = {w0, w1, table, layout.chunkList};
    std::memcpy(bytes.data(), head, sizeof head);
    layout.fileSize = b.Size();
    if (layoutOut) *layoutOut = layout;
    return bytes;
}

namespace {

// Words for the errno of a failed open, write or rename, the same in both builds.
std::string WriteFailure(int error) {
    switch (error) {
    case ENOENT: return "there is no such folder";
    case ENOTDIR: return "a part of the path is not a folder";
    case EACCES:
    case EPERM: return "access is denied";
    case ENOSPC: return "the disk is full";
    case EROFS: return "the file system is read-only";
    case EISDIR: return "it is a folder";
    default: return "error " + std::to_string(error);
    }
}

// The file that path leads to: a symbolic link is followed, so that the file it names is
// replaced and the link stays. A path naming nothing (or a link naming nothing) is its own.
std::string FileBehind(const std::string& path) {
#ifdef _WIN32
    // Asking for no access rights is enough to query the name, and full sharing lets the open
    // succeed beside other users of the file. The backup flag lets folders be opened too.
    const HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return path;
    char final[MAX_PATH * 4];
    const DWORD n = GetFinalPathNameByHandleA(h, final, sizeof final, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(h);
    // A result of 0 is a failure, and one as large as the buffer means the name did not fit;
    // either way the path is used as given.
    if (n == 0 || n >= sizeof final) return path;
    std::string behind(final, n);
    if (behind.rfind("\\\\?\\", 0) == 0) behind.erase(0, 4);
    return behind;
#else
    std::error_code error;
    // symlink_status looks at the link itself, where status would already have followed it.
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) return path;
    // canonical needs an existing file, so a link that leads nowhere sets error and path itself
    // becomes the target.
    const std::filesystem::path behind = std::filesystem::canonical(path, error);
    return error ? path : behind.string();
#endif
}

// A new file beside target, of a name no other file has: created exclusively, so that no
// file already there (an OUT.part of the user's, a link planted there) is ever touched.
int CreateBeside(const std::string& target, std::string& name) {
#ifdef _WIN32
    const int pid = _getpid();
#else
    const int pid = getpid();
#endif
    // Counts on across calls, so names differ within the process while the process id separates
    // processes: "a.bin.tmp-812-0", then "a.bin.tmp-812-1".
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target + ".tmp-" + std::to_string(pid) + "-" + std::to_string(serial++);
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY, 0666);
        // Only a name already in use is worth another try; any other error would meet the next
        // name as well. After 100 taken names errno is still EEXIST.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// write may take fewer bytes than offered, so the loop goes on from where it stopped. A result of
// 0 counts as failure, since the loop would otherwise make no progress. Empty input succeeds
// without a write.
bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        // Pieces of at most 1 GiB fit the unsigned count and the int result of the Windows call;
        // 2.5 GiB takes at least three writes.
        const size_t piece = std::min<size_t>(bytes.size() - done, 1u << 30);
        const auto n = write(fd, bytes.data() + done, static_cast<unsigned>(piece));
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ReplaceWith(const std::string& from, const std::string& to) {
#ifdef _WIN32
    // The flag is needed because a move on Windows otherwise fails when the target exists.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    // Puts the Windows error into errno, where SaveLandFile looks on both platforms. Anything but
    // denied access becomes EIO, which WriteFailure reports by number.
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return false;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

}  // namespace

bool SaveLandFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* why) {
    // The temporary file must go beside the file behind the link, not beside the link, as the two
    // may be on different volumes.
    const std::string target = FileBehind(path);
    std::string beside;
    const int fd = CreateBeside(target, beside);
    if (fd < 0) {
        if (why) *why = WriteFailure(errno);
        return false;
    }
    bool ok = WriteAll(fd, bytes);
    // Saved at once, because close and remove may change errno.
    int error = errno;
    // close stands on the left of && so that it runs even after a failed write. It also has to
    // come before the rename, since Windows does not move a file that is open this way, and it can
    // itself report a late write error.
    ok = close(fd) == 0 && ok;
    if (ok) {
        ok = ReplaceWith(beside, target);
        error = errno;
    } else if (error == 0) {
        error = errno;
    }
    if (!ok) {
        // Removes the temporary file after a failed write, close or rename; the target has not
        // been replaced at this point.
        std::remove(beside.c_str());
        if (why) *why = WriteFailure(error);
    }
    return ok;
}
