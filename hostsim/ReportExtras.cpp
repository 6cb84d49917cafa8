#include "hostsim/Report.h"

namespace hostsim {

void PrintModExtras(const ModRun& run, FILE* out) {
    (void)run;
    (void)out;
}

}  // namespace hostsim
