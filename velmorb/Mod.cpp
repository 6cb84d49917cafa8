#include "framework/ModLoader.h"

MOD_EXPORT const ModDescriptor SA2ModInfo = {7, {}};

MOD_EXPORT void __cdecl Init(const char* /*modFolderPath*/, const LoaderServices* /*services*/) {}

MOD_EXPORT void __cdecl OnFrame() {}
