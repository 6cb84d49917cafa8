/* The system's own call that ends a process, looked up in ntdll: past every import the
 * simulated host could stand in for. */
#ifndef NT_END_H
#define NT_END_H
#include <windows.h>

static inline void EndProcessPastImports(LONG status) {
    typedef LONG(WINAPI * End)(HANDLE, LONG);
    End end = (End)(void*)GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtTerminateProcess");
    end((HANDLE)-1, status);
}
#endif
