#include "kestrun/PerFrame.h"

void PlayAdjustments() {}
void ResetPlayAdjustments() {}
