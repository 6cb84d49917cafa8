/*
 * Gives this mod the default play script with no changes.
 */
#include "hostsim/ModProfiles.h"
#include "hostsim/PlayScript.h"

namespace hostsim {

std::vector<FrameState> VelmhavenPlayScript() { return DefaultPlayScript(); }

}  // namespace hostsim
