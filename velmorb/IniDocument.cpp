#include "velmorb/IniDocument.h"

#include <algorithm>
#include <cstring>

const std::string* IniSection::FindValue(const std::string& key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

void IniSection::SetValue(std::string key, std::string value) { values_[std::move(key)] = std::move(value); }

std::map<std::string, std::string> IniSection::Entries() const { return {values_.begin(), values_.end()}; }

const IniSection* IniDocument::FindSection(const std::string& name) const {
    const auto it = sections_.find(name);
    return it == sections_.end() ? nullptr : it->second.get();
}

void IniDocument::Clear() { sections_.clear(); }

std::map<std::string, std::map<std::string, std::string>> IniDocument::Contents() const {
    std::map<std::string, std::map<std::string, std::string>> out;
    for (const auto& [name, section] : sections_) out[name] = section->Entries();
    return out;
}

void IniDocument::Load(std::FILE* stream, const IniObserver* observer) {
    Clear();
    std::fseek(stream, 0, SEEK_SET);
    IniSection* current = (sections_[""] = std::make_unique<IniSection>()).get();
    std::string currentName;

    const std::string none;
    char raw[kLineBufferSize];
    int line = 1, nextLine = 1;
    for (;;) {
        if (std::feof(stream)) break;
        if (!std::fgets(raw, kLineBufferSize, stream)) break;
        const size_t rawLength = strnlen(raw, kLineBufferSize);
        if (rawLength == 0) continue;
        line = nextLine;
        if (raw[rawLength - 1] == '\n') ++nextLine;

        std::string text;
        text.reserve(rawLength);
        constexpr size_t kUnset = static_cast<size_t>(-1);
        size_t split = kUnset, close = kUnset;
        bool header = false;
        for (size_t j = 0; j < rawLength; ++j) {
            const char c = raw[j];
            if (c == '\n' || c == '\r' || c == ';') break;
            switch (c) {
            case '=':
                if (split == kUnset) split = text.size();
                break;
            case '[':
                if (j == 0) header = true;
                break;
            case ']':
                close = text.size();
                break;
            case '\\':
                if (j + 1 < rawLength) {
                    const char d = raw[++j];
                    text += d == 'n' ? '\n' : d == 'r' ? '\r' : d;
                    continue;
                }
                break;
            default:
                break;
            }
            text += c;
        }

        if (header && close != kUnset) {
            const size_t length = std::min(close - 1, text.size() - 1);
            currentName = text.substr(1, length);
            auto& slot = sections_[currentName];
            if (!slot) slot = std::make_unique<IniSection>();
            current = slot.get();
            if (observer) (*observer)(IniLineEvent{line, true, currentName, none, none, false});
            continue;
        }
        if (text.empty()) continue;

        std::string key = split == kUnset ? text : text.substr(0, split);
        std::string value = split == kUnset ? std::string() : text.substr(split + 1);
        if (observer) (*observer)(IniLineEvent{line, false, currentName, key, value, split != kUnset});
        current->SetValue(std::move(key), std::move(value));
    }
}
