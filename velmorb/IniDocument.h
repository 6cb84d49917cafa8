// The config.ini reader: sections of key/value byte strings, kept exactly as written.
// Nothing is trimmed, folded or interpreted here; callers decide what a value means.
#pragma once
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

class IniSection {
public:
    // The value stored under exactly this key, or null.
    const std::string* FindValue(const std::string& key) const;
    void SetValue(std::string key, std::string value);

    // Sorted copy of the entries, for tools and tests; the mod never enumerates.
    std::map<std::string, std::string> Entries() const;
    size_t EntryCount() const { return values_.size(); }

private:
    std::unordered_map<std::string, std::string> values_;
};

// What Load made of each piece it read, for tools that explain a file (the mod passes none).
struct IniLineEvent {
    enum Kind { Nothing, Header, Entry };
    // What ended the piece's text before the end of the piece.
    enum Cut { NoCut, Comment, CarriageReturn, Nul };
    Kind kind;
    int line;                  // 1-based: the line feeds read before this piece, plus one
    int column;                // 1-based byte column where the piece starts: 1, or 1024, 2047, ... in a long line
    const std::string& section;   // the section an entry went to, or the one a header opened
    const std::string& key;    // entries only
    const std::string& value;  // entries only
    bool hasSplit;             // entries only: an unescaped "=" was present
    Cut cut;
    std::string_view dropped;     // the raw bytes after the cut, without the piece's line feed
    std::string_view afterClose;  // headers only: the text after the last "]"
    bool bracketFirst;            // the piece's first byte is an unescaped "[" (a header once a "]" closes it)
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
    size_t SectionCount() const { return sections_.size(); }

    static constexpr int kLineBufferSize = 1024;

private:
    std::unordered_map<std::string, std::unique_ptr<IniSection>> sections_;
};
