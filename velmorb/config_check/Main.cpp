// velmorb-config: explains a velmorb config.ini the way the mod reads it.
#include <cstdio>
#include <new>
#include <string>

#include "framework/MemoryReserve.h"
#include "velmorb/ConfigCheck.h"

namespace {

constexpr char kUsage[] =
    "usage: velmorb-config check PATH\n"
    "       velmorb-config --help | --version\n"
    "check: what velmorb does with the config.ini at PATH, what it ignores (warnings) and which\n"
    "lines change nothing (notes).\n"
    "Exit status: 0 clean (notes allowed), 1 warnings, 2 wrong command line, 3 the file cannot be\n"
    "opened or read, or is not a plain file.\n";

constexpr int kUsageError = 2;

int Usage(std::FILE* to, int status) {
    std::fputs(kUsage, to);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    // Options that answer on their own. The tool ships with velmorb and carries its version.
    if (argc == 2 && command == "--help") return Usage(stdout, 0);
    if (argc == 2 && command == "--version") {
        std::puts("velmorb-config (velmorb) " VELMORB_VERSION);
        return 0;
    }

    // A PATH starting with "-" is taken for an option; write ./-name for such a file.
    if (argc == 3 && command == "check" && argv[2][0] != '-') {
        // Running out of memory is a verdict (exit 3); the reserve leaves room to say so.
        const MemoryReserve reserve;
        try {
            std::string report;
            const int status = CheckConfigFile(argv[2], report);
            std::fputs(report.c_str(), status == kConfigUnreadable ? stderr : stdout);
            return status;
        } catch (const std::bad_alloc&) {
            std::fputs("velmorb-config: not enough memory left to finish; close other programs and run it again\n",
                       stderr);
            return kConfigUnreadable;
        }
    }
    return Usage(stderr, kUsageError);
}
