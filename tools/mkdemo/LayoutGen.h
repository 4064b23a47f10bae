#pragma once
#include <cstdint>

// The layout scenes of the full-screen screens (menu, statistics, loading, connecting), Z-up, each
// with the nodes "camera", "camera_target" and "light" and a few textured meshes; the main menu's
// logos and legal strip; the menu's textures in data\game; the second texture cursor set and the
// hardware cursor sets; the number of files written, -1 on failure.
int GenerateLayouts();
// A recoloured copy of the skin "keswin" as "keswin_dusk" (after every generator of the skin ran),
// so that the look page has two skins; the number of files written, -1 on failure.
int GenerateSecondSkin();

// The flat colour of the logo's middle and of the legal strip, so that a picture shows them.
constexpr uint32_t kDemoLogoColour = 0xFFE08020u;
constexpr uint32_t kDemoLegalColour = 0xFF3060C0u;
