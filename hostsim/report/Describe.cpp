/*
 * Turns recorded addresses, bytes, floats, calls and patched host code into the short texts the
 * reports print. Locate supplies the item, element and field at a host address, and the
 * AddressBook passed in supplies the other names. DescribeValues walks a byte range field by
 * field, with Label naming each value and FieldValue reading it; DescribeCall and DescribeCode
 * build on the same small helpers, ValueName and Hex32 among them. ShownText does the work behind
 * Shown and ShownLines, which differ just in whether a line end survives. Nothing here keeps state
 * between calls.
 */
#include "hostsim/report/Describe.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hostsim/host/HostImage.h"
#include "hostsim/host/HostMap.h"

namespace hostsim {
namespace {

// Needs four readable bytes at p. They are copied out because p may point anywhere into a byte
// vector, where a cast pointer could be misaligned.
uint32_t Word(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The caller must have f.size bytes at p, which DescribeValues checks first. Hex, Float, Pointer
// and Code read four bytes whatever f.size says, and so does an Int whose size is neither 1 nor 2.
std::string FieldValue(const HostField& f, const uint8_t* p, const AddressBook& book) {
    switch (f.type) {
    case FieldType::Int:
        // Integers read as signed: the single byte 0xFF prints as -1.
        if (f.size == 1) return std::to_string(static_cast<int8_t>(p[0]));
        if (f.size == 2) {
            int16_t v;
            std::memcpy(&v, p, 2);
            return std::to_string(v);
        }
        return std::to_string(static_cast<int32_t>(Word(p)));
    case FieldType::Hex: return Hex32(Word(p));
    case FieldType::Float: {
        float v;
        std::memcpy(&v, p, 4);
        return FloatText(v);
    }
    case FieldType::Pointer: return ValueName(book, Word(p));
    case FieldType::Code: {
        const uint32_t v = Word(p);
        // A place name is put in brackets after the address; without one the word reads like a
        // pointer, so 0 becomes "null".
        const std::string name = PlaceName(v);
        return name.empty() ? ValueName(book, v) : Hex32(v) + " (" + name + ")";
    }
    case FieldType::Bytes: break;
    }
    // Reached for Bytes fields. HexBytes' default limit applies, so a field longer than 16 bytes
    // is cut with " ...".
    return HexBytes(std::vector<uint8_t>(p, p + f.size));
}

// Two places without an item also have equal item pointers, so a caller that needs a real item has
// to test for it.
bool SameElement(const HostPlace& a, const HostPlace& b) { return a.item == b.item && a.element == b.element; }

// The label of a value at p in a list of values: the field's name, after the element of an
// array unless the whole list is inside one, after the item when it is another one.
std::string Label(const HostPlace& first, bool oneElement, const HostPlace& p) {
    // p.item must be set; first.item may be null, as it is just compared. For a field colour in
    // element 2 of an array, a list inside that element gives "colour" and a list over several
    // elements gives "[2].colour". A lone item whose field has no name gives "", and the value
    // then stands bare.
    std::string label;
    if (p.item != first.item) label = p.item->name;
    if (p.item->count > 1 && !(oneElement && SameElement(first, p))) label += "[" + std::to_string(p.element) + "]";
    if (p.field && !p.field->name.empty()) label += (label.empty() ? "" : ".") + p.field->name;
    return label;
}

}  // namespace

std::string Hex32(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

// The mark " ..." appears just when bytes were left out: 16 bytes print whole at the default
// limit, 17 print as 16 pairs and the mark.
std::string HexBytes(const std::vector<uint8_t>& bytes, size_t limit) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
        std::snprintf(b, sizeof b, "%02X", bytes[i]);
        if (i) s += ' ';
        s += b;
    }
    if (bytes.size() > limit) s += " ...";
    return s;
}

std::string QuotedText(const std::string& text) {
    std::string out = "\"";
    // The quote and the backslash are escaped too, so the closing quote can't be mistaken: a"b
    // comes out as "a\x22b". Taking c as unsigned keeps bytes from 0x80 up from turning negative
    // in the format call.
    for (unsigned char c : text) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        out += c >= 0x20 && c < 0x7F && c != '"' && c != '\\' ? std::string(1, static_cast<char>(c)) : std::string(escaped);
    }
    return out + "\"";
}

namespace {

std::string HexEscaped(const char* bytes, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(bytes[i]));
        out += escaped;
    }
    return out;
}

// The length of the UTF-8 character at text[i] and its code point; 0 when the bytes there are
// not one (a stray continuation byte, an overlong or cut sequence, a surrogate).
size_t Utf8At(const std::string& text, size_t i, uint32_t& code) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    // Lead bytes 0xC0 and 0xC1 could only start overlong forms and those above 0xF4 only codes
    // past 0x10FFFF, so they get length 0, as continuation bytes and ASCII do.
    const size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return 0;
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC.
    code = c & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i + k) & 0x3F);
    }
    // Indexed by length: the smallest code that needs that many bytes. E0 80 80 decodes to 0,
    // below 0x800, and is refused as overlong.
    const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n;
}

