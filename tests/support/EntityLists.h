#pragma once
// Set-up and clean-up of the tests that create entities into the players' lists.
namespace testsupport {

// Creates the player records when there are none and resets every one; player 0 is the local one.
void ResetPlayers();

// Deletes every entity of the players' lists, taken out of the grid first when there is one, and
// empties the lists.
void DeleteAllEntities();

}  // namespace testsupport
