/*
 * Stamps events with the place the run has reached and a rising sequence number, and keeps one
 * process-wide pointer to the recorder in use, which RecorderScope swaps and puts back.
 */
#include "hostsim/record/Recorder.h"

namespace hostsim {
namespace {

Recorder*& Active() {
    static Recorder shared;   // for test programs that make no recorder of their own
    static Recorder* active = &shared;
    return active;
}

}  // namespace

Recorder::Recorder() { calls.reserve(kCallCapacity); }

void Recorder::At(const std::string& mod, StepKind step, const std::string& entry, int frame) {
    now_.mod = mod;
    now_.step = step;
    now_.entry = entry;
    now_.frame = frame;
}

EventTag Recorder::Tag() {
    EventTag t = now_;
    t.sequence = ++sequence_;
    return t;
}

Recorder& ActiveRecorder() { return *Active(); }

RecorderScope::RecorderScope(Recorder& recorder) : previous_(Active()) { Active() = &recorder; }
// Nested scopes must end innermost first, since each restores the recorder it found.
RecorderScope::~RecorderScope() { Active() = previous_; }

}  // namespace hostsim
