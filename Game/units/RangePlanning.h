#pragma once
// The planning operations every movement class with a range search shares (the facing search of
// vehicles, aircraft and ships, the soldiers' one-state search), run on the unit's bound work
// buffers with the class's profile: the search where the unit stands, the path to a
// chosen cell and facing, the reach queries and the tactical AI's search spread over frames. The
// classes add their fills (FillRangeMapTerrain, the blocking of other units) and their masks.
#include <functional>

#include "units/RangeSearch.h"
#include "units/UnitBase.h"

// Footprint mask and range map cleared, every axis of the byte map open.
void ClearRangeBuffers(UnitBase& u);

// The range map of the unit where it stands, with the cost row of moveType. A unit that may not
// move (a landed aircraft) or has no points gets an empty map. A one-state unit needs no
// footprint mask: the cells it cannot stand in are closed instead.
void ComputeProfileRange(UnitBase& u, const RangeProfile& p, int moveType, bool mayMove = true);

// The cell of a world point; query: the mapping of the reach queries. False off the map.
bool ProfileCellOf(const UnitBase& u, const RangeProfile& p, int x, int y, bool query, int* cx, int* cy);

// The path to (x, y) arriving in world direction arrivalDir, or null. collectSightings clears the
// unit's seen and heard lists first and keeps what the walk's scans find in them. heightAdd is
// added to the walk's test height (an aircraft's altitude and body; a ship's 40 + body).
UnitPath* MakeProfilePath(UnitBase& u, const RangeProfile& p, int x, int y, int arrivalDir, bool collectSightings,
                          float heightAdd);
// A ground unit's path: the test height is the ground plus the template's offset.
UnitPath* MakeGroundPath(UnitBase& u, const RangeProfile& p, int x, int y, int arrivalDir, bool collectSightings);

// Reach queries with the budget the map was built with: by world direction for a point, by
// range-map facing for a cell. Null off the map.
ReachInfo* ProfileReachInfo(UnitBase& u, const RangeProfile& p, int x, int y);
ReachInfo* ProfileReachInfoAtCell(UnitBase& u, const RangeProfile& p, int cx, int cy);
// The world direction with the most points left at (x, y) (a one-state unit's: that of its last
// step into the cell); 200 off the map or unreachable.
int ProfileArrivalDir(UnitBase& u, const RangeProfile& p, int x, int y);

// The tactical AI's search after its fill: the start cell (returns 70), then up to 400 passes per
// call (70 while running, 71 once done; the state record is then freed).
constexpr int kRangeRtDone = 71, kRangeRtRunning = 70, kRangePassesPerSlice = 400;
int ProfileRangeRun1(UnitBase& u, const RangeProfile& p);

// A place on the way to a goal beyond this turn's points. The map is searched again with the
// points of the search's whole reach; goal(&i, &j) names the goal's cell on that map, and the place
// is the last cell out the route there that this turn's points reach, with its facing. The nearest
// cell this turn reaches can lie in a dead end (a ship in a cove or a dock it must back out of)
// that wins every turn. The map is left as it was; false when no such cell is reached this turn.
bool ProfileRoutePlace(UnitBase& u, const RangeProfile& p, int moveType, const std::function<bool(int*, int*)>& goal,
                       int* outX, int* outY, int* outSlot);
// The tactical AI's search set up on the unit (its trace line, the buffers cleared, the start
// facing's list holding the unit's cell); false, with no state, without points to move or buffers.
bool StartRangeSearchState(UnitBase& u, int moveType);
int ProfileRangeRun2(UnitBase& u, const RangeProfile& p);
