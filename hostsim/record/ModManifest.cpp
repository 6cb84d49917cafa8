#include "hostsim/record/ModManifest.h"

#include <fstream>

namespace hostsim {

std::string ModIni::Get(const std::string& key) const {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

bool ReadModIni(const std::string& path, ModIni& out, std::string& error) {
    std::ifstream f(path);
    if (!f) {
        error = path + ": cannot open the manifest";
        return false;
    }
    std::string line;
    while (std::getline(f, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        if (line.empty() || line[0] == ';' || eq == std::string::npos) continue;
        out.values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    if (out.Get("DLLFile").empty()) {
        error = path + ": no DLLFile key";
        return false;
    }
    return true;
}

std::string InFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder + name;
    const bool backslash = folder.find('\\') != std::string::npos && folder.find('/') == std::string::npos;
    return folder + (backslash ? "\\" : "/") + name;
}

std::string FolderName(const std::string& folder) {
    const size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

}  // namespace hostsim
