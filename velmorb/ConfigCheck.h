// Explains a config.ini the way velmorb reads it: what each character gets, and the entries
// the mod ignores without a word. Built on the mod's own file reading, reader and name
// resolution (LoadConfigFile, IniDocument, PlanPhysicsSources).
#pragma once
#include <string>

// Exit statuses of velmorb-config check.
inline constexpr int kConfigClean = 0;
inline constexpr int kConfigWarnings = 1;
inline constexpr int kConfigUnreadable = 3;   // cannot be opened, or reading it failed

// Writes the explanation to report and returns one of the statuses above. An unreadable file's
// report is a message for stderr; the others are for stdout.
int CheckConfigFile(const std::string& path, std::string& report);
