#include "hostsim/Report.h"

namespace hostsim {

void PrintKestrunExtras(const ModRun& run, FILE* out) {
    (void)run;
    (void)out;
}

}  // namespace hostsim
