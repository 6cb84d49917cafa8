#include "kestrun/PerFrame.h"

void StageLighting() {}
void ResetStageLighting() {}
