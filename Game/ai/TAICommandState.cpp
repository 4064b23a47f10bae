#include "ai/TAICommandState.h"

#include "core/PlayerTable.h"

namespace {

TAICommandState::Entry theStates[TAICommandState::kPlayers];

bool Steered(int player) {
  if (player < 0 || player >= TAICommandState::kPlayers) return false;
  const PlayerRecord* rec = thePlayerTable().get(player);
  return !rec || rec->control != PLAYER_HUMAN;
}

}  // namespace

// STUB: the computer player AI's command state replaces this table.
void TAICommandState::Set(int player, int kind, uint32_t value) {
  if (!Steered(player)) return;
  theStates[player] = {kind, value};
}

void TAICommandState::SetCommand(int player, int kind) {
  if (Steered(player)) theStates[player].kind = kind;
}

void TAICommandState::Clear(int player) {
  if (player >= 0 && player < kPlayers) theStates[player] = Entry();
}

int TAICommandState::GetCommand(int player) { return Get(player).kind; }

TAICommandState::Entry TAICommandState::Get(int player) {
  return player >= 0 && player < kPlayers ? theStates[player] : Entry();
}
