#include <cstring>
#include <iostream>

#include "tools/lvltool/LvlTool.h"

int main(int argc, char** argv) {
    // The tool ships with velmhaven and carries its version.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "lvltool (velmhaven) " VELMHAVEN_VERSION "\n";
        return 0;
    }
    return LvlMain(argc, argv, std::cout, std::cerr);
}
