/*
 * Turns a play script, a list of FrameState, into lines of text and back. Both directions go
 * through the table built by Fields(): PrintScript asks each field for its text, and ParseScript
 * finds a field by name and lets it read the text, so a field added there is both written and
 * understood. The reading helpers return what is wrong as a message, with an empty string for
 * success; ParseScript puts the line number in front and ReadScriptFile the file's name. Frames
 * count from 1 and must follow each other without gap or overlap.
 */
#include "hostsim/host/ScriptText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

namespace hostsim {
namespace {

// --- values ---------------------------------------------------------------------------------

// Shortest text that reads back as the same float ("10", "1.74", "nan", "-0").
std::string FloatText(float v) {
    char buffer[48];
    // to_chars writes no terminating NUL, so the string is made from the range up to end.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return std::string(buffer, end);
}

// Compares bits because == takes -0 for 0, which would drop the sign from a printed script, and
// takes a NaN as different from itself.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// "" when text is a whole float; what is wrong otherwise.
std::string ReadFloat(const std::string& text, float& out) {
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, out);
    // The whole text must be used up: "10x" stops at the x and is refused, though out has already
    // been set to 10. For "1e99" the pointer does reach the end, so it passes here and gets the
    // range message below.
    if (text.empty() || r.ec == std::errc::invalid_argument || r.ptr != end) return "\"" + text + "\" is not a number";
    if (r.ec == std::errc::result_out_of_range) return text + " is out of range for a float";
    return "";
}

// Takes the sign and an optional 0x by hand and reads the digits as an unsigned magnitude, so the
// same code serves signed and unsigned fields: "-0x10" gives -16. out is written only on success.
template <class T>
std::string ReadInteger(const std::string& text, T& out) {
    const bool negative = !text.empty() && text[0] == '-';
    const size_t digits = negative ? 1 : 0;
    const bool hex = text.compare(digits, 2, "0x") == 0 || text.compare(digits, 2, "0X") == 0;
    const char* begin = text.data() + digits + (hex ? 2 : 0);
    const char* end = text.data() + text.size();
    unsigned long long magnitude = 0;
    const auto r = std::from_chars(begin, end, magnitude, hex ? 16 : 10);
    // begin == end catches "", "-" and "0x". A second sign, as in "--5", fails because from_chars
    // accepts no minus for an unsigned type.
    if (begin == end || r.ec == std::errc::invalid_argument || r.ptr != end)
        return "\"" + text + "\" is not a whole number";
    const long long low = std::numeric_limits<T>::min();
    const unsigned long long high = std::numeric_limits<T>::max();
    // The lowest value is negated in two steps, as -low itself would overflow for the smallest
    // long long. For int8_t, low is -128, so the limit is 127 + 1 = 128: "-128" fits and "-129"
    // does not. For an unsigned type, low is 0 and the sum wraps round to 0, so only "-0" passes
    // with a minus.
    const bool fits = r.ec != std::errc::result_out_of_range &&
                      (negative ? magnitude <= static_cast<unsigned long long>(-(low + 1)) + 1 : magnitude <= high);
    if (!fits) return text + " is out of range (" + std::to_string(low) + " to " + std::to_string(high) + ")";
    out = negative ? static_cast<T>(-static_cast<long long>(magnitude)) : static_cast<T>(magnitude);
    return "";
}

// Writes the form SplitItems undoes. Control characters become \x escapes, so a newline in a label
// turns into \x0A and the label stays on its line.
std::string QuotedText(const std::string& text) {
    std::string out = "\"";
    // unsigned char keeps bytes from 0x80 up, such as those of UTF-8 text, from counting as
    // negative and so as below 0x20; they pass through unchanged.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// --- the fields ------------------------------------------------------------------------------

struct Field {
    // As written before the "=" in a line, including the "p2." of player 2's fields.
    std::string name;
    // The value as a line writes it, "" when the field holds a fresh FrameState's value.
    std::function<std::string(const FrameState&)> print;
    // Sets the field from the text after "="; "" when it could, what is wrong otherwise.
    std::function<std::string(FrameState&, const std::string&)> read;
};

// at returns a reference to one member of a FrameState, so the same accessor serves printing and
// reading. It takes a non-const state; print casts const away but only reads through it.
template <class T, class At>
Field IntegerField(std::string name, At at, bool hex = false) {
    return {std::move(name),
            [at, hex](const FrameState& s) -> std::string {
                // The default comes from FrameState itself, so a changed default needs no change
                // here. With mode defaulting to 16, mode 16 is left out and mode 0 is printed as
                // "mode=0".
                const FrameState fresh;
                const T v = at(const_cast<FrameState&>(s));
                if (v == at(const_cast<FrameState&>(fresh))) return "";
                if (!hex) return std::to_string(static_cast<long long>(v));
                // The hex fields are uint32_t, so the longest text is 0xFFFFFFFF, ten characters
                // and the NUL.
                char text[16];
                std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
                return text;
            },
            [at](FrameState& s, const std::string& text) { return ReadInteger<T>(text, at(s)); }};
}

// Takes 0 as the fresh value instead of asking a fresh FrameState, so it suits only members whose
// default is 0. A value of -0 has other bits and is printed.
template <class At>
Field FloatField(std::string name, At at) {
    return {std::move(name),
            [at](const FrameState& s) {
                const float v = at(const_cast<FrameState&>(s));
                return SameBits(v, 0.0f) ? std::string() : FloatText(v);
            },
            [at](FrameState& s, const std::string& text) { return ReadFloat(text, at(s)); }};
}

template <class At>
Field YesNoField(std::string name, At at) {
    // "no" is never printed, because it is the default of the member this is used for, but a
    // script may still say it.
    return {std::move(name), [at](const FrameState& s) { return at(const_cast<FrameState&>(s)) ? "yes" : ""; },
            [at](FrameState& s, const std::string& text) -> std::string {
                if (text != "yes" && text != "no") return "\"" + text + "\" is not yes or no";
                at(s) = text == "yes";
                return "";
            }};
}

// "" when text is three floats "X,Y,Z", read into out.
std::string ReadThree(const std::string& text, float* out[3]) {
    std::string part[3];
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        // The third part runs to the end of the text, and a further comma in it is refused, so
        // "1,2" and "1,2,3,4" both fail. In "1,,3" the empty middle part is turned down by
        // ReadFloat.
        const size_t comma = i < 2 ? text.find(',', at) : text.size();
        if (comma == std::string::npos || (i == 2 && text.find(',', at) != std::string::npos))
            return "\"" + text + "\" is not three numbers X,Y,Z";
        part[i] = text.substr(at, comma - at);
        at = comma + 1;
    }
    // All three are read here first, so a bad third number does not leave the target with two new
    // values and an old one.
    float read[3];
    for (int i = 0; i < 3; ++i)
        if (std::string wrong = ReadFloat(part[i], read[i]); !wrong.empty()) return wrong;
    for (int i = 0; i < 3; ++i) *out[i] = read[i];
    return "";
}

std::string ThreeText(float x, float y, float z) { return FloatText(x) + "," + FloatText(y) + "," + FloatText(z); }

std::vector<Field> PlayerFields(int i) {
    const std::string p = i == 0 ? "" : "p2.";
    // Holds i by value: copies of this lambda go into the static field table and outlive the call.
    auto player = [i](FrameState& s) -> PlayerState& { return s.players[i]; };
    return {
        YesNoField(p + "present", [player](FrameState& s) -> bool& { return player(s).present; }),
        IntegerField<int8_t>(p + "action", [player](FrameState& s) -> int8_t& { return player(s).action; }),
        {p + "pos",
         [player](const FrameState& s) {
             const PlayerState& q = player(const_cast<FrameState&>(s));
             // The three coordinates are written together or not at all: x = 5 with the others 0
             // prints as "pos=5,0,0".
             const bool fresh = SameBits(q.x, 0) && SameBits(q.y, 0) && SameBits(q.z, 0);
             return fresh ? std::string() : ThreeText(q.x, q.y, q.z);
         },
         [player](FrameState& s, const std::string& text) {
             PlayerState& q = player(s);
             float* out[3] = {&q.x, &q.y, &q.z};
             return ReadThree(text, out);
         }},
        FloatField(p + "speed", [player](FrameState& s) -> float& { return player(s).speedX; }),
        FloatField(p + "speed.y", [player](FrameState& s) -> float& { return player(s).speedY; }),
        IntegerField<int8_t>(p + "motion.character", [player](FrameState& s) -> int8_t& { return player(s).character; }),
        IntegerField<uint32_t>(p + "buttons.a", [player](FrameState& s) -> uint32_t& { return player(s).buttonsA; }, true),
        IntegerField<uint32_t>(p + "buttons.b", [player](FrameState& s) -> uint32_t& { return player(s).buttonsB; }, true),
    };
}

// Built on first use and then kept, so iterators and Field pointers from separate calls belong to
// the same vector. The order here is the order of the items in a printed line and of the names in
// the unknown-field message.
const std::vector<Field>& Fields() {
    static const std::vector<Field> fields = [] {
        std::vector<Field> f = {
            // Always printed: a line without one gets "script line N", which the reports show.
            {"label", [](const FrameState& s) { return QuotedText(s.label); },
             [](FrameState& s, const std::string& text) {
                 s.label = text;   // unquoted by the line's reader
                 return std::string();
             }},
            IntegerField<int16_t>("mode", [](FrameState& s) -> int16_t& { return s.mode; }),
            IntegerField<int16_t>("stage", [](FrameState& s) -> int16_t& { return s.stage; }),
            IntegerField<int32_t>("character", [](FrameState& s) -> int32_t& { return s.characterNumber; }),
        };
        for (int i = 0; i < 2; ++i)
            for (Field& p : PlayerFields(i)) f.push_back(std::move(p));
        // The camera has no yes/no field of its own: giving a position is what sets setCamera. It
        // is printed even at 0,0,0, since leaving it out would mean that the camera is not placed.
        f.push_back({"camera",
                     [](const FrameState& s) { return s.setCamera ? ThreeText(s.cameraX, s.cameraY, s.cameraZ) : ""; },
                     [](FrameState& s, const std::string& text) {
                         float* out[3] = {&s.cameraX, &s.cameraY, &s.cameraZ};
                         const std::string wrong = ReadThree(text, out);
                         s.setCamera = wrong.empty();
                         return wrong;
                     }});
        f.push_back(IntegerField<int8_t>("colour.phase", [](FrameState& s) -> int8_t& { return s.colourPhase; }));
        f.push_back(IntegerField<int8_t>("colour.step", [](FrameState& s) -> int8_t& { return s.colourStep; }));
        return f;
    }();
    return fields;
}

// Edits between a and b, a swap of two neighbours counting one.
size_t Distance(const std::string& a, const std::string& b) {
    // d[i][j] is the number of edits between the first i characters of a and the first j of b; the
    // first row and column are pure insertions or deletions.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            // The swap case: "seped" against "speed" costs one edit here, where two replacements
            // would cost two.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

std::string UnknownField(const std::string& name) {
    // Player 1's fields have no prefix: "p1.speed" is "speed".
    const std::string bare = name.rfind("p1.", 0) == 0 ? name.substr(3) : name;
    const Field* best = nullptr;
    size_t bestDistance = 3;   // more edits than two is another word
    for (const Field& f : Fields()) {
        // Both spellings are tried. For "p1.speed" the full name is one edit from "p2.speed", but
        // the bare name matches "speed" exactly, so player 1's field is suggested.
        const size_t d = std::min(Distance(name, f.name), Distance(bare, f.name));
        // Strictly less, so on a tie the field earlier in the table is kept.
        if (d < bestDistance) best = &f, bestDistance = d;
    }
    if (best) return "unknown field \"" + name + "\"; did you mean \"" + best->name + "\"?";
    std::string list;
    for (const Field& f : Fields()) list += (list.empty() ? "" : ", ") + f.name;
    return "unknown field \"" + name + "\" (the fields: " + list + ")";
}

// --- lines ----------------------------------------------------------------------------------

std::string FramesText(size_t first, size_t last) {
    return first == last ? "frame " + std::to_string(first) : "frames " + std::to_string(first) + "-" + std::to_string(last);
}

// A line's "name=value" items, values unquoted; what is wrong with the line, "" when nothing.
struct Item {
    std::string name, value;
    // Tells label="", which is allowed, from a bare label, which ParseScript refuses; value is
    // empty in both.
    bool hasValue = false;
};

// Walks the text once with i and appends an item for each name. For mode=2 label="a # b" # note it
// gives mode with 2 and label with a # b: a # inside quotes is text, while one outside ends the
// line.
std::string SplitItems(const std::string& text, std::vector<Item>& items) {
    size_t i = 0;
    while (true) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i == text.size() || text[i] == '#') return "";
        Item item;
        while (i < text.size() && text[i] != '=' && text[i] != ' ' && text[i] != '\t' && text[i] != '#') item.name += text[i++];
        if (i < text.size() && text[i] == '=') {
            ++i;
            item.hasValue = true;
            if (i < text.size() && text[i] == '"') {
                ++i;
                bool closed = false;
                while (i < text.size() && !closed) {
                    const char c = text[i++];
                    // The order of these branches matters: a quote reached here is unescaped and
                    // closes the text, because the escape branches consume the character after a
                    // backslash themselves.
                    if (c == '"') closed = true;
                    else if (c != '\\') item.value += c;
                    else if (i < text.size() && (text[i] == '"' || text[i] == '\\')) item.value += text[i++];
                    else if (i + 2 < text.size() && text[i] == 'x' && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                             std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
                        // i stands on the x: for \x0A the two digits after it give 10, and the
                        // step of 3 moves past x, 0 and A.
                        item.value += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                        i += 3;
                    } else {
                        // i can equal text.size() here, when the backslash is the last character;
                        // substr accepts that position and gives an empty text.
                        return item.name + ": unknown escape \"\\" + text.substr(i, 1) + "\" (write \\\\ for a backslash, \\\" for a quote)";
                    }
                }
                if (!closed) return item.name + ": the closing quote is missing";
                if (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '#')
                    return item.name + ": text right after the closing quote";
                if (item.name != "label") return item.name + ": only a label is written in quotes";
            } else {
                if (item.name == "label") return "label: write the text in quotes: label=\"...\"";
                while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '#') item.value += text[i++];
            }
        }
        // Reached by spaces around the sign: "mode = 2" yields a bare mode and then an item that
        // starts with "=".
        if (item.name.empty()) return "\"=" + item.value + "\" names no field";
        items.push_back(std::move(item));
    }
}

