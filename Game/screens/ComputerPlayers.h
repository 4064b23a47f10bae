#pragma once
// The steps of every computer player whose alliance has the turn that the frame allows: one while
// its machine waits on the game, more while it thinks.
void TickComputerPlayers();
