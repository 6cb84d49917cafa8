// What a path names, told without opening it: opening a FIFO that has no writer blocks until
// one comes, and a device such as /dev/zero reads without end. The readers of outside files
// (the garden file, config.ini) read only regular files and refuse the others with a reason.
#pragma once
#include <string>

enum class PathKind {
    RegularFile,
    Folder,
    Device,    // a character or block device (/dev/zero; CON or NUL on Windows)
    Pipe,      // a FIFO or a socket
    Missing,
    Unknown,   // could not be told (access denied, ...): opening it says more
};

PathKind KindOfPath(const std::string& path);

// "a folder", "a device", "a pipe (FIFO)" for a path that names something one cannot read as a
// file; nullptr for a regular file and for the kinds that opening it reports itself.
const char* NotAFileNoun(PathKind kind);
