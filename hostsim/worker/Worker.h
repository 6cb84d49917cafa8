// The worker: the process that runs mod code. The judge (hostsim/judge/) starts one for each
// mod alone and one for all mods together; each writes its journal (hostsim/journal/) as it
// goes and its run's record at the end, and prints nothing the reports need.
//   hostsim.exe --worker alone --journal FILE [--symbols DIR]... [--time-limit MS] FOLDER
//   hostsim.exe --worker together --journal FILE [--symbols DIR]... [--time-limit MS]
//               --scripts NAME,NAME... FOLDER...
// Either also takes --script FILE --script-name NAME: the play script file every run plays
// in place of the profiles' scripts (the judge's checked copy of it), and its name as given.
#pragma once

namespace hostsim {

// The worker's own exit statuses; anything else is how the mod code ended it.
constexpr int kWorkerDone = 0, kWorkerUsage = 2, kWorkerCannotStart = 3, kWorkerOutOfMemory = 0x7E0D;

// argv as main got it, with argv[1] == "--worker".
int RunWorker(int argc, wchar_t** argv);

}  // namespace hostsim
