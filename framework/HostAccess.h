// Typed access to host memory at fixed addresses; the only place that turns numbers into pointers.
#pragma once
#include <cstdint>
#include "framework/HostAddresses.h"

template <class T>
inline T& HostRef(HostAddress address) {
    return *reinterpret_cast<T*>(static_cast<uintptr_t>(address));
}

// A host variable as a reference of its own type.
template <class T>
inline T& HostRef(HostVar<T> var) {
    return HostRef<T>(var.address);
}

// The same, for host memory that host code may change under us: every use reads or writes
// memory again.
template <class T>
inline volatile T& HostVolatileRef(HostVar<T> var) {
    return HostRef<volatile T>(var.address);
}

inline uint32_t AddressOf(const volatile void* p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}
