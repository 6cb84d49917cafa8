/*
 * Turns run records into bytes and back, and keeps a worker's journal as a file of tagged,
 * length-prefixed entries. Each Io function lists its record's fields once for both directions, so
 * the order of the names is itself the format and a change has to reach writer and reader
 * together. JournalWriter frames payloads and appends them. ReadJournal walks the entries in file
 * order and folds them into one WorkerAccount, where a later step replaces an earlier one and a
 * bad entry ends the walk but keeps what came before.
 */
#include "hostsim/journal/Journal.h"

#include <filesystem>
#include <fstream>

#include "hostsim/report/ReportProfiles.h"

namespace hostsim {

// --- the records, field by field ---------------------------------------------------------

void Io(Archive& a, EventTag& t) { Fields(a, t.sequence, t.mod, t.step, t.entry, t.frame); }
// The cast selects the EventTag overload, so the five tag fields go ahead of the record's own;
// without it the call would not reach the base's Io.
void Io(Archive& a, CodeWrite& w) {
    Fields(a, static_cast<EventTag&>(w), w.module, w.address, w.before, w.bytes, w.throughImport);
}
void Io(Archive& a, ServiceCall& c) {
    Fields(a, static_cast<EventTag&>(c), c.module, c.slotOffset, c.slot, c.args, c.texts, c.record);
}
void Io(Archive& a, FaultRecord& f) { Fields(a, static_cast<EventTag&>(f), f.code, f.address, f.kind); }
void Io(Archive& a, Allocation& b) { Fields(a, static_cast<EventTag&>(b), b.module, b.address, b.size); }
void Io(Archive& a, LeftRunning& l) { Fields(a, static_cast<EventTag&>(l), l.kind, l.address, l.atUnload, l.intoImage); }
void Io(Archive& a, ChangedRange& r) { Fields(a, r.start, r.before, r.after); }
void Io(Archive& a, CallArg& c) { Fields(a, c.value, c.isText, c.text); }
void Io(Archive& a, RecordedCall& c) { Fields(a, c.routine, c.args); }
void Io(Archive& a, FrameState& s) {
    Fields(a, s.label, s.mode, s.stage, s.characterNumber, s.players, s.setCamera, s.cameraX, s.cameraY, s.cameraZ,
           s.colourPhase, s.colourStep);
}
void Io(Archive& a, ReachedChange& c) { Fields(a, c.path, c.before, c.after, c.pointers, c.text); }
void Io(Archive& a, StepRecord& s) {
    Fields(a, s.mod, s.step, s.entry, s.frame, s.changes, s.codeWrites, s.calls, s.services, s.reached, s.threadsAlive);
}
void Io(Archive& a, RunSteps& r) { Fields(a, r.frames, r.probes, r.steps, r.faults, r.leftRunning, r.blocksLeft); }
void Io(Archive& a, FileRead& f) {
    Fields(a, f.path, f.opened, f.found, f.unopened, f.size, f.about, f.verdict, f.notes, f.findings, f.used);
}
void Io(Archive& a, LeftPointer& p) { Fields(a, p.at, p.handedTo, p.value); }
void Io(Archive& a, ImageSection& s) { Fields(a, s.name, s.rva, s.size, s.readOnlyData); }
void Io(Archive& a, NamedRange& r) { Fields(a, r.name, r.start, r.size, r.image, r.symbols, r.sections); }
void Io(Archive& a, AddressBook& b) { Fields(a, b.ranges); }
void Io(Archive& a, ModIni& ini) { Fields(a, ini.values); }

// A mod's facts, in the words of its report profile (the profile is known once the name is).
void IoFacts(Archive& a, const std::string& profile, std::any& facts) {
    // When reading, this first value is replaced by the stored flag on the next line, so absent
    // facts cost nothing but the flag.
    bool present = facts.has_value();
    Io(a, present);
    if (!present) return;
    const ReportProfile& p = ReportProfileNamed(profile);
    if (p.ioFacts) p.ioFacts(a, facts);
}

void Io(Archive& a, VariantRun& v) { Fields(a, v.label, v.run, v.notCopied); }

void Io(Archive& a, ModRun& r) {
    Fields(a, r.name, r.error, r.profile, r.scriptFile, r.ini, r.preferredBase, r.exports, r.info, r.hasOnFrame, r.steps,
           r.filesRead, r.codeLeft, r.leftPointers, r.book, r.symbolsNotRead, r.allocationsRefused, r.noFolder);
    // The facts come after the fields above because reading needs r.profile filled in to choose
    // the profile that decodes them.
    IoFacts(a, r.profile, r.facts);
    Io(a, r.variants);
}

// leftOut is not carried: the judge sets it itself once it has read the record.
void Io(Archive& a, CombinedRun& r) { Fields(a, static_cast<RunSteps&>(r), r.mods, r.errors, r.book); }

// --- the file ------------------------------------------------------------------------------

namespace {

// One kind byte, four length bytes in the machine's own order, then the payload: 10 bytes of
// payload make an entry of 15. The length has 32 bits, so a payload must stay under 4 GiB.
std::string Entry(JournalEntry kind, const std::string& payload) {
    std::string e(1, static_cast<char>(kind));
    const uint32_t n = static_cast<uint32_t>(payload.size());
    e.append(reinterpret_cast<const char*>(&n), sizeof n);
    return e + payload;
}

std::string StepPayload(const std::string& mod, StepKind step, const std::string& entry, int frame) {
    Archive a = Archive::Writer();
    // Io takes its values by non-const reference even when writing, hence the copies.
    std::string m = mod, e = entry;
    Fields(a, m, step, e, frame);
    return a.Bytes();
}

}  // namespace

JournalWriter::JournalWriter(const std::wstring& path)
    : file_(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                        nullptr)),
      oomEntry_(Entry(JournalEntry::OutOfMemory, "")) {}

