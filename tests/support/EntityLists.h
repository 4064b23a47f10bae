#pragma once
// Set-up and clean-up of the tests that create entities into the players' lists.
#include <cstdint>

class Entity;

namespace testsupport {

// Creates the player records when there are none and resets every one; player 0 is the local one.
void ResetPlayers();

// Deletes every entity of the players' lists, taken out of the grid first when there is one, and
// empties the lists.
void DeleteAllEntities();

// Links a hand-made entity into the player's list with a fresh id of the player (or the given one)
// and registers the id, as the game's creation does, so that lookups by id find it.
void AdoptEntity(Entity* e, int player, uint32_t id = 0xFFFFFFFFu);

// Registers the entity under its current id (after a test has set the id itself).
void RegisterEntity(Entity* e);

// Empties the id registry, for the tests that start from no entities.
void ClearRegistry();

}  // namespace testsupport
