/*
 * Explains what a config file makes velmorb do by running LoadConfigFile, the loader whose outcome
 * it reports, over the file twice with an observer attached. The first reading yields the plan and
 * the position of the last entry for each key; a binary scan then collects facts that text mode
 * hides; the second reading compares each entry with those positions and turns what is ignored
 * into warnings. Explain does this work, ExplainConfigFile wraps it with the index setup and the
 * out-of-memory fallback, and CheckConfigFile prints the result as a report. The order matters:
 * the second reading needs both the positions and the raw facts.
 */
#include "velmorb/ConfigCheck.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <new>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "velmorb/ConfigFile.h"
#include "velmorb/IniDocument.h"
#include "velmorb/PhysicsSource.h"

namespace {

// A file with very many faults lists this many warnings and counts the rest.
constexpr size_t kListedWarnings = 1000;
// UnknownKeyAdvice cuts this mark off with substr(3), so the length here and the number there must
// stay the same.
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
constexpr char kSaveWithoutMark[] = "save the file as UTF-8 without a byte-order mark, or as ANSI";

// Turns any bytes into printable ASCII, so control bytes and broken encodings show up in the
// report: the UTF-8 bytes C3 A9 come out as \xC3\xA9. The loop variable is unsigned because a
// signed char from 0x80 up would be negative, take the wrong comparisons and print with leading
// FFs.
std::string Quote(std::string_view s) {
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

// A quoted excerpt of text the mod drops, with its length when it is long.
std::string Excerpt(std::string_view s) {
    // The limit counts bytes before escaping, so 40 dropped bytes can print as up to 160
    // characters. Text of 41 bytes shows the first 40 and then "(41 bytes)". Cutting inside a
    // multi-byte character does no harm, since Quote escapes each such byte on its own.
    constexpr size_t kShown = 40;
    if (s.size() <= kShown) return Quote(s);
    return Quote(s.substr(0, kShown)) + "... (" + std::to_string(s.size()) + " bytes)";
}

std::string Lower(std::string s) {
    // std::tolower is undefined for negative values other than EOF, hence the cast of each char
    // first.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// True for empty text too, so a line from which nothing was dropped raises no warning.
bool OnlyBytesOf(std::string_view s, std::string_view allowed) { return s.find_first_not_of(allowed) == s.npos; }

// Whitespace the mod does not trim, by name; a non-breaking space counts in its UTF-8 form.
struct Blank {
    std::string_view bytes;
    const char* name;
};
// The plain space is left out on purpose: WithoutBlanks removes it without naming it, and the
// callers work out for themselves whether one was there.
constexpr Blank kOtherBlanks[] = {{"\t", "a tab"},          {"\n", "a line feed (\\n)"},
                                  {"\r", "a carriage return (\\r)"}, {"\v", "a vertical tab"},
                                  {"\f", "a form feed"},    {"\xC2\xA0", "a non-breaking space"}};

// Removes every kind of whitespace anywhere in s; names the kinds other than the space found.
std::string WithoutBlanks(const std::string& s, std::vector<std::string>& kinds) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        bool blank = false;
        for (const Blank& b : kOtherBlanks) {
            // substr stops at the end of the text, so comparing the two-byte entry against the
            // last byte is harmless and simply fails.
            if (std::string_view(s).substr(i, b.bytes.size()) == b.bytes) {
                if (std::find(kinds.begin(), kinds.end(), b.name) == kinds.end()) kinds.push_back(b.name);
                i += b.bytes.size();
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

// The edit distance of a and b, or any value of at least cutoff once it is clear the distance
// reaches it: the smallest value of a row never decreases further down.
size_t Distance(const std::string& a, const std::string& b, size_t cutoff) {
    // One row of the usual edit-distance table is enough: after step i, row[j] is the distance
    // between the first i characters of a and the first j of b. Row 0 is the cost of inserting j
    // characters.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // Keeps the value from the previous row and previous column, which the loop overwrites
        // before the next column needs it.
        size_t diagonal = row[0];
        row[0] = i;
        size_t smallest = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min(std::min(row[j], row[j - 1]) + 1, diagonal + (a[i - 1] != b[j - 1]));
            diagonal = up;
            smallest = std::min(smallest, row[j]);
        }
        if (smallest >= cutoff) return cutoff;
    }
    return row[b.size()];
}

// Names to suggest, with their lower-case forms made once.
struct Candidates {
    // Both vectors share one index: Nearest compares against lowered[k] and returns names[k] in
    // its original spelling.
    std::vector<std::string> names, lowered;
    template <size_t N>
    explicit Candidates(const std::string (&list)[N]) : names(list, list + N) {
        for (const std::string& name : names) lowered.push_back(Lower(name));
    }
};

// The nearest candidate within a small edit distance, or "". Candidates whose length alone
// puts them out of reach are skipped and a distance is followed only while it can still win,
// so the search costs little whatever the text.
std::string Nearest(const std::string& s, const Candidates& candidates) {
    const std::string lower = Lower(s);
    // bestDistance starts one above the largest distance accepted, and best starts at the list's
    // size, meaning none. A text of 5 characters allows 2 edits, so it starts at 3; one of 16
    // allows 4, so it starts at 5. Only a strictly smaller distance replaces the best, so the
    // earlier candidate wins a tie.
    size_t best = candidates.names.size(), bestDistance = std::max<size_t>(2, s.size() / 4) + 1;
    for (size_t k = 0; k < candidates.names.size(); ++k) {
        const std::string& c = candidates.lowered[k];
        // The difference in length is the least number of edits possible. The larger size comes
        // first in the subtraction because these are unsigned and would wrap around.
        const size_t gap = c.size() > s.size() ? c.size() - s.size() : s.size() - c.size();
        if (gap >= bestDistance) continue;
        const size_t d = Distance(lower, c, bestDistance);
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    return best == candidates.names.size() ? "" : candidates.names[best];
}

// Matches the key byte for byte, letter case included, and gives -1 for an unknown key. Callers
// must test for -1 before using the result as an index.
int KeyNumber(const std::string& key) {
    for (size_t n = 0; n < kCharacterCount; ++n)
        if (CharacterConfigKeys[n] == key) return static_cast<int>(n);
    return -1;
}

std::string Joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : " and ") + p;
    return out;
}

// Why a key that starts like a header line is an entry instead.
std::string NotAHeaderReason(const std::string& key, const IniLineEvent& e, bool afterMark) {
    // Returns "" unless the first byte after spaces and tabs is "[". The tests below run from the
    // outermost cause inwards and the first that fits is reported. For example, "[a;b]" leaves the
    // key "[a" with the "]" in the dropped comment, so the ";" is blamed and not a missing
    // bracket.
    const size_t lead = key.find_first_not_of(" \t");
    if (lead == std::string::npos || key[lead] != '[') return "";
    std::string why;
    if (afterMark && lead == 0) why = "the byte-order mark comes before its \"[\"";
    else if (lead > 0) why = "its \"[\" is not the first byte of the line";
    else if (key.find(']') != std::string::npos) why = "a backslash escapes its \"[\"";
    else if (e.cut == IniLineEvent::Comment && e.dropped.find(']') != std::string_view::npos)
        why = "the \";\" starts a comment before the closing \"]\"";
    else why = "it has no closing \"]\"";
    return "this line is not a header: " + why + ", so it is an entry and the entries after it stay in the unnamed section";
}

// Tries the closest explanations first: the same key once blanks are removed, then the same key in
// another letter case, then a near spelling. A looser test placed earlier would hide the exact
// reason.
std::string KnownKeyAdvice(const std::string& key) {
    std::vector<std::string> kinds;
    const std::string bare = WithoutBlanks(key, kinds), lowerBare = Lower(bare);
    for (const std::string& known : CharacterConfigKeys) {
        if (bare == known) {
            // Callers have already ruled out an exact match, so a key equal to a known one here
            // must have lost some blank. That keeps parts from being empty and the sentence
            // complete.
            std::vector<std::string> parts;
            if (key.find(' ') != std::string::npos) parts.push_back("spaces");
            parts.insert(parts.end(), kinds.begin(), kinds.end());
            return "did you mean \"" + known + "\"? Keys are matched exactly and this one has " + Joined(parts) +
                   " in it (write Key=value with nothing around the \"=\")";
        }
        if (lowerBare == Lower(known))
            return "did you mean \"" + known + "\"? Keys are matched exactly, letter case included";
    }
    static const Candidates keys(CharacterConfigKeys);
    const std::string near = Nearest(bare, keys);
    if (!near.empty()) return "did you mean \"" + near + "\"?";
    return "no character has this key";
}

// afterMark: the key starts the file and begins with the UTF-8 byte-order mark.
std::string UnknownKeyAdvice(const std::string& key, const IniLineEvent& e, bool afterMark) {
    if (!afterMark) {
        if (key.empty()) return "an entry with an empty key";
        const std::string header = NotAHeaderReason(key, e, false);
        return header.empty() ? KnownKeyAdvice(key) : header;
    }
    // afterMark guarantees that the key begins with the three mark bytes, so this substr is in
    // range. The rest is then judged as if the mark were absent, and an otherwise correct key gets
    // the mark as its only fault.
    const std::string rest = key.substr(3);
    const std::string mark = "the file starts with a UTF-8 byte-order mark (EF BB BF), which velmorb reads as part of this key";
    if (rest.empty())
        return mark + "; it does nothing here, but it would spoil a key on the first line (" + kSaveWithoutMark + ")";
    if (KeyNumber(rest) >= 0) return mark + "; without it the key would be \"" + rest + "\" (" + kSaveWithoutMark + ")";
    const std::string header = NotAHeaderReason(rest, e, true);
    return mark + "; " + (header.empty() ? KnownKeyAdvice(rest) : header) + " (" + kSaveWithoutMark + ")";
}

// Meant for values that ResolvePhysicsSource has rejected. The index must be filled before this
// runs, which ExplainConfigFile sees to.
std::string UnknownValueAdvice(const std::string& value) {
    if (value.empty()) return "the value is empty";
    std::vector<std::string> kinds;
    const std::string bare = Lower(WithoutBlanks(value, kinds));
    // If the stripped, lower-case text is a known name, blanks are taken as the reason it failed.
    // kinds names every blank but the space, so an empty kinds points to a space inside the name.
    if (PhysicsSourceIndex.count(bare)) {
        if (!kinds.empty())
            return "it contains " + Joined(kinds) + "; only spaces at the ends are trimmed, so it does not match \"" +
                   bare + "\"";
        return "it has a space inside the name; did you mean \"" + bare + "\"?";
    }
    const std::string also = kinds.empty() ? "" : " (it also contains " + Joined(kinds) + ", which is not trimmed)";
    static const Candidates names(PhysicsSourceNames);
    const std::string near = Nearest(bare, names);
    if (!near.empty()) return "did you mean \"" + near + "\"?" + also;
    return "the names are listed in the default config.ini" + also;
}

// What a binary reading of the file shows that the text reading hides.
struct RawFacts {
    bool utf8Mark = false, utf16 = false;
    // Set only when utf16 is true.
    std::string utf16Mark;
    TextModeFilter text;   // the file run through text mode: Ctrl-Z, CRs and LFs
    // Counts the whole file, including bytes after a Ctrl-Z, so that Explain can tell how many of
    // them are ignored.
    uint64_t size = 0;
};

// Binary mode is essential: on Windows a text-mode read would turn CR LF into LF and stop at
// Ctrl-Z, hiding what is being looked for. If the file cannot be opened the defaults are returned,
// which raise no raw-byte warnings.
RawFacts ScanRawBytes(const std::string& path) {
    RawFacts facts;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return facts;
    std::vector<char> chunk(64 * 1024);
    // Feed needs somewhere to put the filtered text, but only the filter's counters are wanted.
    // Clearing it for each chunk keeps a large file from piling up in memory.
    std::string discard;
    for (size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), f)) > 0;) {
        // size is still 0 only for the first chunk, the one place a byte-order mark can be. substr
        // shortens itself for files of one or two bytes.
        if (facts.size == 0) {
            const std::string_view start(chunk.data(), n);
            facts.utf8Mark = start.substr(0, 3) == kUtf8Mark;
            facts.utf16 = start.substr(0, 2) == "\xFF\xFE" || start.substr(0, 2) == "\xFE\xFF";
            if (facts.utf16) facts.utf16Mark = start[0] == '\xFF' ? "FF FE" : "FE FF";
        }
        facts.size += n;
        discard.clear();
        facts.text.Feed(chunk.data(), n, discard);
    }
    discard.clear();
    facts.text.Finish(discard);
    std::fclose(f);
    return facts;
}

