/*
 * Each conversion asks Windows for the output length first, then fills a string of exactly that
 * size. Widening and the way to UTF-8 return an empty string on failure, while the way to the ANSI
 * code page returns no value unless the text survives a round trip unchanged. UTF-8 reaches ANSI
 * by way of UTF-16.
 */
#include "hostsim/loader/CodePages.h"

#include <windows.h>

namespace hostsim {
namespace {

std::wstring Widen(unsigned codePage, const std::string& s) {
    if (s.empty()) return {};
    // The length is passed explicitly, so n counts no terminator and embedded nulls are converted
    // like other characters. A length of zero makes the call fail, hence the early return above.
    const int n = MultiByteToWideChar(codePage, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(codePage, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

}  // namespace

std::wstring WideOfUtf8(const std::string& utf8) { return Widen(CP_UTF8, utf8); }
std::wstring WideOfAnsi(const std::string& ansi) { return Widen(CP_ACP, ansi); }

std::string Utf8OfWide(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, s.data(), n, nullptr, nullptr);
    return s;
}

std::optional<std::string> AnsiOfWide(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    const int size = static_cast<int>(wide.size());
    BOOL lossy = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, nullptr, &lossy);
    // An empty input has already returned an empty string, so zero here can only mean failure.
    if (n <= 0 || lossy) return std::nullopt;
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, s.data(), n, nullptr, nullptr);
    // Back to the same text, or some character was replaced on the way.
    if (WideOfAnsi(s) != wide) return std::nullopt;
    return s;
}

std::optional<std::string> AnsiOfUtf8(const std::string& utf8) { return AnsiOfWide(WideOfUtf8(utf8)); }

unsigned AnsiCodePage() { return GetACP(); }

}  // namespace hostsim
