// Every element of a set of arrays once, however the arrays overlap: they are swept per
// offset modulo the element size, in address order. The tests' and the fuzzer's own walks of a
// loaded file use it (the reader has its own bookkeeping).
#pragma once
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

// spans: (first address, address past the end); visit(address) for each element.
template <class Visit>
void VisitEachElementOnce(std::vector<std::pair<uintptr_t, uintptr_t>>& spans, uintptr_t elemSize, Visit visit) {
    std::sort(spans.begin(), spans.end(), [elemSize](const auto& a, const auto& b) {
        return a.first % elemSize != b.first % elemSize ? a.first % elemSize < b.first % elemSize : a.first < b.first;
    });
    uintptr_t phase = elemSize, done = 0;
    for (const auto& [start, end] : spans) {
        if (start % elemSize != phase) phase = start % elemSize, done = 0;
        for (uintptr_t at = std::max(start, done); at < end; at += elemSize) visit(at);
        done = std::max(done, end);
    }
}
