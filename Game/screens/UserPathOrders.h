#pragma once
// Group orders along the user paths.
#include "services/Vec3.h"

class GroupOrder;
class TAIUnitList;
struct UserPath;

// Sends units along the path from the point nearest to start (else to their mean position): forward
// to the last point, or in reverse to the first, as a group order queued into the path orders and
// the path's order list. The units are those of order when one is given, else those of the list,
// which the call takes over (an empty one is deleted and nothing happens). With showMessages the
// player reads how much of the path the units can follow. Returns the planning result 0 (no way),
// 1 (part of the path) or 2 (the whole path).
int AssignUserPath(TAIUnitList* units, UserPath* path, bool reverse, GroupOrder* order, const Vec3* start,
                   bool showMessages);
// After the path changed: the units of every order along it start again from where they stand,
// forward orders first.
void StartUserPathOrders(UserPath* path);
