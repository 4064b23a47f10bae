#pragma once
// Whether the device layer can create a DirectDraw 7 object on the primary driver: what the
// DirectX version check asks before any window exists.
bool crProbeDirectDraw7();
