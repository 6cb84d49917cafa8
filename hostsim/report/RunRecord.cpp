/*
 * Sorts one mod's steps out of a run's flat step list into the lists the reports read. One pass
 * over the steps fills the load, Init and unload lists and sets the frame steps aside by frame
 * number; a second pass, over the script's frames, builds their records from those. Changes made
 * while loading and by Init are split around the same step's code writes, so that a patched byte
 * is not listed as data too.
 */
#include "hostsim/report/RunRecord.h"

#include <algorithm>
#include <set>

namespace hostsim {
namespace {

// Host bytes written by code patches, so that data ranges leave them out.
std::set<uint32_t> CodeBytes(const std::vector<CodeWrite>& writes) {
    std::set<uint32_t> bytes;
    for (const CodeWrite& w : writes)
        if (InHostRange(w.address))
            for (uint32_t i = 0; i < w.bytes.size(); ++i) bytes.insert(w.address + i);
    return bytes;
}

// Splits each range at its code bytes: 0x100-0x107 with code at 0x102-0x103 gives 0x100-0x101 and
// 0x104-0x107. Each range's before must be at least as long as its after, as one index reads both.
std::vector<ChangedRange> WithoutCode(const std::vector<ChangedRange>& ranges, const std::set<uint32_t>& code) {
    std::vector<ChangedRange> out;
    for (const ChangedRange& r : ranges) {
        ChangedRange cur;
        bool open = false;
        for (uint32_t i = 0; i < r.after.size(); ++i) {
            const uint32_t a = r.start + i;
            if (code.count(a) == 0) {
                if (!open) cur = ChangedRange{a, {}, {}};
                open = true;
                cur.before.push_back(r.before[i]);
                cur.after.push_back(r.after[i]);
            } else if (open) {
                out.push_back(cur);
                open = false;
            }
        }
        // A piece that reaches the range's end meets no code byte to close it.
        if (open) out.push_back(cur);
    }
    // Leave out bytes that changed back (same before and after once split).
    out.erase(std::remove_if(out.begin(), out.end(), [](const ChangedRange& c) { return c.before == c.after; }),
              out.end());
    return out;
}

template <class T>
void Append(std::vector<T>& to, const std::vector<T>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

ModSteps StepsOfMod(const RunSteps& run, const std::string& mod) {
    ModSteps out;
    bool loaded = false;
    std::vector<std::vector<const StepRecord*>> byFrame(run.frames.size());
    for (const StepRecord& s : run.steps) {
        if (s.mod != mod) continue;
        if (s.step == StepKind::Load) {
            // Static initialisation runs inside LoadLibrary, before the loader can watch the
            // mod's process-memory writes: its code changes are those found in the host's code.
            loaded = true;
            out.loadWrites = s.codeWrites;
            Append(out.dataWrites, WithoutCode(s.changes, CodeBytes(s.codeWrites)));
            Append(out.initCalls, s.calls);
            Append(out.services, s.services);
        } else if (s.step == StepKind::Init) {
            out.codeWrites = s.codeWrites;
            Append(out.dataWrites, WithoutCode(s.changes, CodeBytes(s.codeWrites)));
            Append(out.initCalls, s.calls);
            Append(out.services, s.services);
        } else if (s.step == StepKind::Unload) {
            Append(out.unloadWrites, s.codeWrites);
        } else if (s.frame >= 1 && static_cast<size_t>(s.frame) <= byFrame.size()) {
            // Frame 1 goes to slot 0; a step whose frame is outside the script is left out.
            byFrame[static_cast<size_t>(s.frame) - 1].push_back(&s);
        }
    }
    // Without a load step the mod gets no frames; with one it gets a record for every frame, even
    // those where none of its code ran.
    for (size_t i = 0; loaded && i < run.frames.size(); ++i) {
        FrameRecord f;
        f.index = static_cast<int>(i) + 1;
        f.state = run.frames[i];
        // With fewer probes than frames, the later frames keep the zero defaults.
        if (i < run.probes.size()) f.probe = run.probes[i];
        for (const StepRecord* s : byFrame[i]) {
            if (s->step == StepKind::OnFrame) {
                f.calls = s->calls;
                f.writes = s->changes;
            } else if (s->step == StepKind::HostEntry) {
                f.hostEntries.push_back({s->entry, s->calls, s->changes});
            }
        }
        out.frames.push_back(std::move(f));
    }
    for (const FaultRecord& f : run.faults)
        if (f.mod == mod) out.faults.push_back(f);
    return out;
}

}  // namespace hostsim
