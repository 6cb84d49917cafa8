#include "hostsim/Report.h"

namespace hostsim {

void PrintVelmorbExtras(const ModRun& run, FILE* out) {
    (void)run;
    (void)out;
}

}  // namespace hostsim
