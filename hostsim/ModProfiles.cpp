#include "hostsim/ModProfiles.h"

namespace hostsim {

const ModProfile& ProfileFor(const std::string& modName) {
    static const std::vector<ModProfile> profiles = {
        {"velmhaven", &VelmhavenPlayScript, &NameVelmhavenAddresses, &ReadVelmhavenInputs, &InspectVelmhaven, {},
         &VelmhavenText, nullptr},
        {"kestrun", &KestrunPlayScript, nullptr, nullptr, &InspectKestrun, {}, &KestrunText, &KestrunHtml},
        {"velmorb", &VelmorbPlayScript, nullptr, &ReadVelmorbInputs, &InspectVelmorb, VelmorbVariants(), &VelmorbText,
         &VelmorbHtml},
    };
    static const ModProfile fallback = {"", &DefaultPlayScript, nullptr, nullptr, nullptr, {}, nullptr, nullptr};
    for (const ModProfile& p : profiles)
        if (p.name == modName) return p;
    return fallback;
}

}  // namespace hostsim
