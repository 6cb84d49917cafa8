// What a worker (the process that runs mod code) tells the judge (the process that writes the
// reports): as it goes, the step it is about to run and that it ran; at its end, the whole
// record of its run. One file per worker, written with one system call per entry, so that
// what was written stands whatever ends the worker afterwards.
#pragma once
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hostsim/record/Archive.h"
#include "hostsim/report/RunRecord.h"

namespace hostsim {

// The run records field by field, both ways (hostsim/record/Archive.h); the mods' report
// profiles use them for their facts.
void Io(Archive& a, EventTag& t);
void Io(Archive& a, CodeWrite& w);
void Io(Archive& a, ServiceCall& c);
void Io(Archive& a, FaultRecord& f);
void Io(Archive& a, Allocation& b);
void Io(Archive& a, LeftRunning& l);
void Io(Archive& a, ChangedRange& r);
void Io(Archive& a, CallArg& c);
void Io(Archive& a, RecordedCall& c);
void Io(Archive& a, FrameState& s);
void Io(Archive& a, ReachedChange& c);
void Io(Archive& a, StepRecord& s);
void Io(Archive& a, RunSteps& r);
void Io(Archive& a, FileRead& f);
void Io(Archive& a, LeftPointer& p);
void Io(Archive& a, ImageSection& s);
void Io(Archive& a, NamedRange& r);
void Io(Archive& a, AddressBook& b);
void Io(Archive& a, ModIni& ini);
void Io(Archive& a, VariantRun& v);
void Io(Archive& a, ModRun& run);
void Io(Archive& a, CombinedRun& run);

// An entry's kind, its first byte.
enum class JournalEntry : uint8_t {
    StepBegins = 'B',   // a call into mod code begins: mod, step, frame
    StepEnds = 'E',     // it returned (or its fault was caught)
    Threads = 'T',      // the mods whose threads are alive, when that changes
    OutOfMemory = 'M',  // the worker itself ran out of memory during the step last begun
    Result = 'R',       // the run's record; the last entry
};

class JournalWriter {
public:
    explicit JournalWriter(const std::wstring& path);
    ~JournalWriter();
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    bool Open() const { return file_ != INVALID_HANDLE_VALUE; }
    void Step(JournalEntry kind, const std::string& mod, StepKind step, const std::string& entry, int frame);
    void Threads(const std::vector<std::string>& mods);
    void OutOfMemory();
    void Result(const std::string& bytes);

private:
    void Write(JournalEntry kind, const std::string& payload);
    HANDLE file_;
    std::string oomEntry_;   // made beforehand: there is no memory to make it when it is needed
    std::vector<std::string> threads_;
};

// What the judge read back of a worker's journal.
struct WorkerAccount {
    bool readable = true;                 // false: an entry did not parse (the account ends there)
    std::string mod;                      // the step last begun
    StepKind step = StepKind::None;
    std::string entry;
    int frame = 0;
    bool stepEnded = false;               // it returned: the worker was in its own code after it
    std::vector<std::string> threads;     // the mods whose threads were alive then
    bool outOfMemory = false;
    std::optional<std::string> result;    // the run's record, when the worker got that far
};
WorkerAccount ReadJournal(const std::wstring& path);

}  // namespace hostsim
