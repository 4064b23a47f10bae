#pragma once
// Demo sky and effect data: cloud, flare, star/sun and ray textures, the sky hemisphere and
// the two moons.

// Writes below data\ of the program directory; the number of files written, -1 on failure.
int GenerateSky();
// The sun and sky pictures each mission's res file names ("sun_tex", "sky_tex"), written into the
// mission's directory; the number of files written, -1 on failure.
int GenerateMissionSkies();
