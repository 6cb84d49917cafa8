/*
 * Parses INI text into sections and answers lookups by exact name. Load reads the stream in pieces
 * of at most 1023 bytes and parses each on its own as a header, an entry or nothing; a header
 * switches the section that later entries go to. With an observer, each piece's outcome is also
 * reported, without changing what is stored. Pointers from FindSection and FindValue point into
 * the document, so they end with the next Clear or Load.
 */
#include "velmorb/IniDocument.h"

#include <algorithm>
#include <cstring>

const std::string* IniSection::FindValue(const std::string& key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

// A repeated key keeps its last value: "a=1" then "a=2" leaves "2".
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
    // Entries before the first header land here. A later "[]" header has an empty name and so
    // returns to this section.
    IniSection* current = (sections_[""] = std::make_unique<IniSection>()).get();
    std::string currentName;

    const std::string none;
    char raw[kLineBufferSize];
    int line = 1, column = 1;
    for (;;) {
        if (std::feof(stream)) break;
        // For an observer the buffer starts zeroed, so the piece's end and its line feed can be
        // found even behind a NUL byte; the parse itself sees only the bytes before the first NUL.
        if (observer) std::memset(raw, 0, sizeof raw);
        // The rest of a longer line arrives as a new piece and is parsed afresh: a comment begun
        // in one piece does not hide the next.
        if (!std::fgets(raw, kLineBufferSize, stream)) break;
        const size_t rawLength = strnlen(raw, kLineBufferSize);

        size_t pieceEnd = rawLength;   // observer only: the piece's bytes without its line feed
        bool endsLine = false;
        const int pieceLine = line, pieceColumn = column;
        if (observer) {
            if (const void* lf = std::memchr(raw, '\n', kLineBufferSize - 1)) {
                pieceEnd = static_cast<size_t>(static_cast<const char*>(lf) - raw);
                endsLine = true;
            } else {
                pieceEnd = kLineBufferSize - 1;
                while (pieceEnd > rawLength && raw[pieceEnd - 1] == 0) --pieceEnd;
            }
            // Adding the full 1023 is enough, since a shorter piece without a line feed is the
            // last one.
            if (endsLine) ++line, column = 1;
            else column += kLineBufferSize - 1;
        }
        bool header = false;
        auto tell = [&](IniLineEvent::Kind kind, const std::string& key, const std::string& value, bool split,
                        IniLineEvent::Cut cut, size_t cutAt, std::string_view afterClose) {
            // The cut byte itself is skipped: in "a=1;x" cutAt is 3, so dropped is "x".
            const std::string_view dropped =
                cut == IniLineEvent::NoCut ? std::string_view() : std::string_view(raw + cutAt + 1, pieceEnd - cutAt - 1);
            (*observer)(
                IniLineEvent{kind, pieceLine, pieceColumn, currentName, key, value, split, cut, dropped, afterClose, header});
        };
        if (rawLength == 0) {
            if (observer && pieceEnd > 0) tell(IniLineEvent::Nothing, none, none, false, IniLineEvent::Nul, 0, {});
            continue;
        }

        std::string text;
        text.reserve(rawLength);
        constexpr size_t kUnset = static_cast<size_t>(-1);
        size_t split = kUnset, close = kUnset;
        // Text that stops short of pieceEnd was ended by a NUL, unless the loop finds an earlier
        // cut.
        IniLineEvent::Cut cut = rawLength < pieceEnd ? IniLineEvent::Nul : IniLineEvent::NoCut;
        size_t cutAt = rawLength;
        for (size_t j = 0; j < rawLength; ++j) {
            const char c = raw[j];
            if (c == '\n' || c == '\r' || c == ';') {
                cut = c == '\n' ? IniLineEvent::NoCut : c == '\r' ? IniLineEvent::CarriageReturn : IniLineEvent::Comment;
                cutAt = j;
                break;
            }
            switch (c) {
            case '=':
                // Only the first unescaped "=" splits. The position is in text, not raw, because
                // escapes shorten it: "a\=b=c" gives split 3, key "a=b" and value "c".
                if (split == kUnset) split = text.size();
                break;
            case '[':
                if (j == 0) header = true;
                break;
            case ']':
                // Overwritten each time, so the last "]" counts: "[a]b]" names the section "a]b".
                close = text.size();
                break;
            case '\\':
                // The escaped byte skips the checks above, even a line feed, which then joins the
                // text. A backslash that ends the piece is kept as it is.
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
            // close is at least 1, as "[" holds index 0. For "[ab]" close is 3 and the length 2.
            const size_t length = std::min(close - 1, text.size() - 1);
            currentName = text.substr(1, length);
            // A repeated header reopens its section and keeps the earlier entries.
            auto& slot = sections_[currentName];
            if (!slot) slot = std::make_unique<IniSection>();
            current = slot.get();
            if (observer)
                tell(IniLineEvent::Header, none, none, false, cut, cutAt, std::string_view(text).substr(close + 1));
            continue;
        }
        if (text.empty()) {
            if (observer) tell(IniLineEvent::Nothing, none, none, false, cut, cutAt, {});
            continue;
        }

        // Without "=" the whole text becomes a key with an empty value; an unclosed "[a" ends up
        // here too.
        std::string key = split == kUnset ? text : text.substr(0, split);
        std::string value = split == kUnset ? std::string() : text.substr(split + 1);
        // Told before the moves below, because the event refers to these same strings.
        if (observer) tell(IniLineEvent::Entry, key, value, split != kUnset, cut, cutAt, {});
        current->SetValue(std::move(key), std::move(value));
    }
}
