// The profile of every DLL that matches no mod's own profile: the generic script, no
// inspection, and on the reports' side the generic sections alone.
#include "hostsim/worker/ModProfiles.h"

namespace hostsim {
namespace {

[[maybe_unused]] const bool registered = RegisterModProfile({"", 0, "", 0, false, &DefaultPlayScript, nullptr, nullptr, nullptr, {}});

}  // namespace
}  // namespace hostsim
