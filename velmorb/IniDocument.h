// The config.ini reader: sections of key/value byte strings, kept exactly as written.
// Nothing is trimmed, folded or interpreted here; callers decide what a value means.
#pragma once
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

class IniSection {
public:
    // The value stored under exactly this key, or null.
    const std::string* FindValue(const std::string& key) const;
    void SetValue(std::string key, std::string value);

    // Sorted copy of the entries, for tools and tests; the mod never enumerates.
    std::map<std::string, std::string> Entries() const;

private:
    std::unordered_map<std::string, std::string> values_;
};

// What Load stored, line by line, for tools that explain a file (the mod passes none).
struct IniLineEvent {
    int line;                  // 1-based; a line longer than the buffer counts once per piece start
    bool header;               // a header: section is the name it opened or continued
    const std::string& section;
    const std::string& key;    // entries only
    const std::string& value;  // entries only
    bool hasSplit;             // entries only: an unescaped "=" was present
};
using IniObserver = std::function<void(const IniLineEvent&)>;

class IniDocument {
public:
    IniDocument() = default;
    IniDocument(const IniDocument&) = delete;
    IniDocument& operator=(const IniDocument&) = delete;

    // Clears, rewinds the stream and parses it to the end. The caller closes the stream.
    void Load(std::FILE* stream, const IniObserver* observer = nullptr);
    const IniSection* FindSection(const std::string& name) const;
    void Clear();

    // Sorted copy of every section, for tools and tests.
    std::map<std::string, std::map<std::string, std::string>> Contents() const;

    static constexpr int kLineBufferSize = 1024;

private:
    std::unordered_map<std::string, std::unique_ptr<IniSection>> sections_;
};
