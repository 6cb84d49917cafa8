// Explains a config.ini the way velmorb reads it: what each character gets, and the entries
// the mod ignores without a word. Built on the mod's own reader and name resolution.
#pragma once
#include <string>

// Writes the explanation to report. Returns 0 for a clean file, 1 when there are warnings,
// 2 when the file cannot be opened.
int CheckConfigFile(const std::string& path, std::string& report);
