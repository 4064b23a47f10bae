#pragma once
// The water supply over the tubes: once per economy tick the player's stock and what the
// tube-connected buildings pumped are pooled and shared out among the connected working buildings.
struct PlayerRecord;

// Each taking part building (tube-connected, switched on, working) gets dt x its water rate, or a
// proportional share when the pool falls short; what is left goes back to the stock, capped by the
// water capacity.
void DistributeTubeWater(float dt, PlayerRecord* player);
