/* What every foreign test mod exports to the loader, written in plain C as a modder might. */
#ifndef FOREIGN_MOD_H
#define FOREIGN_MOD_H
#include <stdint.h>

struct ModInfo {
    int32_t version;
    uint32_t unused[9];
};

#define FOREIGN_EXPORT __declspec(dllexport)
#endif
