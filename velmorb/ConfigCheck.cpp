#include "velmorb/ConfigCheck.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "velmorb/IniDocument.h"
#include "velmorb/PhysicsSource.h"

namespace {

struct Entry {
    int line;
    std::string section, key, value;
    bool hasSplit;
};

std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        char buf[8];
        if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '"' || c == '\\') (out += '\\') += static_cast<char>(c);
        else if (c < 0x20 || c == 0x7F || c >= 0x80) {
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else out += static_cast<char>(c);
    }
    return out + "\"";
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Whitespace the mod does not trim, by name; a non-breaking space counts in its UTF-8 form.
struct Blank {
    const char* bytes;
    const char* name;
};
constexpr Blank kOtherBlanks[] = {{"\t", "a tab"},          {"\n", "a line feed (\\n)"},
                                  {"\r", "a carriage return (\\r)"}, {"\v", "a vertical tab"},
                                  {"\f", "a form feed"},    {"\xC2\xA0", "a non-breaking space"}};

// Removes every kind of whitespace anywhere in s; names the kinds other than the space found.
std::string WithoutBlanks(const std::string& s, std::vector<std::string>& kinds) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        bool blank = false;
        for (const Blank& b : kOtherBlanks) {
            const std::string bytes = b.bytes;
            if (s.compare(i, bytes.size(), bytes) == 0) {
                if (std::find(kinds.begin(), kinds.end(), b.name) == kinds.end()) kinds.push_back(b.name);
                i += bytes.size();
                blank = true;
                break;
            }
        }
        if (blank) continue;
        if (s[i] != ' ') out += s[i];
        ++i;
    }
    return out;
}

size_t Distance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// The nearest of the candidates within a small edit distance, or "".
template <size_t N>
std::string Nearest(const std::string& s, const std::string (&candidates)[N], bool foldCase) {
    std::string best;
    size_t bestDistance = std::max<size_t>(2, s.size() / 4) + 1;
    for (const std::string& c : candidates) {
        const size_t d = foldCase ? Distance(Lower(s), Lower(c)) : Distance(s, c);
        if (d < bestDistance) {
            bestDistance = d;
            best = c;
        }
    }
    return best;
}

int KeyNumber(const std::string& key) {
    for (size_t n = 0; n < kCharacterCount; ++n)
        if (CharacterConfigKeys[n] == key) return static_cast<int>(n);
    return -1;
}

std::string UnknownKeyAdvice(const std::string& key) {
    if (key.empty()) return "an entry with an empty key";
    std::vector<std::string> kinds;
    const std::string bare = WithoutBlanks(key, kinds);
    for (const std::string& known : CharacterConfigKeys) {
        if (bare == known) {
            std::vector<std::string> parts;
            if (key.find(' ') != std::string::npos) parts.push_back("spaces");
            parts.insert(parts.end(), kinds.begin(), kinds.end());
            std::string why;
            for (const std::string& p : parts) why += (why.empty() ? "" : " and ") + p;
            return "did you mean \"" + known + "\"? Keys are matched exactly and this one has " + why +
                   " in it (write Key=value with nothing around the \"=\")";
        }
        if (Lower(bare) == Lower(known))
            return "did you mean \"" + known + "\"? Keys are matched exactly, letter case included";
    }
    const std::string near = Nearest(bare, CharacterConfigKeys, true);
    if (!near.empty()) return "did you mean \"" + near + "\"?";
    return "no character has this key";
}

