#pragma once
// The control-group hotkeys 0-9 of the local player: a group is an order of type 0 with id n in
// the player's control-group queue (saved as "ctrl_group.%d").
// store: the selection becomes group n, replacing the old one. Otherwise the group's active
// members become the selection (none when there is no group n); centre puts the camera behind the
// group's first unit. Numbers outside 0-9 are ignored.
void GroupHotkey(int n, bool store, bool centre);
