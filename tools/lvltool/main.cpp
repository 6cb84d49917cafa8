#include <cstring>
#include <iostream>

#include "tools/lvltool/LvlTool.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// A file too large for memory is a verdict (exit 3), as in the release build: no sanitizer abort.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif
#endif

int main(int argc, char** argv) {
    // The tool ships with velmhaven and carries its version.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "lvltool (velmhaven) " VELMHAVEN_VERSION "\n";
        return 0;
    }
    return LvlMain(argc, argv, std::cout, std::cerr);
}