// Characters a terminal or a browser acts on: C1 controls (U+009B starts a terminal sequence
// as ESC [ does) and the marks and overrides that reorder the text around them.
bool Obeyed(uint32_t code) {
    return (code >= 0x80 && code <= 0x9F) || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069);
}

std::string ShownText(const std::string& text, bool keepLineEnds) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            // Even with keepLineEnds a tab or a carriage return is escaped; '\n' alone is let
            // through.
            const bool control = (c < 0x20 && !(keepLineEnds && c == '\n')) || c == 0x7F;
            out += control ? HexEscaped(&text[i], 1) : std::string(1, text[i]);
            ++i;
            continue;
        }
        uint32_t code = 0;
        const size_t n = Utf8At(text, i, code);
        // Just one byte is escaped when decoding fails, and the loop moves on by one, so a valid
        // character right after a stray byte is still recognised.
        if (n == 0) out += HexEscaped(&text[i], 1);
        else if (Obeyed(code)) out += HexEscaped(&text[i], n);
        else out.append(text, i, n);
        i += n ? n : 1;
    }
    return out;
}

}  // namespace

std::string Shown(const std::string& text) { return ShownText(text, false); }
std::string ShownLines(const std::string& text) { return ShownText(text, true); }

std::string FloatText(float f) {
    char b[48];
    if (f == static_cast<float>(static_cast<int64_t>(f)) && f > -1e12f && f < 1e12f) {
        // Whole numbers print without an exponent: 1000000 stays "1000000", where "%g" with six
        // digits would give "1e+06".
        std::snprintf(b, sizeof b, "%.0f", static_cast<double>(f));
        return b;
    }
    // Nine significant digits are enough to bring any finite float back, so the loop ends with an
    // exact text at the latest there; 0.1f is done at six. NaN equals nothing, itself included, so
    // f != f stops it at the first try.
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(b, sizeof b, "%.*g", digits, static_cast<double>(f));
        if (std::strtof(b, nullptr) == f || f != f) break;
    }
    return b;
}

std::string LocatedRange(const AddressBook& book, uint32_t address, size_t size) {
    if (!InHostRange(address)) return Located(book, address);
    const HostPlace first = Locate(address);
    if (!first.item) return Located(book, address);
    // The last byte's address needs size - 1, which would wrap for an empty range; such a range
    // gets the item's name.
    const bool one = size > 0 && SameElement(first, Locate(address + static_cast<uint32_t>(size) - 1));
    return Hex32(address) + " " + (one ? ElementName(address) : first.item->name);
}

// before must be at least as long as after, since both are read with the same index. Bytes without
// an item form ranges of their own.
std::vector<ChangedRange> SplitAtItems(const ChangedRange& range) {
    std::vector<ChangedRange> out;
    const HostItem* current = nullptr;
    for (size_t i = 0; i < range.after.size(); ++i) {
        const HostItem* item = Locate(range.start + static_cast<uint32_t>(i)).item;
        // current starts as null, so a first byte without an item looks like no change;
        // out.empty() makes sure a range exists before back() is used.
        if (out.empty() || item != current) out.push_back({range.start + static_cast<uint32_t>(i), {}, {}});
        current = item;
        out.back().before.push_back(range.before[i]);
        out.back().after.push_back(range.after[i]);
    }
    return out;
}

std::string FieldKind(uint32_t address) {
    const HostPlace p = Locate(address);
    if (!p.field) return "";
    switch (p.field->type) {
    case FieldType::Int: return "a " + std::to_string(8 * p.field->size) + "-bit integer";
    case FieldType::Hex: return "a " + std::to_string(8 * p.field->size) + "-bit word";
    case FieldType::Float: return "a float";
    case FieldType::Pointer: return "a pointer";
    case FieldType::Code: return p.item->code ? "host code" : "a code address";
    case FieldType::Bytes: return std::to_string(p.field->size) + " bytes";
    }
    return "";
}

std::string ValueName(const AddressBook& book, uint32_t value) {
    if (value == 0) return "null";
    // A host address stays bare hex here even when it has a name; Located is the one that adds the
    // name.
    if (InHostRange(value)) return Hex32(value);
    const std::string name = book.Name(value);
    return name.empty() ? Hex32(value) : name;
}

std::string Located(const AddressBook& book, uint32_t address) {
    const std::string name = book.Name(address);
    if (InHostRange(address)) return name.empty() ? Hex32(address) : Hex32(address) + " " + name;
    return name.empty() ? Hex32(address) : name;
}

