// velmorb-config check PATH: explains a velmorb config.ini; exit 0 when it is clean.
#include <cstdio>
#include <cstring>
#include <string>

#include "velmorb/ConfigCheck.h"

int main(int argc, char** argv) {
    // The tool ships with velmorb and carries its version.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("velmorb-config (velmorb) " VELMORB_VERSION);
        return 0;
    }
    if (argc != 3 || std::strcmp(argv[1], "check") != 0) {
        std::fprintf(stderr, "usage: velmorb-config check PATH\n");
        return 2;
    }
    std::string report;
    const int status = CheckConfigFile(argv[2], report);
    std::fputs(report.c_str(), status == 2 ? stderr : stdout);
    return status;
}
