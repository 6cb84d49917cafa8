/*
 * Finds the host bytes and reached items that more than one mod changed, and works out who wrote
 * them and when. Owners folds the recorded steps into a map from address to writers, Conflicts
 * joins neighbouring addresses into ranges, and ConflictSteps goes back to the steps to replay one
 * such range, which History groups by moment. ReachedConflicts does the like for items known by
 * path. The results rest on the steps being in run order, since a later write replaces an earlier
 * one.
 */
#include "hostsim/report/Conflicts.h"

#include <algorithm>
#include <set>

#include "hostsim/host/HostImage.h"
#include "hostsim/host/HostMap.h"

namespace hostsim {
namespace {

// Adds what is not in to yet, keeping to's order.
void Merge(std::vector<std::string>& to, const std::vector<std::string>& from) {
    for (const std::string& m : from)
        if (std::find(to.begin(), to.end(), m) == to.end()) to.push_back(m);
}

// Keeps one entry per mod and address. The value of the last write stands, while the code flag and
// the threads only accumulate.
void Own(ByteOwners& owners, const std::string& mod, uint32_t address, uint8_t value, bool code,
         const std::vector<std::string>& threads = {}) {
    std::vector<ByteOwner>& list = owners[address];
    auto it = std::find_if(list.begin(), list.end(), [&](const ByteOwner& o) { return o.mod == mod; });
    if (it == list.end()) it = list.insert(list.end(), ByteOwner{mod, false, 0});
    it->code = it->code || code;
    it->value = value;
    Merge(it->threads, threads);
}

// The other mods whose threads ran during a step.
std::vector<std::string> OtherThreads(const StepRecord& s) {
    std::vector<std::string> out;
    for (const std::string& m : s.threadsAlive)
        if (m != s.mod) out.push_back(m);
    return out;
}

// Whether two host bytes belong to one field: the same field of the same element, or both
// outside the fields the host knows.
bool SameField(HostAddress a, HostAddress b) {
    const HostPlace pa = Locate(a), pb = Locate(b);
    // A known and an unknown byte are never one field; past this line both are known.
    if (!pa.field || !pb.field) return !pa.field && !pb.field;
    return pa.field == pb.field && pa.element == pb.element;
}

// Who wrote what a step changed: its mod, or a thread of another mod's that was running then.
std::string Writer(const StepRecord& s) {
    // For a step of A with threads of B and C alive this gives "A or a thread of B or C".
    std::string others;
    for (const std::string& m : OtherThreads(s)) others += (others.empty() ? "" : " or ") + m;
    return others.empty() ? s.mod : s.mod + " or a thread of " + others;
}

}  // namespace

ByteOwners Owners(const CombinedRun& run) {
    ByteOwners owners;
    for (const StepRecord& s : run.steps) {
        const std::vector<std::string> threads = OtherThreads(s);
        // The addresses covered by the step's own code writes. A change found there is already
        // accounted for, and taking it again would name other mods' threads as possible writers.
        std::set<uint32_t> code;
        // The range is tested byte by byte, so a write that crosses the edge of the host keeps the
        // part inside.
        for (const CodeWrite& w : s.codeWrites)
            for (uint32_t k = 0; k < w.bytes.size(); ++k)
                if (InHostRange(w.address + k)) {
                    code.insert(w.address + k);
                    Own(owners, s.mod, w.address + k, w.bytes[k], true);   // its own call
                }
        // A change in the read-only code section can only have come through a code write.
        for (const ChangedRange& r : s.changes)
            for (uint32_t k = 0; k < r.after.size(); ++k)
                if (code.count(r.start + k) == 0)
                    Own(owners, s.mod, r.start + k, r.after[k], InHostCode(r.start + k), threads);
    }
    return owners;
}

std::vector<Conflict> Conflicts(const ByteOwners& owners) {
    std::vector<Conflict> out;
    auto modsOf = [](const std::vector<ByteOwner>& v) {
        std::vector<std::string> m;
        for (const ByteOwner& o : v) m.push_back(o.mod);
        // The lists are in order of first write, which can differ from byte to byte, so they are
        // sorted before they are compared.
        std::sort(m.begin(), m.end());
        return m;
    };
    std::vector<std::string> lastMods;
    // Only the range added last can grow, so this relies on the addresses coming in rising order.
    // A byte with a single writer ends a range, as the next address no longer touches it.
    for (const auto& [address, list] : owners) {
        if (list.size() < 2) continue;
        const std::vector<std::string> mods = modsOf(list);
        // Four neighbouring bytes that A and B both wrote, with a field boundary in the middle,
        // become two conflicts of 2 bytes each.
        if (!out.empty() && out.back().start + out.back().length == address && mods == lastMods &&
            SameField(out.back().start, address)) {
            out.back().length++;
            // Both sides hold the same mods, so each writer gains exactly one byte and its bytes
            // stay as long as the range.
            for (const ByteOwner& o : list)
                for (ConflictWrite& w : out.back().writers)
                    if (w.mod == o.mod) {
                        w.bytes.push_back(o.value);
                        w.code = w.code || o.code;
                        Merge(w.threads, o.threads);
                    }
            continue;
        }
        Conflict c;
        c.start = address;
        c.length = 1;
        for (const ByteOwner& o : list) c.writers.push_back({o.mod, o.code, {o.value}, o.threads});
        out.push_back(std::move(c));
        lastMods = mods;
    }
    return out;
}

std::vector<ConflictStep> ConflictSteps(const CombinedRun& run, const Conflict& c) {
    std::vector<ConflictStep> out;
    std::vector<uint8_t> value(c.length, 0);   // the bytes as the last step left them
    for (const StepRecord& s : run.steps) {
        // The step's writes inside the conflict: (offset, before, after) per byte.
        struct Byte {
            uint32_t offset;
            int before;   // -1: not known
            uint8_t after;
        };
        std::vector<Byte> bytes;
        // True from the start for a place in host code; elsewhere it turns true once a code write
        // touches the conflict.
        bool code = InHostCode(c.start);
        std::set<uint32_t> written;   // offsets its own code writes cover
        bool stored = false;          // a change besides them: another mod's thread may have made it
        // Cuts a write down to the conflict. For a conflict of 4 bytes and a write of 4 that
        // starts 2 before it, k = 2 and 3 land at offsets 0 and 1.
        auto take = [&](uint32_t start, const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, bool isCode) {
            for (uint32_t k = 0; k < after.size(); ++k)
                if (start + k >= c.start && start + k - c.start < c.length) {
                    const uint32_t offset = start + k - c.start;
                    bytes.push_back({offset, k < before.size() ? before[k] : -1, after[k]});
                    code = code || isCode;
                    if (isCode) written.insert(offset);
                    else stored = stored || written.count(offset) == 0;
                }
        };
        // Code writes must go first: the changes look in written to see whether the step's own
        // calls explain them. Being later in bytes, a change also has the last word on a byte's
        // value.
        for (const CodeWrite& w : s.codeWrites) take(w.address, w.before, w.bytes, true);
        for (const ChangedRange& r : s.changes) take(r.start, r.before, r.after, false);
        if (bytes.empty()) continue;
        // The step saw what it replaced; the host's own stores since the last step are in it.
        for (const Byte& b : bytes)
            if (b.before >= 0) value[b.offset] = static_cast<uint8_t>(b.before);
        // Starts from the bytes before the step, so those it did not write keep their value.
        std::vector<uint8_t> now = value;
        for (const Byte& b : bytes) now[b.offset] = b.after;
        // Other mods' threads are named only when some change lies outside the step's own code
        // writes.
        out.push_back({stored ? Writer(s) : s.mod, s.step, s.entry, s.frame, code, value, now});
        value = now;
    }
    return out;
}

// Empty when no other mod's thread ran during the writes, so the note can be appended as it is.
std::string ThreadsNote(const Conflict& c) {
    std::vector<std::string> threads;
    for (const ConflictWrite& w : c.writers) Merge(threads, w.threads);
    std::sort(threads.begin(), threads.end());
    std::string s;
    for (const std::string& m : threads) s += (s.empty() ? "" : " or ") + m;
    return s.empty() ? "" : " (or a thread of " + s + ", which ran meanwhile: the writer cannot be told)";
}

ConflictHistory History(const CombinedRun& run, const Conflict& conflict) {
    // The steps by moment, in run order.
    std::vector<std::pair<std::pair<int, StepKind>, std::vector<ConflictStep>>> moments;
    for (ConflictStep& s : ConflictSteps(run, conflict)) {
        // Every step of a numbered frame falls into that frame's moment, whatever its kind. Frame
        // 0 is split in two: Unload, and everything else under Init.
        const std::pair<int, StepKind> when{s.frame, s.frame                       ? StepKind::None
                                                     : s.step == StepKind::Unload ? StepKind::Unload
                                                                                  : StepKind::Init};
        if (moments.empty() || moments.back().first != when) moments.push_back({when, {}});
        moments.back().second.push_back(std::move(s));
    }
    auto same = [](const std::vector<ConflictStep>& a, const std::vector<ConflictStep>& b) {
        // The frame is not compared, since it differs between the moments this is used on.
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const ConflictStep& x, const ConflictStep& y) {
            return x.mod == y.mod && x.step == y.step && x.entry == y.entry && x.before == y.before && x.after == y.after;
        });
    };
    ConflictHistory h;
    for (const auto& [when, steps] : moments) {
        // These are the names ConflictSteps gave, so "A or a thread of B" counts as a writer apart
        // from "A".
        std::set<std::string> mods;
        for (const ConflictStep& s : steps) mods.insert(s.mod);
        if (mods.size() == 1) {
            // A single writer outside the numbered frames leaves no trace in the history.
            if (when.first) h.aloneFrames[*mods.begin()].push_back(when.first);
            continue;
        }
        if (when.first) {
            h.togetherFrames.push_back(when.first);
            // The last step of the moment decides which value stays; its writer is listed once, in
            // order of first appearance.
            if (std::find(h.keptBy.begin(), h.keptBy.end(), steps.back().mod) == h.keptBy.end())
                h.keptBy.push_back(steps.back().mod);
        }
        ConflictMoment* last = h.together.empty() ? nullptr : &h.together.back();
        // Frames 5, 6 and 7 with the same steps become one entry from 5 to 7. A skipped frame or
        // another value starts a new entry, and moments of frame 0 are never joined.
        if (last && when.first && last->last + 1 == when.first && same(last->steps, steps)) {
            last->last = when.first;
            continue;
        }
        h.together.push_back({when.first, when.first, when.second, steps});
    }
    return h;
}

std::vector<ReachedConflict> ReachedConflicts(const CombinedRun& run) {
    std::map<std::string, ReachedConflict> byPath;
    for (const StepRecord& s : run.steps)
        for (const ReachedChange& c : s.reached) {
            // The first change to a path creates its item; pointers and text are then those of the
            // latest change, while mods and steps collect.
            ReachedConflict& item = byPath[c.path];
            item.path = c.path;
            item.pointers = c.pointers;
            item.text = c.text;
            if (std::find(item.mods.begin(), item.mods.end(), s.mod) == item.mods.end()) item.mods.push_back(s.mod);
            item.steps.push_back({s.mod, s.step, s.entry, s.frame, c.before, c.after});
        }
    std::vector<ReachedConflict> out;
    // Items come out sorted by path. One that a single mod changed, however often, is dropped.
    for (auto& [path, item] : byPath)
        if (item.mods.size() > 1) out.push_back(std::move(item));
    return out;
}

}  // namespace hostsim
