#include "kestrun/PerFrame.h"

void CharacterRules(int) {}
void ResetCharacterRules() {}
int RunCountOfPlayer1() { return 0; }
