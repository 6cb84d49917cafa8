// config.ini opened and loaded the way velmorb does it, in the Windows and in the native build,
// so that the mod and velmorb-config read the same document from the same file.
//
// velmorb opens the file with fopen "r": the Windows C runtime reads it in text mode, where CR LF
// becomes LF, any other CR stays, and the first Ctrl-Z byte (0x1A) ends the file. The Windows
// build leaves that to the runtime; the native build reads the bytes and applies TextModeFilter,
// which does the same (tests/velmorb/ConfigFileTest.cpp holds the two side by side under Wine).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "velmorb/IniDocument.h"

// The Windows C runtime's text-mode reading of a file, fed in chunks of any size.
class TextModeFilter {
public:
    // Appends what text mode makes of the next raw bytes to out.
    void Feed(const char* raw, size_t size, std::string& out);
    // The end of the file: a CR held back to see whether an LF follows goes out as it is.
    void Finish(std::string& out);

    bool stopped() const { return ctrlZOffset_ >= 0; }
    int64_t ctrlZOffset() const { return ctrlZOffset_; }   // raw offset of the Ctrl-Z that ended the text, or -1
    uint64_t lineFeeds() const { return lineFeeds_; }     // LF bytes let out so far
    uint64_t loneCRs() const { return loneCRs_; }         // CR bytes let out (those not followed by an LF)

private:
    void Put(char c, std::string& out);

    uint64_t offset_ = 0;
    int64_t ctrlZOffset_ = -1;
    bool heldCR_ = false;
    uint64_t lineFeeds_ = 0, loneCRs_ = 0;
};

struct ConfigLoad {
    enum Outcome { Loaded, NotOpened, OutOfMemory };
    Outcome outcome = NotOpened;
    int openError = 0;        // NotOpened: errno of the failed open, or 0
    const char* notAFile = nullptr;   // NotOpened: what the path is instead of a file: "a folder", "a device", "a pipe (FIFO)"
    bool readError = false;   // Loaded: a read failed and ended loading early
};

// Opens path as velmorb does and loads it into document (the observer, if any, sees every piece).
// A path that is not a plain file (a folder, a device, a pipe) is not opened at all: reading a
// device or a pipe may never end. A file that cannot be opened leaves the document empty. So
// does a memory failure while reading: what was read is freed and velmorb goes on as with a
// missing file.
ConfigLoad LoadConfigFile(const std::string& path, IniDocument& document, const IniObserver* observer = nullptr);