// Gives a suffix for "cannot open the file", or "" when the error has no plain explanation here.
// The folder test comes before the error codes because opening a folder can be reported as denied
// access, which would mislead the reader.
std::string OpenFailure(const std::string& path, int error) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == S_IFDIR) return ": it is a folder, not a file";
    if (error == ENOENT || error == ENOTDIR) return ": there is no such file";
    if (error == EACCES) return ": access is denied";
    return "";
}

class Warnings {
public:
    void Add(const std::string& where, const std::string& text) {
        // The old count is compared, so the 1000th warning is still listed and the 1001st only
        // raises the count.
        if (count_++ < kListedWarnings) listed_ += "  " + where + ": " + text + "\n";
    }
    // text() makes the message; past the listed ones it is only counted, not made.
    template <typename Text>
    void AddAt(const IniLineEvent& e, const Text& text) {
        // Add does its own counting, so only the branch that skips it raises count_ here. The
        // column appears just for events that begin past the first one.
        if (count_ >= kListedWarnings) ++count_;
        else Add("line " + std::to_string(e.line) + (e.column > 1 ? ", column " + std::to_string(e.column) : ""), text());
    }
    size_t count() const { return count_; }
    std::string Text() const {
        if (count_ == 0) return "no warnings\n";
        std::string head = std::to_string(count_) + (count_ == 1 ? " warning" : " warnings");
        if (count_ > kListedWarnings) head += " (the first " + std::to_string(kListedWarnings) + " listed)";
        return head + ":\n" + listed_;
    }

private:
    size_t count_ = 0;
    std::string listed_;
};

