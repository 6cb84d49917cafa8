// A call that reached a host routine, with its arguments as hostsim/host/HostMap.h describes them
// (texts read as soon as the code that made the call has returned), so that it can be shown
// after the run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace hostsim {

struct CallArg {
    uint32_t value = 0;
    bool isText = false;
    std::string text;
};

struct RecordedCall {
    uint32_t routine = 0;
    std::vector<CallArg> args;
};

}  // namespace hostsim
