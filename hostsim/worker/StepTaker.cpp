#include "hostsim/worker/StepTaker.h"

#include <algorithm>
#include <map>
#include <set>

#include "hostsim/host/HostCode.h"
#include "hostsim/host/HostMap.h"
#include "hostsim/host/LiveMemory.h"
#include "hostsim/worker/Session.h"

namespace hostsim {
namespace {

// What changed since the last look, a value whose field the host knows as the whole field.
std::vector<ChangedRange> TakeFields(ImageShadow& shadow) {
    return shadow.Take([](HostAddress a) {
        const HostSpan s = FieldSpan(a);
        return ImageShadow::Span{s.start, s.size};
    });
}

uint32_t ArgValue(const HostCall& c, const RoutineArg& a) {
    switch (a.from) {
    case ArgFrom::Eax: return c.regs.eax;
    case ArgFrom::Ebx: return c.regs.ebx;
    case ArgFrom::Ecx: return c.regs.ecx;
    case ArgFrom::Edx: return c.regs.edx;
    case ArgFrom::Esi: return c.regs.esi;
    case ArgFrom::Edi: return c.regs.edi;
    case ArgFrom::Stack: return c.args[a.stackIndex];
    }
    return 0;
}

// A changed stretch [start, end) of host code widened to the call or jump it lies in: a mod
// that stores a new target over a call keeps its opcode, and the target alone decodes as
// nothing. Bytes a recorded write covers are not taken in.
void WidenToBranch(uint32_t& start, uint32_t& end, const std::set<uint32_t>& recorded) {
    for (uint32_t op = start; op + 4 >= start && op + 5 >= end && op >= kHostCodeStart; --op) {
        const uint8_t b = *HostBytes(op);
        if (b != 0xE8 && b != 0xE9) continue;
        if (op + 5 > kHostCodeEnd || recorded.lower_bound(op) != recorded.lower_bound(op + 5)) return;
        start = op;
        end = std::max(end, op + 5);
        return;
    }
}

// Host code the step changed that none of its recorded writes covers, as code writes of
// its own: the code section changes however the mod wrote to it.
void AddUnrecordedCodeWrites(StepRecord& s) {
    std::set<uint32_t> recorded;
    for (const CodeWrite& w : s.codeWrites)
        for (uint32_t i = 0; i < w.bytes.size(); ++i) recorded.insert(w.address + i);
    // The bytes before each change, by address; the others are as the host holds them now.
    std::map<uint32_t, uint8_t> before;
    std::vector<std::pair<uint32_t, uint32_t>> stretches;
    for (const ChangedRange& r : s.changes)
        for (uint32_t i = 0; i < r.after.size(); ++i) {
            const uint32_t a = r.start + i;
            if (!InHostCode(a) || r.before[i] == r.after[i] || recorded.count(a)) continue;
            before[a] = r.before[i];
            if (!stretches.empty() && stretches.back().second == a) stretches.back().second = a + 1;
            else stretches.push_back({a, a + 1});
        }
    std::vector<std::pair<uint32_t, uint32_t>> widened;
    for (auto [start, end] : stretches) {
        WidenToBranch(start, end, recorded);
        if (!widened.empty() && start <= widened.back().second) widened.back().second = std::max(widened.back().second, end);
        else widened.push_back({start, end});
    }
    for (const auto& [start, end] : widened) {
        CodeWrite w(s.mod, start, {}, {HostBytes(start), HostBytes(end)});
        for (uint32_t a = start; a < end; ++a) {
            const auto it = before.find(a);
            w.before.push_back(it == before.end() ? *HostBytes(a) : it->second);
        }
        w.mod = s.mod;
        w.step = s.step;
        w.frame = s.frame;
        w.throughImport = false;
        s.codeWrites.push_back(std::move(w));
    }
}

std::vector<RecordedCall> Record(const std::vector<HostCall>& calls) {
    std::vector<RecordedCall> out;
    for (const HostCall& c : calls) out.push_back(RecordCall(c));
    return out;
}

}  // namespace

RecordedCall RecordCall(const HostCall& c) {
    RecordedCall r;
    r.routine = c.routine;
    const HostRoutine* routine = FindRoutine(c.routine);
    if (!routine) {
        r.args.push_back({c.args[0], false, {}});
        return r;
    }
    for (const RoutineArg& a : routine->args) {
        CallArg v;
        v.value = ArgValue(c, a);
        if (a.kind == ArgKind::Text) v.isText = TextAt(v.value, v.text);
        r.args.push_back(std::move(v));
    }
    return r;
}

StepTaker::StepTaker(Recorder& recorder, ImageShadow& shadow)
    : recorder_(recorder), shadow_(shadow), reached_(ReachedNow(recorder.services)) {}

StepRecord StepTaker::Take(const std::string& mod, StepKind step, const std::string& entry, int frame) {
    StepRecord s{mod, step, entry, frame, TakeFields(shadow_), WritesOf(recorder_, mod, step, entry, frame), Record(Calls()), {}, {}};
    AddUnrecordedCodeWrites(s);
    s.services.assign(recorder_.services.begin() + static_cast<std::ptrdiff_t>(servicesTaken_), recorder_.services.end());
    servicesTaken_ = recorder_.services.size();
    s.reached = TakeReachedChanges(reached_, ReachedNow(recorder_.services));
    ClearCalls();
    return s;
}

void StepTaker::Skip() {
    TakeFields(shadow_);
    SkipReached();
}

void StepTaker::SkipReached() { reached_ = ReachedNow(recorder_.services); }

}  // namespace hostsim
