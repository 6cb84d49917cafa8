// Text between the forms Windows takes: UTF-8 (the simulated host's own strings, as
// std::filesystem gives them in this toolchain), UTF-16 (the wide names files are opened by)
// and the ANSI code page (the paths a mod's Init and its fopen take).
#pragma once
#include <optional>
#include <string>

namespace hostsim {

std::wstring WideOfUtf8(const std::string& utf8);
std::string Utf8OfWide(const std::wstring& wide);
// None when a character has no exact form in the ANSI code page.
std::optional<std::string> AnsiOfWide(const std::wstring& wide);
std::optional<std::string> AnsiOfUtf8(const std::string& utf8);
std::wstring WideOfAnsi(const std::string& ansi);
// The ANSI code page's number, for messages.
unsigned AnsiCodePage();

}  // namespace hostsim
