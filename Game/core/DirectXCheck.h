#pragma once
// The DirectX version check: here, whether the device layer can make a DirectDraw 7 object.
#include <cstdint>

// version as 0xMMmm (0x700 for 7.0); platform 0 unknown, 1 Windows 95/98, 2 NT.
void DetectDirectXVersion(uint32_t* version, uint32_t* platform);

// Tests replace the probe; null restores the device layer's.
using DirectXProbe = bool (*)();
void SetDirectXProbe(DirectXProbe probe);