std::string UnknownValueAdvice(const std::string& value) {
    if (value.empty()) return "the value is empty";
    std::vector<std::string> kinds;
    const std::string bare = Lower(WithoutBlanks(value, kinds));
    const auto found = PhysicsSourceIndex.find(bare);
    if (found != PhysicsSourceIndex.end()) {
        if (!kinds.empty()) {
            std::string what;
            for (const std::string& k : kinds) what += (what.empty() ? "" : " and ") + k;
            return "it contains " + what + "; only spaces at the ends are trimmed, so it does not match \"" +
                   bare + "\"";
        }
        return "it has a space inside the name; did you mean \"" + bare + "\"?";
    }
    std::string also;
    for (const std::string& k : kinds) also += (also.empty() ? " (it also contains " : " and ") + k;
    if (!also.empty()) also += ", which is not trimmed)";
    const std::string near = Nearest(bare, PhysicsSourceNames, true);
    if (!near.empty()) return "did you mean \"" + near + "\"?" + also;
    return "the names are listed in the default config.ini" + also;
}

}  // namespace

int CheckConfigFile(const std::string& path, std::string& report) {
    FillPhysicsSourceIndex();
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) {
        report = path + ": cannot open the file (velmorb then changes no physics entry)\n";
        return 2;
    }
    std::vector<Entry> entries;
    const IniObserver observer = [&](const IniLineEvent& e) {
        if (!e.header) entries.push_back({e.line, e.section, e.key, e.value, e.hasSplit});
    };
    IniDocument document;
    document.Load(f, &observer);
    std::fclose(f);
    const PhysicsPlan plan = PlanPhysicsSources(document);

    // The entry that counts for each key of the unnamed section: the last one.
    std::vector<const Entry*> last(kCharacterCount, nullptr);
    for (const Entry& e : entries)
        if (e.section.empty() && KeyNumber(e.key) >= 0) last[static_cast<size_t>(KeyNumber(e.key))] = &e;

    std::vector<std::string> warnings;
    auto warn = [&](int line, const std::string& text) {
        warnings.push_back("  line " + std::to_string(line) + ": " + text);
    };
    for (const Entry& e : entries) {
        const std::string shown = Quote(e.key) + (e.hasSplit ? "=" + Quote(e.value) : "");
        if (!e.section.empty()) {
            warn(e.line, shown + " is under the header [" + e.section +
                             "]; only entries before the first header count, so it is ignored");
            continue;
        }
        const int n = KeyNumber(e.key);
        if (n < 0) {
            warn(e.line, "unknown key " + Quote(e.key) + ", ignored: " + UnknownKeyAdvice(e.key));
            continue;
        }
        if (last[static_cast<size_t>(n)] != &e) {
            warn(e.line, e.key + " is set again on line " + std::to_string(last[static_cast<size_t>(n)]->line) +
                             "; only the last one counts");
            continue;
        }
        const uint8_t s = ResolvePhysicsSource(e.value, 0xFF);
        if (s == 0xFF)
            warn(e.line, e.key + "=" + Quote(e.value) + " names no physics source, so " + e.key +
                             " keeps the host's physics: " + UnknownValueAdvice(e.value));
        else if (s == n)
            warn(e.line, e.key + "=" + Quote(e.value) + " names " + e.key +
                             "'s own source; the mod leaves the host's entry as it is and copies nothing");
    }

    report = path + ": what velmorb will do\n";
    for (size_t n = 0; n < kCharacterCount; ++n) {
        std::string what;
        if (plan[n] != n)
            what = "copy record " + std::to_string(plan[n]) + " \"" + PhysicsSourceNames[plan[n]] + "\"";
        else if (!last[n])
            what = "keep the host's physics (no entry)";
        else if (ResolvePhysicsSource(last[n]->value, 0xFF) == n)
            what = "keep the host's physics (its own source)";
        else
            what = "keep the host's physics (the value names no source)";
        if (last[n]) what += ", line " + std::to_string(last[n]->line);
        char line[64];
        std::snprintf(line, sizeof line, "  %-15s ", CharacterConfigKeys[n].c_str());
        report += line + what + "\n";
    }
    if (warnings.empty()) {
        report += "no warnings\n";
        return 0;
    }
    report += std::to_string(warnings.size()) + (warnings.size() == 1 ? " warning:\n" : " warnings:\n");
    for (const std::string& w : warnings) report += w + "\n";
    return 1;
}
