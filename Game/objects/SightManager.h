#pragma once
// What each player sees, hears and has on radar: the four player masks of every entity, rebuilt
// from the entities' own scans when the view of the world changes as a whole, in part for one
// computer player, and repaired when an entity dies. One global; the operations are static.
#include <cstdint>

#include "ai/TAIUnitList.h"

class Entity;

class SightManager {
 public:
  // Every player, for the masks.
  static constexpr uint32_t kAllPlayers = 0xFFFFFFFFu;

  // Applies a seen list (1 seen, 2 radar, 3 deep radar) for the player; a seen or radar entry
  // frees the entity's groups that wait for contact.
  static void ApplySeenList(const TAIUnitList* list, int player);
  static void ApplyHeardList(const TAIUnitList* list, int player);
  // Masks reset and every entity of both alliances scanned, for the local player.
  static void RecomputeAll();
  // The scan passes of RecomputeAll without the resets.
  static void RecomputeLocal();
  // The tactical AI of player p, before it scans with its own units.
  static void RecomputeForPlayer(int p);
  // The deep-radar scans of the local player's entities.
  static void RadarPass();
  // After entity x of player row was destroyed: the enemies only it saw lose its owner's bits.
  static void OnEntityChanged(int row, Entity* x);
  // Every enemy entity of the local player seen by everyone.
  static void RevealAll();

  // The player lists of the alliance tables: p's allies (its alliance without p) and its enemies
  // (every other alliance), in table order. Both return the count written to out (13 at most).
  static int Allies(int p, int out[13]);
  static int Enemies(int p, int out[13]);
  // The players' ally mask (their own bit and their alliance's), 0 for no player.
  static uint32_t SideMask(int p);
  // Mask reset of one entity for player q; seenOnly leaves radar, deep radar and hearing alone.
  static void ResetMasks(Entity* e, int q, bool seenOnly);

  // The player of the last full recompute.
  static int local_player;
};
