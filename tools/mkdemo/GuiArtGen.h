#pragma once
// The interface's skin art: the icon sheets "icons0".."icons4" of the default skin, every cell
// outlined and numbered, and the message box's "gamemap" and "buildbar". Returns the files
// written, -1 on failure.
int GenerateGuiArt();
