// One temporary file per fuzzing process, rewritten for every input.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fuzzing {

// Removed when the process ends normally; a crash leaves it behind in TMPDIR.
struct TempFile {
    std::string path;
    ~TempFile() { unlink(path.c_str()); }
};

inline const std::string& TempPath(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    static TempFile file{std::string(dir && *dir ? dir : "/tmp") + "/fuzz-" + name + "-XXXXXX"};
    const int fd = mkstemp(file.path.data());
    if (fd < 0) std::abort();
    close(fd);
    return file.path;
}

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0) std::abort();
}

}  // namespace fuzzing
