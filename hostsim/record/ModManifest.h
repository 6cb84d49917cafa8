// A mod folder's mod.ini, as the simulated loader reads it: key=value lines.
#pragma once
#include <map>
#include <string>

namespace hostsim {

struct ModIni {
    std::map<std::string, std::string> values;   // Name, Author, Version, Description, DLLFile
    std::string Get(const std::string& key) const;
};
// False with a message when the file cannot be read or names no DLL.
bool ReadModIni(const std::string& path, ModIni& out, std::string& error);

// The last component of a folder path: a mod's name.
std::string FolderName(const std::string& folder);

// A file or folder in folder, joined with the separator the caller's path uses (a backslash
// only in a path that has backslashes and no slash), so that paths print as they were written.
std::string InFolder(const std::string& folder, const std::string& name);

}  // namespace hostsim
