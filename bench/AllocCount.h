// Heap allocation counters for the OnFrame benchmarks.
//
// Allocations are counted at both heaps that could serve a mod: every allocation import of
// the mod DLL (the C runtime's malloc family and kernel32's heap and virtual memory calls) is
// redirected to a counting wrapper, and the benchmark program's own imports of the same calls
// (which operator new reaches through malloc) are counted the same way, since the simulated
// host runs in this process.
#pragma once
#include <windows.h>

namespace bench {

extern volatile bool counting;
extern long modAllocations, hostAllocations;
extern HMODULE modModule;   // the caller's module decides which count an allocation goes to

// Redirects the allocation imports of `module`; returns how many import slots were changed.
int CountAllocationsOf(HMODULE module);

// Allocates once in this program while counting; returns what the host-side count saw (1 when
// the counters work). The pointer goes through a volatile so the allocation cannot be elided.
long SelfCheck();

}  // namespace bench