// Reads "frame N" or "frames FIRST-LAST" up to the colon; what is wrong, "" when nothing.
std::string ReadFrames(const std::string& head, size_t& first, size_t& last) {
    std::istringstream in(head);
    std::string word, range, rest;
    in >> word >> range;
    // A third word is refused, so the range must be written without spaces: "frames 3-5", not
    // "frames 3 - 5". Either word goes with either form of range.
    if ((word != "frame" && word != "frames") || range.empty() || (in >> rest))
        return "expected \"frame N:\" or \"frames FIRST-LAST:\" before the colon, not \"" + head + "\"";
    const size_t dash = range.find('-');
    // Without a dash, both ends are the same frame. "5-" leaves b empty and "1-2-3" leaves it as
    // "2-3"; number refuses both.
    const std::string a = range.substr(0, dash), b = dash == std::string::npos ? a : range.substr(dash + 1);
    const auto number = [](const std::string& t, size_t& out) {
        const auto r = std::from_chars(t.data(), t.data() + t.size(), out);
        return !t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size();
    };
    if (!number(a, first) || !number(b, last)) return "bad frame range \"" + range + "\": frames are numbered 1, 2, ...";
    if (first == 0) return "bad frame range \"" + range + "\": frames are numbered from 1";
    if (last < first) return "bad frame range \"" + range + "\": the last frame comes before the first";
    return "";
}

}  // namespace

