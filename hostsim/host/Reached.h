// What the host reaches through pointers into memory outside its own image (memory a mod
// owns, or the data module): the land table and the records it leads to, the sequence tables
// the sequence records point to, the stage roster's names, and the start records handed to the
// loader. Each item is keyed by the host field path it hangs from, never by its address, so
// that the combined run can tell who changed it between steps.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "hostsim/record/Events.h"
#include "hostsim/report/RunRecord.h"

namespace hostsim {

struct ReachedItem {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> pointers;   // offsets of its pointer words
    bool text = false;
};
// Path ("objLandTableHero.entries[0].object") -> the item now.
using ReachedContent = std::map<std::string, ReachedItem>;

// The items as they are now in live memory; services: the loader service calls so far.
ReachedContent ReachedNow(const std::vector<ServiceCall>& services);

// What changed from last to now, by path (an item no longer reached has no bytes after);
// last becomes now.
std::vector<ReachedChange> TakeReachedChanges(ReachedContent& last, ReachedContent now);

}  // namespace hostsim
