// Writes large config.ini seeds for the ini and config fuzzers into OUT/ini and OUT/config:
// files of realistic shape at 16 KiB, 256 KiB and 1 MiB, the sizes and line ends the committed
// 4 KiB corpus never reaches. Deterministic; made at build time into the build tree.
//   fuzz_make_config_seeds OUT
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "velmorb/PhysicsSource.h"

namespace {

constexpr size_t kMaxSize = 1 << 20;   // the targets' -max_len

struct Seeds {
    std::mt19937 random{2024};
    std::vector<std::pair<std::string, std::string>> files;

    const std::string& Key() { return CharacterConfigKeys[random() % kCharacterCount]; }
    const std::string& Name() { return PhysicsSourceNames[random() % kPhysicsSourceCount]; }
    // A name or key with one letter changed, dropped or doubled: the checker's suggestion search.
    std::string Misspelt(std::string s) {
        const size_t at = random() % s.size();
        switch (random() % 3) {
        case 0: s[at] = static_cast<char>('a' + random() % 26); break;
        case 1: s.erase(at, 1); break;
        default: s.insert(at, 1, s[at]); break;
        }
        return s;
    }
    // Lines from make() until the file would pass each size: small ones fuzz fast, the
    // largest reach the targets' limit.
    template <typename Make>
    void Add(const std::string& name, const std::string& head, Make make) {
        for (const size_t size : {kMaxSize / 64, kMaxSize / 4, kMaxSize}) {
            std::string text = head;
            for (std::string line = make(); text.size() + line.size() <= size; line = make()) text += line;
            files.emplace_back(name + "-" + std::to_string(size / 1024) + "k.ini", text);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_config_seeds OUT\n");
        return 2;
    }
    Seeds s;
    int n = 0;
    s.Add("many-entries", "", [&] {
        return ++n % 50 ? "Key" + std::to_string(n) + "=value " + std::to_string(n) + "\n" : s.Key() + "=" + s.Name() + "\n";
    });
    s.Add("near-misses", "", [&] { return s.Misspelt(s.Key()) + "= " + s.Misspelt(s.Name()) + "\t\n"; });
    s.Add("crlf", "; written on Windows\r\n", [&] { return s.Key() + "=" + s.Name() + " ; note\r\n"; });
    s.Add("cr-only", "", [&] { return s.Key() + "=" + s.Name() + "\r"; });
    s.Add("bom", "\xEF\xBB\xBF", [&] { return s.Key() + "=" + s.Name() + "\n"; });
    s.Add("duplicates", "", [&] { return "Sonic=" + s.Name() + "\n"; });
    n = 0;
    s.Add("many-headers", "", [&] {
        ++n;
        if (n % 7 == 0) return std::string("[]\n") + s.Key() + "=" + s.Name() + "\n";
        if (n % 5 == 0) return "[Section" + std::to_string(n) + "] " + s.Key() + "=" + s.Name() + "\n";
        return "[Section" + std::to_string(n % 100) + "]\n" + s.Key() + "=" + s.Name() + "\n";
    });
    // Lines of 1021 to 1025 bytes put escapes, CRs and line feeds at the 1023-byte piece edge.
    n = 0;
    s.Add("piece-edges", "", [&] {
        const size_t length = 1021 + n++ % 5;
        std::string line = s.Key() + "=" + s.Name();
        line += std::string(length - line.size() - 2, 'x');
        const char* ends[] = {"\\\n", "\r\n", "\\\r\n", ";\n", "\r\r"};
        return line + ends[n % 5];
    });
    s.Add("long-lines", "", [&] { return s.Key() + "=" + std::string(3000 + s.random() % 3000, 'v') + "\\=\\;\\\\\n"; });
    std::string junk;
    for (int i = 0; i < 4096; ++i) junk += static_cast<char>(s.random());
    s.Add("ctrl-z", "Sonic=shadow\x1A", [&] { return junk; });
    s.Add("nul-and-cr", "", [&] { return s.Key() + std::string("=\0", 2) + s.Name() + "\r" + s.Key() + "=x\n"; });

    for (const char* target : {"ini", "config"}) {
        const std::filesystem::path dir = std::filesystem::path(argv[1]) / target;
        std::filesystem::create_directories(dir);
        for (const auto& [name, text] : s.files) {
            std::FILE* f = std::fopen((dir / name).string().c_str(), "wb");
            if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
                std::fprintf(stderr, "fuzz_make_config_seeds: cannot write %s\n", (dir / name).string().c_str());
                return 1;
            }
        }
    }
    return 0;
}
