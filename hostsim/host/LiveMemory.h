// Reading this process's memory where a mod's pointer may lead anywhere: the runner and the
// inspections use these, so that a wild pointer gives a gap in the report, not a crash.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace hostsim {

// A NUL-terminated text (at most 200 bytes), or false when the address is not readable.
bool TextAt(uint32_t address, std::string& text);

// size bytes at address, or false when they are not all readable.
bool ReadLive(uint32_t address, void* to, size_t size);

template <class T>
bool ReadLive(uint32_t address, T& to) {
    return ReadLive(address, &to, sizeof to);
}

}  // namespace hostsim
