// Play scripts as text, for modders: one line per frame or range of frames, each naming the
// fields of the frame's state (PlayScript.h) that differ from a fresh FrameState:
//
//   # comments run to the end of the line
//   frames 1-2: label="title screen (mode 2)" mode=2
//   frame 3: label="running" stage=31 present=yes pos=-300,400,-1600 speed=10 camera=0,400,0
//   frames 4-8: stage=31 present=yes speed=10 p2.present=yes
//
// Player 1's fields have no prefix, player 2's the same names after "p2."; a line without a
// label gets "script line N", so that the reports name its frames. Printing then
// parsing gives back the same states bit for bit, save for a NaN's payload and the camera
// values of a frame that does not place the camera (the host never reads them). Portable code.
#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "hostsim/host/PlayScript.h"
#include "hostsim/record/Result.h"

namespace hostsim {

// More frames than this is taken for a mistake, not a script (the built-in ones hold some 60).
constexpr size_t kMaxScriptFrames = 100000;
// A file larger than this is no play script.
constexpr uintmax_t kMaxScriptFileBytes = 16u << 20;

// The script as text; heading, when not empty, is written first as comment lines.
std::string PrintScript(const std::vector<FrameState>& script, const std::string& heading = "");

// The frames of a script's text, or the first thing wrong with it: "line 4: unknown field
// "spede"; did you mean "speed"?".
Result<std::vector<FrameState>> ParseScript(const std::string& text);

// ParseScript of a file's contents; the error begins with shownName ("play.txt: line 4: ...").
Result<std::vector<FrameState>> ReadScriptFile(const std::filesystem::path& path, const std::string& shownName);

// The names of the fields a line can set, in the order they are printed.
std::vector<std::string> ScriptFieldNames();

}  // namespace hostsim
