// Typed access to host memory at fixed addresses; the only place that turns numbers into pointers.
#pragma once
#include <cstdint>
#include "framework/HostAddresses.h"

template <class T>
inline T& HostRef(HostAddress address) {
    return *reinterpret_cast<T*>(static_cast<uintptr_t>(address));
}

// A pointer stored in host memory (32-bit), or null.
template <class T = uint8_t>
inline T* HostPointerAt(HostAddress address) {
    return reinterpret_cast<T*>(static_cast<uintptr_t>(HostRef<uint32_t>(address)));
}

// A field at a byte offset of a record the host owns.
template <class T>
inline T& FieldOf(void* record, uint32_t offset) {
    return *reinterpret_cast<T*>(static_cast<uint8_t*>(record) + offset);
}

inline uint32_t AddressOf(const void* p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}
