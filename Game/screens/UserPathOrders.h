#pragma once
// Group orders along the user paths.
class TAIUnitList;
struct UserPath;

// STUB: the view's user paths (subsystems 8 and 9) replace this least form. Makes a group order
// of the units (taken over) along the path from the point nearest to their centre, forward or in
// reverse, plans it, reports "pw_fullpath", "pw_partpath" or "pw_nopath", gives the last leg its
// load or unload target and queues it into the user-path queue and the path's order list.
// Returns the planning result 0, 1 or 2.
int AssignUserPath(TAIUnitList* units, UserPath* path, int reverse);
// STUB: the view's path input code (subsystem 9) replaces this least form. Gives the units of
// every order along the path (forwards, then back) a new order from where they now stand; the
// old orders leave the path and the user-path queue.
void StartUserPathOrders(UserPath* path);
