#pragma once
#include "scenario/SaveGame.h"  // SaveWait

// Play runs in turns per alliance: the turn passes to an alliance, its units are made ready and
// the others' turn is closed.
// Hands the turn to an alliance with a time limit; quiet suppresses the autosave, messages and voices.
void StartAllianceTurn(int alliance, int seconds, bool quiet);
// A loaded game's turn goes on where it was saved: the alliance and the timer's seconds are
// restored, nothing else of a turn start (counter, units, messages) happens again.
void ResumeAllianceTurn(int alliance, int seconds);
// A mission being left or replaced by a load ends no turn (whose autosave would write into
// "save\\work"): its timer stops until the next turn starts.
void StopTurnTimer();
// Saves into "save\\autosave1" (not in a network session).
void AutosaveTurn();
// Saves into the slot with the game clock and the turn timer stopped while it writes (unless the
// game is paused); the result of SaveGame.
int SaveWithClockStopped(const char* slot, SaveWait wait = SaveWait::UntilWritten);
// The turn time limit in seconds for alliance 0 or 1; 0 for any other.
int ComputeTurnTimeLimit(int alliance);