// Fills out step by step. An early return leaves the plan as the caller set it, and running out of
// memory in the second reading leaves as an exception for the caller to handle.
void Explain(const std::string& path, const std::string& shownAs, ConfigExplanation& out) {
    // First reading: what the mod decides, and the line of the entry that counts for each key.
    std::vector<int> lastLine(kCharacterCount, 0), lastColumn(kCharacterCount, 0);
    // Follows the latest event, so the messages about memory or a read error can say how far the
    // reading came.
    int linesRead = 0;
    const IniObserver findLast = [&](const IniLineEvent& e) {
        linesRead = e.line;
        const int n = e.kind == IniLineEvent::Entry && e.section.empty() ? KeyNumber(e.key) : -1;
        if (n >= 0) lastLine[static_cast<size_t>(n)] = e.line, lastColumn[static_cast<size_t>(n)] = e.column;
    };
    IniDocument document;
    const ConfigLoad load = LoadConfigFile(path, document, &findLast);
    if (load.outcome == ConfigLoad::NotOpened) {
        out.missing = load.openError == ENOENT || load.openError == ENOTDIR;
        const std::string why = load.notAFile ? std::string(": it is ") + load.notAFile + ", not a file"
                                              : OpenFailure(path, load.openError);
        out.unreadable = shownAs + ": cannot open the file" + why +
                         " (velmorb then changes no physics entry)\n";
        return;
    }
    if (load.outcome == ConfigLoad::OutOfMemory) {
        out.unreadable = shownAs + ": cannot read the file: memory ran out at line " + std::to_string(linesRead) +
                         " (velmorb then changes no physics entry, as for a missing file)\n";
        return;
    }
    out.plan = PlanPhysicsSources(document);
    const PhysicsPlan& plan = out.plan;
    // Used below only for keys with a recorded line, which implies an entry in the unnamed
    // section, so a file without that section does not lead to a dereference.
    const IniSection* unnamed = document.FindSection("");
    for (size_t n = 0; n < kCharacterCount; ++n) {
        std::string what;
        // plan[n] == n covers three cases that look alike in the plan: no entry, an entry naming
        // the character's own source, and a value naming no source. The branches tell them apart,
        // with 0xFF passed as the fallback that marks an unmatched value.
        if (plan[n] != n) what = "copy " + PhysicsRecordName(plan[n]);
        else if (!lastLine[n]) what = "keep the host's physics (no entry)";
        else if (ResolvePhysicsSource(*unnamed->FindValue(CharacterConfigKeys[n]), 0xFF) == n)
            what = "keep the host's physics (its own source)";
        else what = "keep the host's physics (the value names no source)";
        if (lastLine[n]) what += ", line " + std::to_string(lastLine[n]);
        out.characters[n] = what;
    }
    // Empties the document before it is filled again. unnamed points into it and must not be used
    // after this.
    document.Clear();

    const RawFacts raw = ScanRawBytes(path);
    Warnings warnings;
    if (raw.utf16)
        warnings.Add("file", "it is UTF-16 text (it starts with the byte-order mark " + raw.utf16Mark +
                                 "): velmorb reads single bytes, so a NUL byte ends the text of every line and no "
                                 "entry reads as written (save the file as ANSI, or as UTF-8 without a byte-order mark)");
    // Requires that there be no line feed at all. A stray CR in a file with normal line ends is
    // reported at its own line by the second reading.
    if (raw.text.loneCRs() > 0 && raw.text.lineFeeds() == 0)
        warnings.Add("file", "its lines end with a carriage return (CR) alone: velmorb reads the whole file as one "
                             "line in pieces of 1023 bytes, and only the text before the first CR of each piece "
                             "counts (save the file with CR LF or LF line ends)");

    // Second reading: every piece in order, with what the mod ignores in it.
    bool first = true;
    const IniObserver explain = [&](const IniLineEvent& e) {
        // The mark can only spoil the very first event, so first is cleared right after, whatever
        // kind that event was.
        const bool afterMark = first && raw.utf8Mark && e.kind == IniLineEvent::Entry && e.key.rfind(kUtf8Mark, 0) == 0;
        first = false;
        if (e.kind == IniLineEvent::Header && !OnlyBytesOf(e.afterClose, " \t"))
            warnings.AddAt(e, [&] {
                return "the header [" + e.section + "] is followed by " + Quote(e.afterClose) +
                       ", which velmorb ignores: a header line holds nothing else";
            });
        if (e.kind == IniLineEvent::Entry) {
            const int n = KeyNumber(e.key);
            // For an unknown key this is a huge number, so k may be used only in the branches
            // after the n < 0 test.
            const size_t k = static_cast<size_t>(n);
            if (!e.section.empty())
                warnings.AddAt(e, [&] {
                    return Quote(e.key) + (e.hasSplit ? "=" + Quote(e.value) : "") + " is under the header [" +
                           e.section + "]; only entries before the first header (or after a \"[]\" line) count, so it "
                           "is ignored";
                });
            else if (n < 0)
                warnings.AddAt(e, [&] {
                    return "unknown key " + Quote(e.key) + ", ignored: " + UnknownKeyAdvice(e.key, e, afterMark);
                });
            else if (lastLine[k] != e.line || lastColumn[k] != e.column)
                warnings.AddAt(e, [&] {
                    return e.key + " is set again on line " + std::to_string(lastLine[k]) + "; only the last one counts";
                });
            else if (const uint8_t s = ResolvePhysicsSource(e.value, 0xFF); s == 0xFF)
                warnings.AddAt(e, [&] {
                    return e.key + "=" + Quote(e.value) + " names no physics source, so " + e.key +
                           " keeps the host's physics: " + UnknownValueAdvice(e.value);
                });
            else if (s == n)
                warnings.AddAt(e, [&] {
                    return e.key + "=" + Quote(e.value) + " names " + e.key +
                           "'s own source; the mod leaves the host's entry as it is and copies nothing";
                });
        }
        // Blanks and further CRs after the cut lose nothing, so they raise no warning.
        if (e.cut == IniLineEvent::CarriageReturn && !OnlyBytesOf(e.dropped, "\r \t"))
            warnings.AddAt(e, [&] {
                return "a carriage return (CR) without a line feed ends the text here, so velmorb ignores the rest of "
                       "the line: " + Excerpt(e.dropped);
            });
        // The explicit length 4 is needed because the set starts with a NUL and would otherwise be
        // read as empty. UTF-16 files are left out: their many NUL bytes would repeat on every
        // line what the file warning already says.
        if (e.cut == IniLineEvent::Nul && !raw.utf16 && !OnlyBytesOf(e.dropped, std::string_view("\0\r \t", 4)))
            warnings.AddAt(e, [&] {
                return "a NUL byte ends the text here, so velmorb ignores the rest of the line: " + Excerpt(e.dropped);
            });
    };
    // Only the observer's warnings matter in this reading; the document is filled again as a
    // by-product and cleared.
    const ConfigLoad again = LoadConfigFile(path, document, &explain);
    document.Clear();
    // A list cut short by lack of memory would pass for a complete one, so the whole result is
    // given up and ExplainConfigFile builds the fallback.
    if (again.outcome == ConfigLoad::OutOfMemory) throw std::bad_alloc();

    // The added 1 is the Ctrl-Z itself, so one that ends the file is not reported. With 100 bytes
    // and the Ctrl-Z at offset 60, 100 - 60 - 1 = 39 bytes are ignored.
    if (raw.text.stopped() && raw.size > static_cast<uint64_t>(raw.text.ctrlZOffset()) + 1)
        warnings.Add("line " + std::to_string(raw.text.lineFeeds() + 1),
                     "a Ctrl-Z byte (0x1A) at byte offset " + std::to_string(raw.text.ctrlZOffset()) +
                         " ends the file for velmorb (Windows reads a text file only up to it), so the " +
                         std::to_string(raw.size - static_cast<uint64_t>(raw.text.ctrlZOffset()) - 1) +
                         " bytes after it are ignored");
    if (load.readError || again.readError)
        warnings.Add("file", "reading stopped at a read error after line " + std::to_string(linesRead) +
                                 "; velmorb uses only what it read until then");
    out.warnings = warnings.Text();
    // A read error outranks warnings. out.unreadable stays empty in that case, so CheckConfigFile
    // still prints the plan made from the part that was read.
    out.status = load.readError || again.readError ? kConfigUnreadable : warnings.count() ? kConfigWarnings : kConfigClean;
}

}  // namespace

