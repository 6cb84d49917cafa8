// Writes seeds for the pe and modini fuzzers into OUT/pe and OUT/modini: small DLLs made by
// tests/loader/PeBuilder.h in the shapes the reader follows (exports, a symbol table with long
// names, a debug link, many exports; fuzz/corpus/pe holds these), and inputs at the targets'
// 1 MiB -max_len: a DLL whose symbol table fills it, a mod.ini of one long line and one of
// many short ones. Deterministic; made at build time into the build tree.
//   fuzz_make_reader_seeds OUT
#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <string>

#include "tests/loader/PeBuilder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_reader_seeds OUT\n");
        return 2;
    }
    using namespace pe_builder;
    constexpr size_t kMaxLen = 1 << 20;   // the targets' -max_len
    const std::filesystem::path out = std::filesystem::path(argv[1]) / "pe", ini = std::filesystem::path(argv[1]) / "modini";
    std::filesystem::create_directories(out);
    std::filesystem::create_directories(ini);
    auto write = [&](const char* name, const PeShape& shape) {
        const Built b = Build(shape);
        std::ofstream(out / name, std::ios::binary).write(reinterpret_cast<const char*>(b.bytes.data()),
                                                         static_cast<std::streamsize>(std::min(b.bytes.size(), kMaxLen)));
    };
    write("plain.dll", {});
    PeShape symbols;
    symbols.symbols = {{"_Init", 1, 0}, {"_ALongerSymbolName", 3, 0x10}, {"_Static", 2, 4, 3}};
    write("symbols.dll", symbols);
    PeShape link;
    link.debugLink = "plain.dll.debug";
    link.debugCrc = 0x12345678;
    write("debuglink.dll", link);
    PeShape many;
    for (int i = 0; i < 100; ++i) many.exports.push_back({"Export" + std::to_string(i), kTextRva + static_cast<uint32_t>(i)});
    write("many-exports.dll", many);
    PeShape forwarded;
    forwarded.exports.push_back({"Forwarded", kRdataRva + 4});
    write("forwarded.dll", forwarded);
    PeShape large;   // 18 bytes a symbol, short names but the first: about 1 MiB
    for (uint32_t i = 0; i < 55000; ++i) large.symbols.push_back({i ? "_Sym" + std::to_string(i % 1000) : "_ALongName", 1, i});
    write("large-symbols.dll", large);

    std::ofstream(ini / "long-line.ini", std::ios::binary)
        << "DLLFile=a.dll\nDescription=" << std::string(kMaxLen - 40, 'x') << "\n";
    std::ofstream lines(ini / "many-lines.ini", std::ios::binary);
    lines << "DLLFile=a.dll\n";
    for (size_t i = 0; i < kMaxLen / 8; ++i) lines << "k" << i % 1000 << "=v\r\n";
    return 0;
}
