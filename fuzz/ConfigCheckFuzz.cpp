// Bytes -> temporary config.ini -> the config checker, which reads it the way the mod does and
// explains every piece.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/TempFile.h"
#include "velmorb/ConfigCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzzing::TempPath("config");
    fuzzing::WriteFile(path, data, size);
    std::string report;
    const int status = CheckConfigFile(path, report);
    // A readable file is clean or has warnings; "cannot be opened or read" is for other files.
    if (status != kConfigClean && status != kConfigWarnings) std::abort();
    if (report.empty()) std::abort();
    return 0;
}
