// Heap use through operator new, for the benchmark and the memory tests: every allocation
// counted, and the bytes asked for and not yet given back, now and at most. The program that
// links HeapTally.cpp has its operator new and delete replaced; the C runtime's malloc (FILE
// records, the memory reserve) is not counted.
#pragma once

long HeapAllocations();
long long HeapLiveBytes();
long long HeapPeakBytes();
void ResetHeapPeak();   // the peak from now on starts at the bytes live now
