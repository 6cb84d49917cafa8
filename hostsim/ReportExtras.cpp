#include "hostsim/Report.h"

namespace hostsim {

// Each mod's own report section lives in Report<Mod>.cpp.
void PrintVelmhavenExtras(const ModRun& run, FILE* out);
void PrintKestrunExtras(const ModRun& run, FILE* out);
void PrintVelmorbExtras(const ModRun& run, FILE* out);

void PrintModExtras(const ModRun& run, FILE* out) {
    if (run.name == "velmhaven") PrintVelmhavenExtras(run, out);
    else if (run.name == "kestrun") PrintKestrunExtras(run, out);
    else if (run.name == "velmorb") PrintVelmorbExtras(run, out);
}

}  // namespace hostsim
