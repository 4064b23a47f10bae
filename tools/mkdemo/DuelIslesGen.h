#pragma once
// The isles of the AI duel (data\scenarios\demo\ai_duel), written with the grid's own cluster
// writer: "data\isles\duel_west" (the demo isle's clusters again), "data\isles\duel_east" (one
// cluster of open sea, then mostly flat land with iron and aldinium cells, a shallow coast and one
// steep ridge) and "data\isles\duel_rock" (one cluster off the east isle's south coast, a short
// crossing from its harbour). Run after GenerateDemoIsle. Returns the number of files written, -1
// on failure.
int GenerateDuelIsles();

constexpr const char* kDuelWestDir = "data\\isles\\duel_west";
constexpr const char* kDuelEastDir = "data\\isles\\duel_east";
constexpr const char* kDuelRockDir = "data\\isles\\duel_rock";
// The network skirmish's isle ("data\scenarios\multi\skirmish"): the demo isle's clusters again.
constexpr const char* kMultiIsleDir = "data\\isles\\multi";
// The east isle's clusters: the sea column first, land in the two after it.
constexpr int kDuelEastX = 0x83, kDuelEastY = 0x80, kDuelEastW = 3, kDuelEastH = 2;
constexpr int kDuelRockX = 0x84, kDuelRockY = 0x82;
// The rock's centre (grid units from the corner of its cluster): world (2376, 1128).
constexpr int kDuelRockU = 41, kDuelRockV = 13;
// Where the east isle's iron and aldinium cells lie (grid units from the corner of its clusters).
constexpr int kDuelIronU = 104, kDuelIronV = 86, kDuelAldiniumU = 152, kDuelAldiniumV = 86;
// The west isle's second aldinium field (grid units from the corner of the demo isle's clusters).
constexpr int kDuelWestAldiniumU = 112, kDuelWestAldiniumV = 84;
