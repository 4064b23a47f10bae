#pragma once
// One real-time step of every computer player whose alliance has the turn.
void TickComputerPlayers();
