/*
 * Keeps one program-wide table with a command kind and a value per player. Both setters ignore a
 * human player or an index out of range, while clearing and reading check the index alone; a read
 * out of range yields 0, the same number as COMMAND_NOTHINK.
 */
#include "ai/TAICommandState.h"

#include "core/PlayerTable.h"

namespace {

bool InRange(int player) { return player >= 0 && player < TAICommandState::kPlayers; }

// Not a human player's: the AI steers it.
bool Steered(int player) {
  if (!InRange(player)) return false;
  const PlayerRecord* rec = thePlayerTable().get(player);
  // A missing record counts as steered: only a record that says human blocks a write.
  return !rec || rec->control != PLAYER_HUMAN;
}

}  // namespace

TAICommandState& theTAICommandState() {
  static TAICommandState state;
  return state;
}

void TAICommandState::Set(int player, int32_t kind, int32_t v) {
  if (!Steered(player)) return;
  TAICommandState& s = theTAICommandState();
  s.command[player] = kind;
  s.value[player] = v;
}

void TAICommandState::SetCommand(int player, int32_t kind) {
  if (Steered(player)) theTAICommandState().command[player] = kind;
}

void TAICommandState::Clear(int player) {
  if (!InRange(player)) return;
  TAICommandState& s = theTAICommandState();
  s.command[player] = COMMAND_NOTHINK;
  s.value[player] = 0;
}

int32_t TAICommandState::GetCommand(int player) { return InRange(player) ? theTAICommandState().command[player] : 0; }

int32_t TAICommandState::GetValue(int player) { return InRange(player) ? theTAICommandState().value[player] : 0; }
