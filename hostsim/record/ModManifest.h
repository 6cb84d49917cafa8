// A mod folder's mod.ini, as the simulated loader reads it: key=value lines. Portable, so that
// its fuzz target builds natively.
#pragma once
#include <filesystem>
#include <istream>
#include <map>
#include <string>

#include "hostsim/record/Result.h"

namespace hostsim {

struct ModIni {
    std::map<std::string, std::string> values;   // Name, Author, Version, Description, DLLFile
    std::string Get(const std::string& key) const;
};
// Every key=value line (the first '=' splits; a line without one, empty or starting with ';'
// is skipped; a CR before the line feed is dropped; a later key replaces an earlier one).
// The lines are read one at a time, so the text is never held whole.
ModIni ParseModIni(std::istream& text);
// The file at a UTF-8 path (opened by its wide name on Windows): an error when it cannot be
// opened or names no DLL.
Result<ModIni> ReadModIni(const std::string& utf8Path);

// A UTF-8 path as the file system takes it (wide on Windows).
std::filesystem::path PathOfUtf8(const std::string& utf8Path);

// A folder of the mods folder that is not run, and why.
struct SkippedFolder {
    std::string name, reason;
};

// The last component of a folder path: a mod's name.
std::string FolderName(const std::string& folder);

// A file or folder in folder, joined with the separator the caller's path uses (a backslash
// only in a path that has backslashes and no slash), so that paths print as they were written.
std::string InFolder(const std::string& folder, const std::string& name);

}  // namespace hostsim
