// Bytes -> temporary file -> ReadModIni, the loader's way of reading mod.ini; the keys and
// values must equal a plain reading of the rules (lines split at line feeds, one CR before
// the line feed dropped, empty lines, ';' lines and lines without '=' skipped, the first '='
// splits, a later key wins), and a file without DLLFile must be refused saying so.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "fuzz/TempFile.h"
#include "hostsim/record/ModManifest.h"

namespace {

std::map<std::string, std::string> Reference(std::string_view text) {
    std::map<std::string, std::string> out;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t eq = line.find('=');
        if (line.empty() || line[0] == ';' || eq == std::string_view::npos) continue;
        out[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzzing::TempPath("modini");
    fuzzing::WriteFile(path, data, size);
    const std::map<std::string, std::string> expected = Reference({reinterpret_cast<const char*>(data), size});
    const hostsim::Result<hostsim::ModIni> ini = hostsim::ReadModIni(path);
    const auto dll = expected.find("DLLFile");
    if (dll == expected.end() || dll->second.empty()) {
        if (ini || ini.error() != path + ": no DLLFile key") std::abort();
        return 0;
    }
    if (!ini || ini->values != expected) std::abort();
    return 0;
}
