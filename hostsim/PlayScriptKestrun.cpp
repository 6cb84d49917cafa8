#include "hostsim/PlayScript.h"

namespace hostsim {

std::vector<FrameState> KestrunPlayScript() { return DefaultPlayScript(); }

}  // namespace hostsim
