// The per-frame steps of the stage campaign and their resets (run by OnFrame).
#pragma once

void StageLighting();
void ResetStageLighting();

void PlayAdjustments();       // runs CharacterRules for player 1 and player 2
void ResetPlayAdjustments();

void CharacterRules(int player);   // 1 or 2
void ResetCharacterRules();
int RunCountOfPlayer1();           // read by PlayAdjustments
