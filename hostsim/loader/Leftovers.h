// What mods leave running in the process: threads they started (found by comparing the
// process's threads around each step, since the C runtime and the thread pool start threads
// through no import of the mod's), vectored exception handlers, unhandled-exception filters
// and timer-queue timers (through the mod's imports, hostsim/loader/RecordingKernel32.h).
// Threads are the process's: one registry for the whole process, whichever session runs.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hostsim/record/Events.h"

namespace hostsim {

// Looks at the process's threads after a step of mod code: each new one is the step's
// (tag: its mod, step and frame). The first look takes the threads there as the host's own.
void NoteThreads(const EventTag& step);
// The mods whose threads were alive when the step that is about to run began (with the step's
// own mod when its threads from earlier steps are), sorted: a host write during the step may
// be theirs. Taken before each step by the session.
std::vector<std::string> ModsWithThreads();
// The mod a thread belongs to: the one that started it, else the one whose image holds
// address (loaded, or released by an unload); "" for the host's own. startedIn: the step
// that started it, "" when only the address tells.
std::string ThreadOwner(DWORD thread, uint32_t address, std::string& startedIn);

// A thread of the host's own, started after the first look (the guard's watchdog).
void NoteHostThread(DWORD thread);

// A mod's image while it is loaded, and after: a fault there is that mod's.
void NoteModImage(const std::string& mod, uint32_t base, uint32_t size);
// Whether address is in the image of a mod still loaded.
bool InModImage(uint32_t address);

// What the mod's redirected imports made (RecordingKernel32.cpp).
void NoteVectoredHandler(const std::string& mod, void* handle, void* handler);
void ForgetVectoredHandler(void* handle);
void NoteFilter(const std::string& mod, void* filter, void* previous);
void NoteTimer(const std::string& mod, HANDLE queue, HANDLE timer, void* callback, DWORD period);
// timer null: every timer of queue (the queue was deleted).
void ForgetTimers(HANDLE queue, HANDLE timer);

// Before the mod's unload: its threads are suspended and its timers put off, so that none
// runs while its image goes away; its DllMain can still remove what it made.
void HoldBeforeUnload(const std::string& mod);
// After the unload: what the mod made and left, each once. What leads into the released
// image [base, base + size) is removed or stopped (the handler removed, the filter put back,
// the timer deleted, the thread ended); the rest (a pool thread that ran a callback) goes on
// as the host's own.
std::vector<LeftRunning> ReleaseAfterUnload(const std::string& mod, uint32_t base, uint32_t size);

}  // namespace hostsim
