#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>

#include "framework/MemoryReserve.h"
#include "tools/lvltool/LvlTool.h"

int main(int argc, char** argv) {
    // The tool ships with velmhaven and carries its version.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "lvltool (velmhaven) " VELMHAVEN_VERSION "\n";
        return 0;
    }
    // A file too large for memory is a verdict (exit 3); the reserve leaves room to say so.
    const MemoryReserve reserve;
    try {
        return LvlMain(argc, argv, std::cout, std::cerr);
    } catch (const std::bad_alloc&) {
        std::cout.flush();
        std::fputs("lvltool: not enough memory left to finish; close other programs and run it again\n", stderr);
        return LvlCannotRead;
    }
}