std::vector<std::string> ScriptFieldNames() {
    std::vector<std::string> names;
    for (const Field& f : Fields()) names.push_back(f.name);
    return names;
}

std::string PrintScript(const std::vector<FrameState>& script, const std::string& heading) {
    std::string out;
    std::istringstream lines(heading);
    // Each line of the heading gets its own "#", so ParseScript skips them all.
    for (std::string line; std::getline(lines, line);) out += "# " + line + "\n";
    auto fieldsOf = [](const FrameState& s) {
        std::string text;
        for (const Field& f : Fields())
            if (const std::string v = f.print(s); !v.empty()) text += " " + f.name + "=" + v;
        return text;
    };
    // Joins neighbouring frames whose printed text is equal, so a difference that is not printed,
    // such as a camera position while setCamera is false, does not split a run. The default play
    // script comes out as frames 1-2, frame 3, frames 4-8 and frames 9-10.
    for (size_t i = 0; i < script.size();) {
        const std::string fields = fieldsOf(script[i]);
        size_t last = i;
        while (last + 1 < script.size() && fieldsOf(script[last + 1]) == fields) ++last;
        out += FramesText(i + 1, last + 1) + ":" + fields + "\n";
        i = last + 1;
    }
    return out;
}

Result<std::vector<FrameState>> ParseScript(const std::string& text) {
    std::vector<FrameState> script;
    // Drops a UTF-8 byte order mark, which would otherwise stick to the first word of the first
    // line.
    std::istringstream in(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text);
    size_t lineNo = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNo;
        // getline splits at the newline only, so a line from a file with Windows line ends still
        // carries its carriage return.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto wrong = [&](const std::string& what) { return Error{"line " + std::to_string(lineNo) + ": " + what}; };
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        // The first colon ends the frame range; later ones may belong to a label.
        const size_t colon = line.find(':');
        if (colon == std::string::npos) return wrong("expected \"frame N:\" or \"frames FIRST-LAST:\" at the start of the line");
        size_t first = 0, last = 0;
        if (const std::string bad = ReadFrames(line.substr(0, colon), first, last); !bad.empty()) return wrong(bad);
        // The only frame number this line may start with. After "frames 1-2:" it is 3, so a line
        // starting at 2 overlaps and one starting at 5 leaves a gap.
        const size_t next = script.size() + 1;
        if (first < next)
            return wrong(FramesText(first, last) + ": the frames above already end at frame " + std::to_string(next - 1) +
                         " (frames go in order, each once)");
        if (first > next)
            return wrong(FramesText(first, last) + ": no line for " + FramesText(next, first - 1) +
                         (next == 1 ? " (a script starts at frame 1)" : " (the frames above end at frame " + std::to_string(next - 1) + ")"));
        // last is a frame number within the whole script, so this limits the total and not just
        // the one line. It comes before the insert, so a huge range is refused without storing any
        // frames.
        if (last > kMaxScriptFrames)
            return wrong(FramesText(first, last) + ": a script holds at most " + std::to_string(kMaxScriptFrames) + " frames");
        std::vector<Item> items;
        if (const std::string bad = SplitItems(line.substr(colon + 1), items); !bad.empty()) return wrong(bad);
        // Starts fresh for each line and takes nothing from the line above. PrintScript relies on
        // this when it leaves out default values.
        FrameState state;
        state.label = "script line " + std::to_string(lineNo);   // for the reports, which name frames by label
        std::vector<std::string> given;
        for (const Item& item : items) {
            const auto field = std::find_if(Fields().begin(), Fields().end(), [&](const Field& f) { return f.name == item.name; });
            if (field == Fields().end()) return wrong(UnknownField(item.name));
            // Without this the second value would silently replace the first.
            if (std::find(given.begin(), given.end(), item.name) != given.end()) return wrong(item.name + " given twice");
            given.push_back(item.name);
            if (!item.hasValue || (item.value.empty() && item.name != "label"))
                return wrong(item.name + ": no value (write " + item.name + "=VALUE)");
            if (const std::string bad = field->read(state, item.value); !bad.empty()) return wrong(item.name + ": " + bad);
        }
        // first equals next by now, so appending puts each copy at its own frame: "frames 4-8"
        // adds five, at indexes 3 to 7.
        script.insert(script.end(), last - first + 1, state);
    }
    if (script.empty()) return Error{"no frames: a script has lines \"frame N: ...\" or \"frames FIRST-LAST: ...\""};
    return script;
}

Result<std::vector<FrameState>> ReadScriptFile(const std::filesystem::path& path, const std::string& shownName) {
    // Passing an error_code makes the filesystem calls report failure through it instead of
    // throwing.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return Error{shownName + ": no such file"};
    if (std::filesystem::file_size(path, error) > kMaxScriptFileBytes)
        return Error{shownName + ": larger than " + std::to_string(kMaxScriptFileBytes >> 20) + " MiB: not a play script"};
    // Binary, so the bytes arrive as stored; ParseScript deals with carriage returns itself.
    std::ifstream f(path, std::ios::binary);
    std::ostringstream text;
    text << f.rdbuf();
    // Catches a file that could not be opened. An empty file goes on to ParseScript, which answers
    // that there are no frames.
    if (!f && !f.eof()) return Error{shownName + ": cannot be read"};
    Result<std::vector<FrameState>> script = ParseScript(text.str());
    // Messages build up from the inside out: file name, line number, field, then what is wrong
    // with the value.
    if (!script) return Error{shownName + ": " + script.error()};
    return script;
}

}  // namespace hostsim
