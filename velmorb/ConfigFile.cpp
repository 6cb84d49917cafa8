/*
 * Turns a path into a filled IniDocument plus a ConfigLoad that says how it went. LoadConfigFile
 * turns away anything that is not a plain file, opens the path and passes a stream to LoadStream,
 * which runs the parser and turns memory failures into an outcome. Off Windows that stream is a
 * fopencookie wrapper: its Read callback pulls raw chunks through a TextModeFilter, and its Seek
 * callback resets the filter for the parser's rewind.
 */
#include "velmorb/ConfigFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <vector>

#ifndef _WIN32
#include <sys/types.h>
#endif

#include "framework/MemoryReserve.h"
#include "framework/PathKind.h"

void TextModeFilter::Put(char c, std::string& out) {
    lineFeeds_ += c == '\n';
    loneCRs_ += c == '\r';
    out += c;
}

// The held CR lives in the object, so a CR LF pair split over two calls still joins: "a\r" then
// "\nb" gives "a\nb". offset_ counts raw bytes across calls.
void TextModeFilter::Feed(const char* raw, size_t size, std::string& out) {
    for (size_t i = 0; i < size && !stopped(); ++i, ++offset_) {
        const char c = raw[i];
        if (heldCR_) {
            heldCR_ = false;
            if (c == '\n') {
                Put('\n', out);
                continue;
            }
            // No continue here: the current byte still needs its own handling. In CR CR LF the
            // first CR goes out and the second is held, giving CR LF.
            Put('\r', out);
        }
        if (c == 0x1A) ctrlZOffset_ = static_cast<int64_t>(offset_);
        else if (c == '\r') heldCR_ = true;
        else Put(c, out);
    }
}

void TextModeFilter::Finish(std::string& out) {
    if (heldCR_) Put('\r', out);
    heldCR_ = false;
}

namespace {

// Loads from an open stream; a memory failure empties the document.
ConfigLoad LoadStream(std::FILE* stream, IniDocument& document, const IniObserver* observer) {
    const MemoryReserve reserve;   // so that running out of memory ends in the catch below
    ConfigLoad result;
    try {
        document.Load(stream, observer);
        result.outcome = ConfigLoad::Loaded;
        // Must be asked before the caller closes the stream. A failed read still counts as Loaded,
        // with the entries parsed up to then.
        result.readError = std::ferror(stream) != 0;
    } catch (const std::bad_alloc&) {
        document.Clear();
        result.outcome = ConfigLoad::OutOfMemory;
    } catch (const std::length_error&) {
        document.Clear();
        result.outcome = ConfigLoad::OutOfMemory;
    }
    return result;
}

#ifndef _WIN32
// A read-only stream that yields a binary file's bytes through TextModeFilter.
struct TextModeStream {
    std::FILE* raw = nullptr;
    TextModeFilter filter;
    std::vector<char> chunk = std::vector<char>(64 * 1024);
    std::string ready;
    size_t next = 0;
    bool done = false;

    static ssize_t Read(void* cookie, char* buffer, size_t size) {
        auto& s = *static_cast<TextModeStream*>(cookie);
        // Loops because a chunk may yield no output, such as a lone CR that is held back, and
        // returning 0 would signal the end of the file.
        while (s.next == s.ready.size() && !s.done) {
            s.ready.clear();
            s.next = 0;
            const size_t n = std::fread(s.chunk.data(), 1, s.chunk.size(), s.raw);
            // The -1 sets the error flag of the wrapping stream, which LoadStream reads with
            // ferror.
            if (n == 0 && std::ferror(s.raw)) return -1;
            if (n == 0) s.filter.Finish(s.ready);
            else s.filter.Feed(s.chunk.data(), n, s.ready);
            s.done = n == 0 || s.filter.stopped();
        }
        const size_t n = std::min(size, s.ready.size() - s.next);
        s.ready.copy(buffer, n, s.next);
        s.next += n;
        return static_cast<ssize_t>(n);
    }
    // Load only ever rewinds to the start.
    static int Seek(void* cookie, off64_t* offset, int whence) {
        auto& s = *static_cast<TextModeStream*>(cookie);
        if (whence != SEEK_SET || *offset != 0 || std::fseek(s.raw, 0, SEEK_SET) != 0) return -1;
        std::clearerr(s.raw);
        // A held CR or a Ctrl-Z seen earlier would otherwise carry over into the new pass.
        s.filter = TextModeFilter();
        s.ready.clear();
        s.next = 0;
        s.done = false;
        return 0;
    }
};
#endif

}  // namespace

ConfigLoad LoadConfigFile(const std::string& path, IniDocument& document, const IniObserver* observer) {
    document.Clear();
    ConfigLoad failed;
    // Opening a FIFO would wait for a writer, and a device may read without end.
    if ((failed.notAFile = NotAFileNoun(KindOfPath(path)))) return failed;
#ifdef _WIN32
    // The mod's own reading: the runtime's text mode does the translation.
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) {
        failed.openError = errno;
        return failed;
    }
    const ConfigLoad result = LoadStream(f, document, observer);
    std::fclose(f);
    return result;
#else
    std::FILE* raw = std::fopen(path.c_str(), "rb");
    if (!raw) {
        failed.openError = errno;
        return failed;
    }
    ConfigLoad result;
    try {
        TextModeStream state;
        state.raw = raw;
        // With no close callback, closing text leaves raw open, so raw is closed separately below.
        // text must be closed before state goes out of scope.
        std::FILE* text = fopencookie(&state, "r", {TextModeStream::Read, nullptr, TextModeStream::Seek, nullptr});
        if (!text) throw std::bad_alloc();
        result = LoadStream(text, document, observer);
        std::fclose(text);
    } catch (const std::bad_alloc&) {
        document.Clear();
        result.outcome = ConfigLoad::OutOfMemory;
    }
    std::fclose(raw);
    return result;
#endif
}
