#include <iostream>

#include "tools/lvltool/LvlTool.h"

int main(int argc, char** argv) { return LvlMain(argc, argv, std::cout, std::cerr); }
