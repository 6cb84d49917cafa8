#include "hostsim/PlayScript.h"

namespace hostsim {

std::vector<FrameState> VelmorbPlayScript() { return DefaultPlayScript(); }

}  // namespace hostsim
