/* A foreign mod that looks at paths of its folder before it would open them, through the
   kernel32 calls other than velmhaven's and velmorb's: GetFileAttributesA on a file it then
   does not open, CreateFileW without access on a folder. Both are files its Init read. */
#include <stdio.h>
#include <windows.h>

#include "ForeignMod.h"

FOREIGN_EXPORT const struct ModInfo SA2ModInfo = {7, {0}};

FOREIGN_EXPORT void __cdecl Init(const char* folder, const void* services) {
    (void)services;
    char path[MAX_PATH];
    wchar_t wide[MAX_PATH];
    snprintf(path, sizeof path, "%s\\notes.txt", folder);
    GetFileAttributesA(path);
    snprintf(path, sizeof path, "%s\\textures", folder);
    MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH);
    const HANDLE h = CreateFileW(wide, 0, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    /* Written, not read: not a file Init read. */
    snprintf(path, sizeof path, "%s\\look.log", folder);
    const HANDLE log = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
}
