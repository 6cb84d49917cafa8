// Bytes -> temporary config.ini -> the config checker, which reads it with the mod's reader and
// explains every line.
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
    if (status != 0 && status != 1) std::abort();   // 2 is only for a file that cannot be opened
    if (report.empty()) std::abort();
    return 0;
}
