#pragma once
// STUB: the HUD's control-group hotkeys (subsystem 8) replace this least form, with the saved
// "ctrl_group.%d" files. Stores the selection as control group n (0-9) of the local player, an
// order of type 0 with id n in the player's control-group queue replacing the old one, or
// recalls the group as the selection.
void GroupHotkey(int n, bool store);
