// lvltool: looks into land-table files and writes the sample garden.
//   lvltool info FILE     what the file holds
//   lvltool check FILE    exit 0 for a sound file, 1 with the fault and its file offset
//   lvltool sample OUT    writes the placeholder garden
#pragma once
#include <ostream>
#include <string>

int LvlInfo(const std::string& path, std::ostream& out);
int LvlCheck(const std::string& path, std::ostream& out);
int LvlSample(const std::string& path, std::ostream& out);
int LvlMain(int argc, char** argv, std::ostream& out, std::ostream& err);
