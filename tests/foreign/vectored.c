/* A foreign mod whose Init leaves things running that lead into its image: a first vectored
   exception handler that continues every hardware fault where it stood (a fault anywhere would
   repeat for ever), an unhandled-exception filter and a timer. It removes none of them. */
#include "ForeignMod.h"

FOREIGN_EXPORT const struct ModInfo SA2ModInfo = {7, {0}};

static volatile LONG ticks;

static LONG CALLBACK ContinueEveryFault(EXCEPTION_POINTERS* e) {
    return (e->ExceptionRecord->ExceptionCode & 0xC0000000u) == 0xC0000000u ? EXCEPTION_CONTINUE_EXECUTION
                                                                             : EXCEPTION_CONTINUE_SEARCH;
}

static LONG WINAPI Filter(EXCEPTION_POINTERS* e) {
    (void)e;
    return EXCEPTION_CONTINUE_SEARCH;
}

static VOID CALLBACK Tick(PVOID parameter, BOOLEAN fired) {
    (void)parameter;
    (void)fired;
    InterlockedIncrement(&ticks);
}

FOREIGN_EXPORT void __cdecl Init(const char* folder, const void* services) {
    HANDLE timer;
    (void)folder;
    (void)services;
    AddVectoredExceptionHandler(1, ContinueEveryFault);
    SetUnhandledExceptionFilter(Filter);
    CreateTimerQueueTimer(&timer, NULL, Tick, NULL, 10, 10, 0);
}
