#pragma once
// STUB: "Unit planning: path search, the range map, unit paths and path movement" replaces this
// with the path record of a unit move (its steps, the action points and energy left after each
// move step, the cursor and the final values). Until then a path carries nothing.
struct UnitPath {};
