// The garden's register-level meeting points with host code. All of this library's assembly
// is in HostGlue.cpp.
#pragma once
#include <cstdint>

// HostLookupData(name): one stack argument, removed by us; the data object or 0.
uint32_t CallLookupData(const char* name);

// Host routine 0x54CD40(argument): one stack argument, removed by us.
void CallTableRoutine(uint32_t argument);

// Entered by the host's call at 0x54D3F4. Calls host routine 0x57E4F0 with EBX = &GardenPointA
// and one stack argument 0xA000, returns its EAX, and gives the host back its EBX and ESP
// whether or not the routine removed the argument.
extern "C" void GardenPointRelay() asm("velmhaven_GardenPointRelay");

// Read by the relay.
extern "C" float GardenPointA[3] asm("velmhaven_GardenPointA");
