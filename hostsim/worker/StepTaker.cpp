#include "hostsim/worker/StepTaker.h"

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
