// Takes the record of each step of a session: what the host bytes, the host code, the host
// routines, the loader services and the items the host reaches through pointers show since
// the step before. One per run; the run's recorder stays the active one while it lives.
#pragma once
#include <string>

#include "hostsim/host/HostImage.h"
#include "hostsim/host/Reached.h"
#include "hostsim/record/Recorder.h"
#include "hostsim/report/RunRecord.h"

namespace hostsim {

// A call that reached a host routine, its arguments read as hostsim/host/HostMap.h describes them.
RecordedCall RecordCall(const HostCall& call);

class StepTaker {
public:
    StepTaker(Recorder& recorder, ImageShadow& shadow);

    // What mod's step (its load, Init, OnFrame, a piece of host code, its unload) did since
    // the last Take or Skip.
    StepRecord Take(const std::string& mod, StepKind step, const std::string& entry, int frame);
    // Forgets what changed since the last step: the host's own stores, or an inspection's,
    // are no mod's.
    void Skip();
    // The same for the reached items alone (the host bytes are put back by the caller).
    void SkipReached();

private:
    Recorder& recorder_;
    ImageShadow& shadow_;
    size_t servicesTaken_ = 0;
    ReachedContent reached_;
};

}  // namespace hostsim
