/*
 * Turns a mod folder's manifest into a map of keys and values, and handles the path text around
 * it. ReadModIni opens the file through PathOfUtf8, hands the stream to ParseModIni, then uses Get
 * to check the one key it insists on. No state is kept between calls.
 */
#include "hostsim/record/ModManifest.h"

#include <fstream>

namespace hostsim {

std::string ModIni::Get(const std::string& key) const {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

ModIni ParseModIni(std::istream& text) {
    ModIni out;
    std::string line;
    while (std::getline(text, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        if (line.empty() || line[0] == ';' || eq == std::string::npos) continue;
        out.values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

Result<ModIni> ReadModIni(const std::string& utf8Path) {
    std::error_code error;
    std::ifstream f;
    // A directory is not opened, because some standard libraries open one as a stream without
    // complaint; f then stays closed and the next check reports it.
    if (!std::filesystem::is_directory(PathOfUtf8(utf8Path), error)) f.open(PathOfUtf8(utf8Path));
    if (!f.is_open()) return Error{utf8Path + ": cannot open the manifest"};
    ModIni ini = ParseModIni(f);
    // A missing key and an empty value read alike here, and both are refused.
    if (ini.Get("DLLFile").empty()) return Error{utf8Path + ": no DLLFile key"};
    return ini;
}

std::filesystem::path PathOfUtf8(const std::string& utf8Path) {
    return std::filesystem::path(std::u8string(utf8Path.begin(), utf8Path.end()));
}

std::string InFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder + name;
    const bool backslash = folder.find('\\') != std::string::npos && folder.find('/') == std::string::npos;
    return folder + (backslash ? "\\" : "/") + name;
}

// "mods/A" gives "A", but a path that ends in a separator gives "".
std::string FolderName(const std::string& folder) {
    const size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

}  // namespace hostsim
