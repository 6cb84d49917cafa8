/*
 * Sorts a path by the type the system reports for it: through a handle on Windows, through stat
 * elsewhere. Both follow symbolic links, so the target's kind is what counts. NotAFileNoun then
 * words the kinds to refuse.
 */
#include "framework/PathKind.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>

#include <cerrno>
#endif

#ifdef _WIN32
PathKind KindOfPath(const std::string& path) {
    // No access asked for: only the object's type is read. The A function, as the C runtime's
    // fopen that reads these files takes the same bytes.
    const HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PathKind::Missing : PathKind::Unknown;
    }
    PathKind kind = PathKind::Unknown;
    switch (GetFileType(h)) {
    case FILE_TYPE_DISK: {
        BY_HANDLE_FILE_INFORMATION info;
        // Folders are FILE_TYPE_DISK too, so the attribute decides; if the query fails, kind stays
        // Unknown.
        if (GetFileInformationByHandle(h, &info))
            kind = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? PathKind::Folder : PathKind::RegularFile;
        break;
    }
    case FILE_TYPE_CHAR: kind = PathKind::Device; break;
    case FILE_TYPE_PIPE: kind = PathKind::Pipe; break;
    default: break;
    }
    // The cases break instead of returning, so every opened handle reaches this close.
    CloseHandle(h);
    return kind;
}
#else
PathKind KindOfPath(const std::string& path) {
    struct stat info {};
    // For "a.txt/b" with a.txt a regular file, stat gives ENOTDIR, hence Missing; EACCES gives
    // Unknown.
    if (stat(path.c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR ? PathKind::Missing : PathKind::Unknown;
    if (S_ISREG(info.st_mode)) return PathKind::RegularFile;
    if (S_ISDIR(info.st_mode)) return PathKind::Folder;
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return PathKind::Device;
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return PathKind::Pipe;
    return PathKind::Unknown;
}
#endif

const char* NotAFileNoun(PathKind kind) {
    switch (kind) {
    case PathKind::Folder: return "a folder";
    case PathKind::Device: return "a device";
    case PathKind::Pipe: return "a pipe (FIFO)";
    // RegularFile, Missing and Unknown land here, as would a newly added kind, so test for null
    // before printing.
    default: return nullptr;
    }
}
