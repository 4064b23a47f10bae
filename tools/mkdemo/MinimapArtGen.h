#pragma once

// The map window's detail texture "data\layout\gm_detail": grey around the middle value, so that
// its doubled modulation leaves the sea and the isles as they are but for a faint grain and
// ripples. Its frame and strip art come from the skin (HudWindowArtGen, GuiArtGen). Returns the
// files written, -1 on failure.
int GenerateMinimapArt();
