// lvltool: looks into land-table files and writes the sample garden.
//   lvltool info FILE     what the file holds, and whether velmhaven would install it
//   lvltool check FILE    the verdict alone
//   lvltool sample OUT    writes the placeholder garden
// info and check exit with the verdict: LvlExit below. Both name the file's variant by its magic
// ("variant SA2BLVL") and its version byte as "version 3".
#pragma once
#include <ostream>
#include <string>

enum LvlExit : int {
    LvlSound = 0,          // readable, and velmhaven would install it
    LvlFormatFault = 1,    // the reader refuses the file
    LvlUsage = 2,          // the command line is wrong
    LvlCannotRead = 3,     // missing, a folder, unreadable, too large to read (or OUT cannot be written)
    LvlNotInstalled = 4,   // readable, but velmhaven would not install it
};

int LvlInfo(const std::string& path, std::ostream& out);
int LvlCheck(const std::string& path, std::ostream& out);
int LvlSample(const std::string& path, std::ostream& out);
int LvlMain(int argc, char** argv, std::ostream& out, std::ostream& err);
