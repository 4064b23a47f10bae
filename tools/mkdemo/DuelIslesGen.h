#pragma once
// The isles of the AI duel (data\scenarios\demo\ai_duel), written with the grid's own cluster
// writer: "data\isles\duel_west" (the demo isle's clusters again), "data\isles\duel_east" (mostly
// flat land with iron and aldinium cells, a shallow coast and one steep ridge) and
// "data\isles\duel_rock" (one cluster of the strait between them, a small isle in its middle that
// both sides' transporters reach from their harbours), and their mirrored copies. Run after
// GenerateDemoIsle, with the isles' player files in place. Returns the number of files written,
// -1 on failure.
int GenerateDuelIsles();

constexpr const char* kDuelWestDir = "data\\isles\\duel_west";
constexpr const char* kDuelEastDir = "data\\isles\\duel_east";
constexpr const char* kDuelRockDir = "data\\isles\\duel_rock";
// The same isles for the mirrored duel (data\scenarios\demo\ai_duel_mirror), the players' places
// swapped: the east isle as isle 0 with player 0's objects on it, the west isle as isle 1.
constexpr const char* kDuelWestMirrorDir = "data\\isles\\duel_west_mirror";
constexpr const char* kDuelEastMirrorDir = "data\\isles\\duel_east_mirror";
constexpr const char* kDuelRockMirrorDir = "data\\isles\\duel_rock_mirror";
// The network skirmish's isle ("data\scenarios\multi\skirmish"): the demo isle's clusters again,
// shared out among the map's four places, each loaded as the isle of its place: a place builds
// only on the land of its own isle. Place 0 has the north-west and the north (the plateau and its
// base), place 1 the south-west, place 2 the south with the lake, place 3 the east below the peak.
struct MultiIslePart {
  const char* dir;
  int count;
  int x[2], y[2];  // its clusters
};
constexpr MultiIslePart kMultiIsles[4] = {{"data\\isles\\multi", 2, {0x80, 0x81}, {0x80, 0x80}},
                                          {"data\\isles\\multi_southwest", 1, {0x80, 0}, {0x81, 0}},
                                          {"data\\isles\\multi_south", 1, {0x81, 0}, {0x81, 0}},
                                          {"data\\isles\\multi_east", 2, {0x82, 0x82}, {0x80, 0x81}}};
// Place 1's iron: a field of two cells in the south-west, where its mine stands (grid units from
// the corner of the demo isle's clusters); the demo isle's own iron lies under the eastern hills.
constexpr int kMultiWestIronU = 56, kMultiWestIronV = 92;
// Place 2's aldinium: two cells under its mine in the south, east of the lake (the demo isle's own
// aldinium lies in place 0's crater).
constexpr int kMultiSouthAldiniumU = 112, kMultiSouthAldiniumV = 84;
// The east isle's clusters, east of the strait.
constexpr int kDuelEastX = 0x84, kDuelEastY = 0x80, kDuelEastW = 2, kDuelEastH = 2;
// The rock's cluster, in the strait between the west isle and the east isle.
constexpr int kDuelRockX = 0x83, kDuelRockY = 0x81;
// The rock's centre (grid units from the corner of its cluster): world (1728, 664), midway between
// the two sides' harbours on the strait.
constexpr int kDuelRockU = 24, kDuelRockV = 19;
// Where the east isle's iron and aldinium cells lie (grid units from the corner of its clusters).
constexpr int kDuelIronU = 40, kDuelIronV = 86, kDuelAldiniumU = 88, kDuelAldiniumV = 86;
// The west isle's second aldinium field (grid units from the corner of the demo isle's clusters).
constexpr int kDuelWestAldiniumU = 112, kDuelWestAldiniumV = 84;

// The isles of the network maps "Demo Isles" (four) and "Eight Isles" (eight): round isles of two
// by two clusters of flat land at 60 with a sandy coast, each with an iron field and an aldinium
// field for its player's mines (data\scenarios\multi\Demo Isles and Eight Isles). The player of
// an isle is its number in the map's island list; its clusters carry that number as their isle.
// Returns the number of files written, -1 on failure.
int GenerateRingIsles();

struct RingIsle {
  const char* dir;
  int x, y;  // the first of its clusters
};
constexpr RingIsle kDemoIslesRing[4] = {{"data\\isles\\reef_north", 0x86, 0x82},
                                        {"data\\isles\\reef_south", 0x86, 0x8A},
                                        {"data\\isles\\reef_east", 0x8A, 0x86},
                                        {"data\\isles\\reef_west", 0x82, 0x86}};
constexpr RingIsle kEightIslesRing[8] = {
    {"data\\isles\\eight_aran", 0x8C, 0x87}, {"data\\isles\\eight_bree", 0x8B, 0x8B},
    {"data\\isles\\eight_cove", 0x87, 0x8C}, {"data\\isles\\eight_dun", 0x83, 0x8B},
    {"data\\isles\\eight_eyre", 0x82, 0x87}, {"data\\isles\\eight_fell", 0x83, 0x83},
    {"data\\isles\\eight_gorse", 0x87, 0x82}, {"data\\isles\\eight_holm", 0x8B, 0x83}};
// Grid units from the corner of a ring isle: its middle, and the middles of its iron and aldinium
// fields (south of the middle, where the player files put the mines).
constexpr int kRingIsleMiddle = 64, kRingIronU = 40, kRingAldiniumU = 88, kRingFieldV = 84;
