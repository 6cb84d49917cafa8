// Explains a config.ini the way velmorb reads it: what each character gets, the entries the mod
// ignores without a word (warnings), and the lines it follows that change nothing (notes). Built on the mod's own file reading, reader and name
// resolution (LoadConfigFile, IniDocument, PlanPhysicsSources).
#pragma once
#include <string>

#include "velmorb/PhysicsSource.h"

// Exit statuses of velmorb-config check.
inline constexpr int kConfigClean = 0;
inline constexpr int kConfigWarnings = 1;
inline constexpr int kConfigUnreadable = 3;   // cannot be opened, or reading it failed

// What the check finds, in its words.
struct ConfigExplanation {
    int status = kConfigUnreadable;
    bool missing = false;                      // there is no file at the path
    std::string unreadable;                    // why the file cannot be used (the whole report then)
    PhysicsPlan plan{};                        // the source per character (unreadable: each its own)
    std::string characters[kCharacterCount];   // the same in words: "copy record 1 \"shadow\", line 2"
    std::string warnings;                      // "no warnings\n", or "2 warnings:\n" and a line each
    // Lines the mod follows that change nothing (a character given its own physics): "", or
    // "2 notes:\n" and a line each. Notes leave the status clean.
    std::string notes;
};
// The file at path, named shownAs in the messages.
ConfigExplanation ExplainConfigFile(const std::string& path, const std::string& shownAs);

// Writes the explanation to report and returns one of the statuses above. An unreadable file's
// report is a message for stderr; the others are for stdout.
int CheckConfigFile(const std::string& path, std::string& report);
