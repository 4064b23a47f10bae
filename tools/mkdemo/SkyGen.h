#pragma once
// Demo sky and effect data: cloud, flare, star/sun, ray and path textures, the sky hemisphere and
// the two moons.

// Writes below data\ of the program directory; the number of files written, -1 on failure.
int GenerateSky();
