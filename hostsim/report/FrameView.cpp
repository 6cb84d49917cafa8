#include "hostsim/report/FrameView.h"

#include <algorithm>
#include <map>
#include <set>

#include "hostsim/report/Describe.h"
#include "hostsim/report/Lines.h"

namespace hostsim {
namespace {

std::vector<std::string> Effects(const std::vector<RecordedCall>& calls, const std::vector<ChangedRange>& writes,
                                 const AddressBook& book) {
    return FoldRepeats(EffectLines(calls, writes, book));
}

// One host entry: "host ran X: called Y" on one line when it did one thing.
std::vector<ViewLine> EntryLines(const HostEntryRecord& e, const AddressBook& book) {
    const std::vector<std::string> effects = Effects(e.calls, e.writes, book);
    const std::string head = Shown(StepName(StepKind::HostEntry, e.what)) + ":";   // a name a mod gave is part of it
    if (effects.empty()) return {{0, head + " nothing written, no host routine called"}};
    if (effects.size() == 1) return {{0, head + " " + effects[0]}};
    std::vector<ViewLine> out{{0, head}};
    for (const std::string& line : effects) out.push_back({1, line});
    return out;
}

std::string Key(const std::vector<ViewLine>& lines) {
    std::string key;
    for (const ViewLine& l : lines) key += std::to_string(l.depth) + l.text + "\n";
    return key;
}

}  // namespace

std::vector<std::string> FoldRepeats(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (size_t i = 0; i < lines.size();) {
        size_t j = i + 1;
        while (j < lines.size() && lines[j] == lines[i]) ++j;
        out.push_back(j - i == 1 ? lines[i] : lines[i] + " ×" + std::to_string(j - i));
        i = j;
    }
    return out;
}

FrameView FoldFrames(const std::vector<FrameRecord>& frames, const AddressBook& book) {
    // Each host entry's lines per frame, and the frames in which it did what it did most often.
    std::vector<std::vector<std::pair<std::string, std::vector<ViewLine>>>> entries(frames.size());
    std::map<std::string, std::map<std::string, std::vector<int>>> framesBy;   // what -> lines -> frames
    for (size_t i = 0; i < frames.size(); ++i)
        for (const HostEntryRecord& e : frames[i].hostEntries) {
            entries[i].push_back({e.what, EntryLines(e, book)});
            framesBy[e.what][Key(entries[i].back().second)].push_back(frames[i].index);
        }
    std::map<std::string, std::string> usual;   // what -> its lines' key, when it repeats
    for (const auto& [what, byLines] : framesBy) {
        const auto most = std::max_element(byLines.begin(), byLines.end(),
                                           [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
        if (most->second.size() > 1) usual[what] = most->first;
    }

    FrameView view;
    // The usual entries, those of the same frames together, in the order the host runs them.
    std::set<std::string> placed;
    for (size_t i = 0; i < frames.size(); ++i)
        for (const auto& [what, lines] : entries[i]) {
            auto u = usual.find(what);
            if (u == usual.end() || u->second != Key(lines) || !placed.insert(what).second) continue;
            const std::vector<int>& seenIn = framesBy[what][u->second];
            auto group = std::find_if(view.steady.begin(), view.steady.end(),
                                      [&](const SteadyEntries& s) { return s.frames == seenIn; });
            if (group == view.steady.end()) group = view.steady.insert(view.steady.end(), SteadyEntries{seenIn, {}});
            group->lines.insert(group->lines.end(), lines.begin(), lines.end());
        }

    // Each frame's other effects: OnFrame's, then the host entries that did something else.
    for (size_t i = 0; i < frames.size(); ++i) {
        const FrameRecord& f = frames[i];
        std::vector<ViewLine> lines;
        for (const std::string& l : Effects(f.calls, f.writes, book)) lines.push_back({0, l});
        for (const auto& [what, entry] : entries[i]) {
            auto u = usual.find(what);
            if (u == usual.end() || u->second != Key(entry)) lines.insert(lines.end(), entry.begin(), entry.end());
        }
        FrameGroup* last = view.groups.empty() ? nullptr : &view.groups.back();
        if (last && last->label == f.state.label && last->last + 1 == f.index && Key(last->lines) == Key(lines)) {
            last->last = f.index;
            continue;
        }
        view.groups.push_back({f.index, f.index, f.state.label, std::move(lines)});
    }
    return view;
}

}  // namespace hostsim