JournalWriter::~JournalWriter() {
    if (Open()) CloseHandle(file_);
}

void JournalWriter::Write(JournalEntry kind, const std::string& payload) {
    if (!Open()) return;
    const std::string e = Entry(kind, payload);
    // One write per entry: an entry is there whole or, if the worker ends inside the write, cut.
    for (size_t at = 0; at < e.size();) {
        DWORD wrote = 0;
        // At most 16 MiB goes into one call, so a 40 MiB entry takes three: 16, 16 and 8.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(e.size() - at, 1u << 24));
        // A failure is not reported to the caller; an entry stopped partway is what the reader
        // finds as cut.
        if (!WriteFile(file_, e.data() + at, chunk, &wrote, nullptr) || wrote == 0) return;
        at += wrote;
    }
}

void JournalWriter::Step(JournalEntry kind, const std::string& mod, StepKind step, const std::string& entry, int frame) {
    Write(kind, StepPayload(mod, step, entry, frame));
}

void JournalWriter::Threads(const std::vector<std::string>& mods) {
    // The list starts empty here and in the reader's account, so an empty first list needs no
    // entry. The comparison heeds order.
    if (mods == threads_) return;
    threads_ = mods;
    Archive a = Archive::Writer();
    Io(a, threads_);
    Write(JournalEntry::Threads, a.Bytes());
}

void JournalWriter::OutOfMemory() {
    DWORD wrote = 0;
    // Goes round Write, which builds a new string for each entry and so would need memory just
    // when there is none.
    if (Open()) WriteFile(file_, oomEntry_.data(), static_cast<DWORD>(oomEntry_.size()), &wrote, nullptr);
}

void JournalWriter::Result(const std::string& bytes) { Write(JournalEntry::Result, bytes); }

// More than any run of the three mods writes by far (about 2 MiB); a journal larger than this is
// not a worker's account.
constexpr std::streamoff kJournalLimit = 256 << 20;

WorkerAccount ReadJournal(const std::wstring& path) {
    WorkerAccount out;
    std::ifstream f(std::filesystem::path(path), std::ios::binary | std::ios::ate);
    // A journal that cannot be opened counts as empty: the account keeps its defaults, readable
    // with no step and no result.
    const std::streamoff size = f ? static_cast<std::streamoff>(f.tellg()) : 0;
    if (size < 0 || size > kJournalLimit) {
        out.readable = false;
        return out;
    }
    std::string bytes(static_cast<size_t>(size), '\0');
    f.seekg(0);
    f.read(bytes.data(), size);
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t left = bytes.size();
    while (left) {
        uint32_t n = 0;
        // The length is copied out once five bytes are known to be there, which also keeps left -
        // 5 from wrapping. With 12 bytes left, a length of 8 exceeds the remaining 7 and the entry
        // is cut.
        if (left < 5 || (std::memcpy(&n, p + 1, 4), n > left - 5)) {
            out.readable = false;   // cut: the worker ended inside a write, or wrote something else
            break;
        }
        const auto kind = static_cast<JournalEntry>(p[0]);
        Archive a = Archive::Reader(p + 5, n);
        switch (kind) {
        case JournalEntry::StepBegins:
        case JournalEntry::StepEnds:
            Fields(a, out.mod, out.step, out.entry, out.frame);
            if (out.step > StepKind::Thread) out.readable = false;
            // A later StepBegins sets this back to false, so it tells whether the last step entry
            // was an end.
            out.stepEnded = kind == JournalEntry::StepEnds;
            break;
        case JournalEntry::Threads: Io(a, out.threads); break;
        case JournalEntry::OutOfMemory: out.outOfMemory = true; break;
        // Kept undecoded, since the caller knows whether it holds a ModRun or a CombinedRun.
        case JournalEntry::Result: out.result = std::string(reinterpret_cast<const char*>(p + 5), n); break;
        default: out.readable = false;
        }
        // Bytes left over mean the payload is not what its kind promises; a Result is exempt
        // because its archive was never read from here.
        if (!out.readable || a.Failed() || (a.Left() && kind != JournalEntry::Result)) {
            out.readable = false;
            break;
        }
        p += 5 + n;
        left -= 5 + n;
    }
    return out;
}

}  // namespace hostsim
