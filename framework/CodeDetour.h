// Diverts the start of a host routine to a hook and keeps the original instructions callable.
#pragma once
#include <cstdint>
#include "framework/HostAddresses.h"

class CodeDetour {
public:
    // Installs at once. Throws std::runtime_error with one of three fixed messages.
    CodeDetour(HostAddress start, HostAddress end, const void* hook, bool restoreOnDestroy);
    ~CodeDetour();
    CodeDetour(const CodeDetour&) = delete;
    CodeDetour& operator=(const CodeDetour&) = delete;

    HostAddress start;
    const void* hook;
    uint8_t* savedCode;   // copied host bytes + jump back to end; the hooks call it
    int32_t length;
    bool restoreOnDestroy;
};
