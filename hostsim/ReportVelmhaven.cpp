#include "hostsim/Report.h"

namespace hostsim {

void PrintVelmhavenExtras(const ModRun& run, FILE* out) {
    (void)run;
    (void)out;
}

}  // namespace hostsim