ConfigExplanation ExplainConfigFile(const std::string& path, const std::string& shownAs) {
    FillPhysicsSourceIndex();
    ConfigExplanation out;
    // The identity plan means that each character keeps the host's physics. It is set first so
    // that the early returns in Explain already carry the right answer.
    for (size_t n = 0; n < kCharacterCount; ++n) out.plan[n] = static_cast<uint8_t>(n);
    try {
        Explain(path, shownAs, out);
    } catch (const std::bad_alloc&) {
        // Explain may have filled in a plan and texts before memory ran out, so everything is
        // reset and the identity plan is laid down again.
        out = ConfigExplanation();
        for (size_t n = 0; n < kCharacterCount; ++n) out.plan[n] = static_cast<uint8_t>(n);
        out.unreadable = shownAs + ": cannot read the file: memory ran out (velmorb then changes no physics entry, as "
                                   "for a missing file)\n";
    }
    return out;
}

// Replaces report instead of appending to it and returns the status. When the file could not be
// read, the report is that one message without a list of characters.
int CheckConfigFile(const std::string& path, std::string& report) {
    const ConfigExplanation e = ExplainConfigFile(path, path);
    if (!e.unreadable.empty()) {
        report = e.unreadable;
        return e.status;
    }
    report = path + ": what velmorb will do\n";
    for (size_t n = 0; n < kCharacterCount; ++n) {
        char line[64];
        // Pads keys to 15 characters so the descriptions line up. snprintf cuts an overlong key at
        // the end of the buffer instead of writing past it.
        std::snprintf(line, sizeof line, "  %-15s ", CharacterConfigKeys[n].c_str());
        report += line + e.characters[n] + "\n";
    }
    report += e.warnings;
    return e.status;
}