std::string DescribeCall(const RecordedCall& call, const AddressBook& book) {
    const HostRoutine* routine = FindRoutine(call.routine);
    std::string name = routine ? routine->name : book.Name(call.routine);
    if (name.empty()) name = Hex32(call.routine);
    std::string args;
    for (size_t i = 0; i < call.args.size(); ++i) {
        const CallArg& a = call.args[i];
        // Arguments beyond those the routine describes, and all those of an unknown routine, get
        // no label and print as an address or hex.
        const RoutineArg* desc = routine && i < routine->args.size() ? &routine->args[i] : nullptr;
        std::string value;
        if (a.isText) value = "\"" + Shown(a.text) + "\"";
        else if (desc && desc->kind == ArgKind::Decimal) value = std::to_string(a.value);
        else value = a.value == 0 ? "0x0" : ValueName(book, a.value);
        args += (i ? ", " : "") + std::string(desc ? desc->label : "") + value;
    }
    // For an unknown routine the number of arguments isn't known, so the list is left open.
    if (!routine || routine->moreArgs) args += ", ...";
    return name + "(" + args + ")";
}

std::string DescribeCode(uint32_t site, const std::vector<uint8_t>& bytes, const AddressBook& book) {
    auto nops = [](size_t n) { return n == 1 ? std::string("nop") : std::to_string(n) + " nops"; };
    size_t lead = 0;
    std::string s;
    if (bytes.size() >= 5 && (bytes[0] == 0xE8 || bytes[0] == 0xE9)) {
        // The displacement counts from the end of the five-byte instruction. Unsigned wrap makes
        // backward targets work: at 0x401000 a displacement of 0xFFFFFFFB (-5) gives 0x401000
        // again.
        const uint32_t target = site + 5 + Word(&bytes[1]);
        const std::string name = book.Name(target);
        std::string where = name.empty() ? Hex32(target) : name;
        if (InHostRange(target)) where = Hex32(target) + (name.empty() ? "" : " (" + name + ")");
        s = (bytes[0] == 0xE8 ? "call " : "jmp ") + where;
        lead = 5;
    } else if (bytes.size() == 4) {
        // Exactly four bytes are taken as an operand and leave the function here: by the book's
        // name outside the host range, as an address with its name for a known host routine, else
        // as hex.
        const uint32_t value = Word(bytes.data());
        const std::string name = book.Name(value);
        if (!InHostRange(value) && !name.empty()) return name;
        if (InHostRange(value) && FindRoutine(value)) return Hex32(value) + " (" + name + ")";
        return HexBytes(bytes);
    }
    const std::vector<uint8_t> rest(bytes.begin() + static_cast<long>(lead), bytes.end());
    // Nothing after the call or jump, or no bytes at all. all_of is true for an empty range, so
    // without this return "0 nops" would be added.
    if (rest.empty()) return s;
    const bool allNops = std::all_of(rest.begin(), rest.end(), [](uint8_t b) { return b == 0x90; });
    return s + (s.empty() ? "" : ", ") + (allNops ? nops(rest.size()) : HexBytes(rest));
}

std::string DescribeValues(uint32_t address, const std::vector<uint8_t>& bytes, const AddressBook& book,
                           size_t maxValues) {
    if (bytes.empty()) return "";
    const HostPlace first = Locate(address);
    // The address of the last byte; the return above for empty input keeps the subtraction from
    // wrapping.
    const bool oneElement = SameElement(first, Locate(address + static_cast<uint32_t>(bytes.size()) - 1));
    std::string out;
    size_t values = 0;
    for (size_t i = 0; i < bytes.size();) {
        // Tested while bytes remain, so exactly maxValues values print without the dots.
        if (values == maxValues) return out + " ...";
        const HostPlace p = Locate(address + static_cast<uint32_t>(i));
        std::string label, value;
        // A field is read by type just when the range holds it whole from its first byte. A write
        // that begins or ends inside a field goes to the hex branch.
        if (p.field && p.offset == 0 && bytes.size() - i >= p.field->size) {
            label = Label(first, oneElement, p);
            value = FieldValue(*p.field, &bytes[i], book);
            i += p.field->size;
        } else {
            // Bytes the host has no field for, up to the next field that starts here.
            size_t end = i + 1;
            while (end < bytes.size()) {
                const HostPlace q = Locate(address + static_cast<uint32_t>(end));
                if (q.field && q.offset == 0) break;
                ++end;
            }
            if (p.item) label = Label(first, oneElement, p) + "+" + Hex32(p.offset);
            // The text is cut after 12 bytes, but i still moves to the end of the run, so the next
            // value is labelled from its right address.
            value = HexBytes(std::vector<uint8_t>(bytes.begin() + static_cast<long>(i), bytes.begin() + static_cast<long>(end)), 12);
            i = end;
        }
        out += (out.empty() ? "" : " ") + (label.empty() ? value : label + "=" + value);
        ++values;
    }
    return out;
}

}  // namespace hostsim
