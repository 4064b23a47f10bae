// One frame of the running mission: the world passes in their fixed order, the world markers, and
// the interface over them; and the sound listener that follows the camera.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/EngineServices.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "gui/GuiDraw.h"
#include "gui/GuiEdgeList.h"
#include "gui/GuiHudButton.h"
#include "gui/GuiManager.h"
#include "gui/GuiServices.h"
#include "gui/MessageLines.h"
#include "screens/UserPathTool.h"
#include "net/CNetDriver.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "render/CrDevice.h"
#include "render/CrFont.h"
#include "render/CrFrame.h"
#include "render/CrTexture.h"
#include "render/CrTextureCache.h"
#include "render/CrTransform.h"
#include "render/CrVertexBuffer.h"
#include "render/DrawRecords.h"
#include "render/LensFlares.h"
#include "render/LineOverlays.h"
#include "render/MapEnvironment.h"
#include "render/ModelDrawing.h"
#include "render/Particle.h"
#include "render/TransparentObject.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/EndOfGame.h"
#include "scenario/EventManager.h"
#include "scenario/GameOptions.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "screens/ScreenServices.h"
#include "screens/GameFrame.h"
#include "screens/LoadingScreen.h"
#include "screens/CameraFXClass.h"
#include "screens/SmallRoutines.h"
#include "services/TextDatabase.h"
#include "sound/SoundManager.h"
#include "terrain/Grid.h"
#include "terrain/GridCluster.h"
#include "units/UnitAnt.h"
#include "units/UnitKlaywor.h"

using namespace d3d7;

namespace {

constexpr int kTypeUnitAnt = 2, kTypeUnitKlaywor = 21;
constexpr int kCursorMovement = 3, kCursorHelp = 18;
// Keyboard scan codes as passed to GameView::IsKeyDown; the right Ctrl is the left one with the
// extended-key bit added, 29 + 128 = 157.
constexpr int kScanCapsLock = 58, kScanR = 19, kScanCtrlLeft = 29, kScanCtrlRight = 157;

void RealSleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
// The pause used when a frame cannot begin. SetFrameSleep swaps it, and a null argument there puts
// RealSleep back, so the pointer can be called without a check.
FrameSleepFn theFrameSleep = RealSleep;
// The owner index last announced by AnnounceIsleOwner. Accepted owners run from 0 to 10, so -1
// matches none of them and lets the next one through.
int theLastAnnouncedOwner = -1;

// Indexed directly by ScreenBox::kind, so the order must follow the kind values. Tooltips rejects
// kind 0 and kinds above 12, which keeps the index within these 13 entries; a new kind needs both
// a key here and a wider check there.
const char* const kBoxTooltipKeys[13] = {"unused",       "bt_water",        "bt_energy",      "bt_aldinium",
                                         "bt_iron",      "bt_steel",        "bt_highsteel",   "bt_target_full",
                                         "bt_not_working", "bt_damaged",    "bt_no_connection", "bt_klaywor_erp",
                                         "bt_unit_energy"};

const char* Text(const char* key) { return theTextDatabase().GetText(key); }

// The opaque passes' common state, sent in full through the caches.
void StandardOpaqueState() {
  // Without a grid the filter counts as 0, which means point sampling for minification and
  // mipmaps. Magnification below is linear in either case.
  const int filter = theGrid ? theGrid->get_texture_filter() : 0;
  crSetRenderState(rs::AlphaBlendEnable, 0);
  crSetRenderState(rs::SrcBlend, blend::One);
  crSetRenderState(rs::DestBlend, blend::Zero);
  crSetRenderState(rs::AlphaTestEnable, 0);
  crSetTextureStageState(0, tss::ColorOp, top::Modulate);
  crSetTextureStageState(0, tss::ColorArg1, ta::Texture);
  crSetTextureStageState(0, tss::ColorArg2, ta::Diffuse);
  crSetTextureStageState(0, tss::AlphaOp, top::Disable);
  crSetTextureStageState(0, tss::AlphaArg1, ta::Diffuse);
  crSetTextureStageState(0, tss::AlphaArg2, ta::Diffuse);
  // Stages 1 and 2 are the ones the bump-mapped branch of EnvironmentPass switches on; left
  // enabled, they would blend further textures into the single-texture opaque passes.
  for (uint32_t s = 1; s <= 2; ++s) {
    crSetTextureStageState(s, tss::ColorOp, top::Disable);
    crSetTextureStageState(s, tss::AlphaOp, top::Disable);
  }
  crSetRenderState(rs::CullMode, cull::CW);
  for (uint32_t s = 0; s <= 1; ++s) {
    crSetTextureStageState(s, tss::AddressU, address::Wrap);
    crSetTextureStageState(s, tss::AddressV, address::Wrap);
  }
  crSetTextureStageState(0, tss::TexCoordIndex, 0);
  crSetRenderState(rs::ZWriteEnable, 1);
  crSetRenderState(rs::ZEnable, zbuf::True);
  crSetRenderState(rs::FogEnable, 1);
  crSetTextureStageState(0, tss::MinFilter, filter ? texfilter::Linear : texfilter::Point);
  crSetTextureStageState(0, tss::MagFilter, texfilter::Linear);
  crSetTextureStageState(0, tss::MipFilter, filter ? mipfilter::Linear : mipfilter::Point);
}

// For geometry whose vertices are already world coordinates, such as the air marker lines and the
// building box. The matrix mode stays on world afterwards.
void WorldIdentity() {
  crMatrixMode(CR_MATRIX_WORLD);
  crLoadIdentity();
}

// Step 6: the environment-mapped draw records by the grid's detail mode.
void EnvironmentPass() {
  // Mode 1 blends one texture, mode 2 adds a bump map over three stages; in other modes, or
  // without a grid, the pass neither draws nor touches any state.
  const int mode = theGrid ? theGrid->get_detail_mode() : 0;
  if (mode == 1) {
    crSetRenderState(rs::AlphaBlendEnable, 1);
    // Destination colour times source plus source colour times destination gives 2 * source *
    // destination. A source of 0.5 leaves the frame as it is, brighter values lighten it and
    // darker ones darken it: 0.75 over 0.4 gives 0.6.
    crSetRenderState(rs::SrcBlend, blend::DestColor);
    crSetRenderState(rs::DestBlend, blend::SrcColor);
    // The diffuse alpha decides how much of the texture shows: at alpha 1 the result is the
    // texture alone, at 0 the diffuse colour alone.
    crSetTextureStageState(0, tss::ColorOp, top::BlendDiffuseAlpha);
    crSetTextureStageState(0, tss::ColorArg1, ta::Texture);
    crSetTextureStageState(0, tss::ColorArg2, ta::Diffuse);
    crSetTextureStageState(0, tss::AlphaOp, top::SelectArg1);
    crSetTextureStageState(0, tss::AlphaArg1, ta::Diffuse);
    FlushDrawRecordsEnv();
  } else if (mode == 2) {
    // Stage 0 only hands on the diffuse colour. Stage 1 reads the bump map with coordinate set 0
    // and shifts the lookup of the stage after it, so stage 2 must hold the texture to be
    // distorted. Stage 2 uses coordinate set 1 and blends its texture over the diffuse colour by
    // the diffuse alpha.
    crSetTextureStageState(0, tss::ColorOp, top::SelectArg1);
    crSetTextureStageState(0, tss::ColorArg1, ta::Diffuse);
    crSetTextureStageState(0, tss::AlphaOp, top::SelectArg1);
    crSetTextureStageState(0, tss::AlphaArg1, ta::Diffuse);
    crSetTextureStageState(1, tss::TexCoordIndex, 0);
    crSetTextureStageState(1, tss::ColorOp, top::BumpEnvMap);
    crSetTextureStageState(1, tss::ColorArg1, ta::Texture);
    crSetTextureStageState(1, tss::ColorArg2, ta::Current);
    crSetTextureStageState(1, tss::AlphaOp, top::SelectArg1);
    crSetTextureStageState(1, tss::AlphaArg1, ta::Current);
    // Stage states take 32-bit integers, so the floats go in as their bit patterns; a numeric cast
    // would turn 0.5 into 0. The matrix is half the identity: a bump offset of 0.2 in u moves the
    // next stage's u by 0.1 and leaves v alone.
    const float half = 0.5f, zero = 0.0f, one = 1.0f;
    uint32_t bits;
    std::memcpy(&bits, &half, 4);
    crSetTextureStageState(1, tss::BumpEnvMat00, bits);
    crSetTextureStageState(1, tss::BumpEnvMat11, bits);
    std::memcpy(&bits, &zero, 4);
    crSetTextureStageState(1, tss::BumpEnvMat01, bits);
    crSetTextureStageState(1, tss::BumpEnvMat10, bits);
    crSetTextureStageState(1, tss::BumpEnvLOffset, bits);
    std::memcpy(&bits, &one, 4);
    crSetTextureStageState(1, tss::BumpEnvLScale, bits);
    crSetTextureStageState(2, tss::TexCoordIndex, 1);
    crSetTextureStageState(2, tss::ColorOp, top::BlendDiffuseAlpha);
    crSetTextureStageState(2, tss::ColorArg1, ta::Texture);
    crSetTextureStageState(2, tss::ColorArg2, ta::Current);
    crSetTextureStageState(2, tss::AlphaOp, top::SelectArg1);
    crSetTextureStageState(2, tss::AlphaArg1, ta::Current);
    for (uint32_t s = 0; s <= 2; ++s) {
      crSetTextureStageState(s, tss::AddressU, address::Wrap);
      crSetTextureStageState(s, tss::AddressV, address::Wrap);
    }
    crSetTextureStageState(1, tss::MinFilter, texfilter::Linear);
    crSetTextureStageState(1, tss::MagFilter, texfilter::Linear);
    crSetTextureStageState(1, tss::MipFilter, mipfilter::Linear);
    crSetTextureStageState(2, tss::MinFilter, texfilter::Linear);
    crSetTextureStageState(2, tss::MagFilter, texfilter::Linear);
    crSetTextureStageState(2, tss::MipFilter, mipfilter::Point);
    crSetRenderState(rs::AlphaBlendEnable, 1);
    crSetRenderState(rs::SrcBlend, blend::DestColor);
    crSetRenderState(rs::DestBlend, blend::SrcColor);
    FlushDrawRecordsEnv();
  }
  // Puts back what both branches changed: stages 1 and 2 lose their textures and are disabled,
  // each stage reads its own coordinate set again, and blending is off. Stage 0 ends with its
  // alpha operation on Modulate, unlike StandardOpaqueState, which disables it.
  if (mode == 1 || mode == 2) {
    crTBind(-1, 1);
    crTBind(-1, 2);
    for (uint32_t s = 0; s <= 2; ++s) crSetTextureStageState(s, tss::TexCoordIndex, s);
    crSetRenderState(rs::AlphaBlendEnable, 0);
    crSetRenderState(rs::SrcBlend, blend::One);
    crSetRenderState(rs::DestBlend, blend::Zero);
    crSetTextureStageState(0, tss::ColorOp, top::Modulate);
    crSetTextureStageState(0, tss::ColorArg1, ta::Texture);
    crSetTextureStageState(0, tss::ColorArg2, ta::Diffuse);
    crSetTextureStageState(0, tss::AlphaOp, top::Modulate);
    crSetTextureStageState(0, tss::AlphaArg1, ta::Texture);
    crSetTextureStageState(0, tss::AlphaArg2, ta::Diffuse);
    for (uint32_t s = 1; s <= 2; ++s) {
      crSetTextureStageState(s, tss::ColorOp, top::Disable);
      crSetTextureStageState(s, tss::AlphaOp, top::Disable);
    }
  }
}

// A whole line vertex at the open batch's write pointer (the position alone would leave the
// colour to land in the vertex before it).
void PutLineVertex(const Vec3& p, uint32_t diffuse) {
  // Value initialisation zeroes the fields not set here, so no leftover bytes of the buffer reach
  // the device. The caller must have opened a batch with room for this vertex and checked
  // crVertexPtr for null, since the pointer is written through and advanced without a test.
  StdVertex v{};
  v.x = p.x;
  v.y = p.y;
  v.z = p.z;
  v.diffuse = diffuse;
  std::memcpy(crVertexPtr, &v, sizeof v);
  crVertexPtr += sizeof v;
}

// Step 8: a line from every air unit in view down to the ground, and in mode 2 a ground quad.
void AirMarkers() {
  // Mode 0 draws nothing, any other value draws the lines, and only 2 adds the ground quad.
  const int mode = theGameOptions().airmark;
  if (mode == 0 || !theGrid) return;
  Grid& grid = *theGrid;
  bool first = true;
  for (Entity* e = grid.visible_objects(); e; e = e->nextVisible) {
    if (!e->tmpl || e->tmpl->unit_type != 2) continue;
    // The shared state is set at the first air unit found, so a view without one costs no state
    // changes. The same flag decides at the end whether depth writing has to be switched back on.
    if (first) {
      first = false;
      crSetRenderState(rs::FogEnable, 0);
      WorldIdentity();
      crSetRenderMode(1);
      crSetRenderState(rs::ZWriteEnable, 0);
    }
    const float x = static_cast<float>(e->props.x), z = static_cast<float>(e->props.y);
    if (mode == 2) {
      crTBind(crTFind("data\\textures", "air_place"), 0);
      grid.draw_ground_quad(x, z, 16.0f, 16.0f, 0x8000FFFF, 0, 0.0f, -10000.0f);
    }
    // The entity's props.y is the second horizontal map axis and becomes z here; props.height is
    // the vertical one and becomes y. Both ends share x and z, so the line is vertical, from the
    // unit to the terrain height below it.
    const Vec3 top{x, static_cast<float>(e->props.height), z}, bottom{x, grid.height_at(x, z), z};
    crTBind(-1, 0);
    crBeginPrimitive(2, prim::LineList);
    // No batch was opened, so there is nothing to fill or end for this unit; the loop goes on with
    // the next one.
    if (!crVertexPtr) continue;
    const Vec3* ends[2] = {&top, &bottom};
    for (const Vec3* p : ends) {
      const float dx = p->x - crCameraPos.x, dy = p->y - crCameraPos.y, dz = p->z - crCameraPos.z;
      // Each end gets its own alpha from its own distance to the camera, and the colour is
      // interpolated along the line, so a long line can fade towards its farther end.
      const uint32_t alpha = static_cast<uint32_t>(AirMarkerAlpha(std::sqrt(dx * dx + dy * dy + dz * dz)));
      // The shift binds tighter than the bitwise or: an alpha of 0x80 gives 0x8000FFFF, a
      // half-transparent cyan.
      PutLineVertex(*p, alpha << 24 | 0x00FFFFu);
    }
    crEndPrimitive(false);
  }
  if (!first) crSetRenderState(rs::ZWriteEnable, 1);
}

// Step 10: the markers of the selection.
void SelectionMarkers() {
  if (!theGrid) return;
  const TextureSlot ring = crTFind("data\\textures", "selection");
  // The selection is a chain that starts at SelectedEntity and runs through next_selected. State
  // is set again for each ring because DrawBuildingSelectionBox, for a building in the same chain,
  // sets a different one.
  for (Entity* e = theViewInput().SelectedEntity; e; e = e->next_selected) {
    if (!e->tmpl) continue;
    if (e->tmpl->kind == TEMPLATE_BUILDING) {
      DrawBuildingSelectionBox(e);
      continue;
    }
    // The ring is square, as wide as the longer footprint side but at least 6: a 4 x 3 footprint
    // gets 6, a 10 x 8 one gets 10.
    const float side = std::fmax(6.0f, static_cast<float>(std::max(e->tmpl->footprint.length, e->tmpl->footprint.width)));
    crSetRenderMode(1);
    crSetRenderState(rs::ZEnable, zbuf::True);
    crSetRenderState(rs::ZWriteEnable, 0);
    // Texels with an alpha of 0x20 or less are dropped. The test is switched off again after the
    // quad so that it does not cut into what is drawn next.
    crSetAlphaTest(cmp::Greater, 0x20);
    crTBind(ring, 0);
    theGrid->draw_ground_quad(static_cast<float>(e->props.x), static_cast<float>(e->props.y), side, side, 0x8000FF00, 0,
                              0.0f, -10000.0f);
    crSetRenderState(rs::AlphaTestEnable, 0);
  }
}

// Step 12: the isle under the camera is announced when its owner changes.
void IsleAnnouncement() {
  if (!theGrid) return;
  const GameView& view = theGameView();
  int gx = 0, gy = 0;
  // The camera's ground position is rounded to a grid cell, and the isle_id of that cell's cluster
  // serves as the owner index. A cell without a cluster leaves the last announcement in force.
  theGrid->world_to_grid_round(view.cameraX, view.cameraZ, &gx, &gy);
  const GridCluster* c = theGrid->get_cluster(static_cast<unsigned>(gx), static_cast<unsigned>(gy));
  if (!c) return;
  AnnounceIsleOwner(c->isle_id);
}

void ShadowedText(int font, int x, int y, const char* text, uint32_t colour) {
  crFontSelect(font);
  crFontSetScale(1.0f, 1.0f, 0.0f);
  crFontSetShadow(0xFF000000u, 1, 1);
  crFontSetColor(colour);
  crFontPrintShadow(x, y, text, -1);
}

void Quad2D(int l, int t, int r, int b, uint32_t colour) { GuiDrawQuad(l, t, r, b, -1, colour); }

// The one-pixel edges lie inside the rectangle: with l = 10 and r = 20 the right edge covers 19 to
// 20. Corners are painted twice, which makes no difference for the opaque colours used here but
// would show with a translucent one.
void Outline(int l, int t, int r, int b, uint32_t colour) {
  Quad2D(l, t, r, t + 1, colour);
  Quad2D(l, b - 1, r, b, colour);
  Quad2D(l, t, l + 1, b, colour);
  Quad2D(r - 1, t, r, b, colour);
}

// Step 16: the status icons at the top of the screen.
void StatusIcons(int screenW) {
  struct Icon {
    bool shown;
    float u0, v0, u1, v1;
  };
  const Icon icons[3] = {{theCameraController().UnitCameraOn, 0.375f, 0.375f, 0.5625f, 0.5625f},
                         {theUserPathTool().pathMode != 0, 0.5625f, 0.375f, 0.75f, 0.5625f},
                         {theUserPathTool().pathMode == kPathModeDrawing, 0.1875f, 0.5625f, 0.375f, 0.75f}};
  // Only the first shown icon is centred; each further one goes 26 pixels to the right, 24 for the
  // icon and 2 for the gap. On an 800-pixel screen they start at 388 and 414. A hidden icon takes
  // no room.
  int x = (screenW - 24) / 2;
  const TextureSlot sheet = LoadGuiTexture(theGuiManager().GetSkinDir(), "buttons", 0x80000000u);
  for (const Icon& i : icons) {
    if (!i.shown) continue;
    GuiDrawQuadUV(x, 4, x + 24, 28, sheet, 0xFFFFFFFFu, i.u0, i.v0, i.u1, i.v1);
    x += 26;
  }
}

// Step 19: what hangs under the cursor.
void CursorAttachments() {
  GuiManager& gui = theGuiManager();
  const bool overWorld = !gui.IsMouseOverWindow();
  int cx = 0, cy = 0;
  gui.GetCursorDrawPos(&cx, &cy);
  const int size = gui.GetCursorSize();
  // The path icon hangs off the cursor's lower right corner, while the energy icon further down
  // sits centred below it, so both can show together.
  if (theUserPathTool().pathMode != 0 && overWorld) {
    const TextureSlot sheet = LoadGuiTexture(gui.GetSkinDir(), "buttons", 0x80000000u);
    GuiDrawQuadUV(cx + size, cy + size, cx + size + 24, cy + size + 24, sheet, 0xFFFFFFFFu, 0.5625f, 0.375f, 0.75f,
                  0.5625f);
  }
  const int state = EnergyRangeState();
  if (state == 0 || !overWorld) return;
  crTBind(crTFind("data\\layout", "buildbar"), 0);
  // The state, 1 for in range or 2 for out of range, goes to the icon along with a green and a red
  // colour. With a 32-pixel cursor the 16-pixel icon starts 8 pixels in, one pixel below the
  // cursor.
  DrawIconQuad(state, 0xFF00FF00u, 0xFFFF0000u, cx + (size - 16) / 2, cy + size + 1, 16, 0.0f, 0.0f, 13);
}

// Bounds are inclusive, and right < left means that no hover tooltip was drawn. Tooltips resets it
// on entry, so LastHoverTooltipBox never reports the box of an earlier Tooltips call.
GuiRect theHoverTooltipBox{0, 0, -1, -1};

// Step 20: the tooltips of the screen boxes, the hover entity and the move preview.
void Tooltips() {
  theHoverTooltipBox = GuiRect{0, 0, -1, -1};
  GuiManager& gui = theGuiManager();
  int mx = 0, my = 0;
  gui.GetMousePos(&mx, &my);
  bool boxShown = false;
  for (int i = 0; i < GetScreenBoxCount(); ++i) {
    const ScreenBox* b = GetScreenBox(i);
    // Keeps the index into kBoxTooltipKeys valid. The first box that contains the mouse wins, with
    // its border counted as inside, and it also suppresses the hover entity's tooltip.
    if (!b || b->kind == 0 || b->kind > 12) continue;
    if (mx < b->x || mx > b->x + b->width || my < b->y || my > b->y + b->height) continue;
    gui.ShowTooltip(Text(kBoxTooltipKeys[b->kind]));
    boxShown = true;
    break;
  }
  int cx = 0, cy = 0;
  gui.GetCursorDrawPos(&cx, &cy);
  const int size = gui.GetCursorSize();
  // The hover entity's text is the fallback: a screen box hit, a widget under the mouse, a running
  // briefing or the mover option at 2 each keep it away.
  Entity* hover = thePickResults().HoverEntity;
  // An icon of an edge list lets clicks through between icons, but on one it hides the world.
  if (!boxShown && hover && !gui.IsMouseOverWidget() && !BriefingPlayer::IsActive() && theGameOptions().mover != 2) {
    std::string text;
    if (hover->GetTooltipText(&text) && !text.empty()) {
      int screenW = 0, screenH = 0;
      crGetScreenSize(&screenW, &screenH);
      crFontSelect(3);
      crFontSetScale(1.0f, 1.0f, 0.0f);
      // The shadow takes one more pixel each way.
      const int w = static_cast<int>(crFontTextWidth(text.c_str())) + 1;
      const int h = static_cast<int>(crFontTextHeight(text.c_str())) + 1;
      // Example: on an 800-pixel screen with cx = 780, a cursor size of 32 and w = 100, the text
      // would end at 912, so it moves to 780 - 100 = 680. If the left side has no room either, it
      // is pushed against the right border, but never starts left of 0.
      int x = cx + size, y = cy + 1;
      // Kept on the screen: at the right edge it goes to the pointer's left.
      if (x + w > screenW) x = cx - w >= 0 ? cx - w : std::max(0, screenW - w);
      // Text taller than the screen starts at 0, so its first lines stay readable.
      if (y + h > screenH) y = std::max(0, screenH - h);
      ShadowedText(3, x, y, text.c_str(), 0xFFFFFFFFu);
      // The box includes its last pixel: text 100 wide at x = 680 is stored as 680 to 779.
      theHoverTooltipBox = GuiRect{x, y, x + w - 1, y + h - 1};
    }
  }
  // The preview needs both low bits of marker_flags set, the movement cursor, and neither help nor
  // direction mode. It is placed from the mouse position, not from the cursor's draw position as
  // the hover text is.
  const Grid* g = theGrid;
  if (!theViewInput().helpMode && g && (g->marker_flags & 3u) == 3u && !theViewInput().directionMode &&
      gui.GetCursor() == kCursorMovement) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s: %d\n%s: %d\n%s: %d", Text("par_ap"), g->preview_cost1, Text("par_energy"),
                  g->preview_cost2, Text("par_shots"), g->preview_value);
    ShadowedText(3, mx, my + size, buf, 0xFFFFFFFFu);
  }
}

// Step 23: the network player list while Caps Lock, or R with Ctrl, is down.
void NetworkPlayerList(int screenW, int screenH) {
  const GameView& view = theGameView();
  if (!theGameServer().NetworkGameActive) return;
  if (!view.IsKeyDown(kScanCapsLock) &&
      !(view.IsKeyDown(kScanR) && (view.IsKeyDown(kScanCtrlLeft) || view.IsKeyDown(kScanCtrlRight))))
    return;
  const std::vector<int> players = theGameServer().ListSessionPlayers();
  crFontSelect(3);
  crFontSetScale(1.0f, 1.0f, 0.0f);
  const int h = static_cast<int>(crFontTextHeight("X"));
  // The box is sized from the full player count before any row is printed, and from the same line
  // height that spaces the rows below.
  const PlayerListLayout box = NetworkPlayerListBox(screenW, screenH, h, static_cast<int>(players.size()));
  crSetRenderState(rs::ZEnable, 0);
  crSetRenderMode(1);
  // This blend gives 2 * source * destination, so the 0x40 grey, about a quarter, halves the
  // brightness of the picture behind the box. Normal alpha blending has to come back before the
  // text is printed.
  crSetBlend(blend::DestColor, blend::SrcColor);
  Quad2D(box.left, box.top, box.right, box.bottom, 0xFF404040u);
  crSetBlend(blend::SrcAlpha, blend::InvSrcAlpha);
  char line[300];
  std::snprintf(line, sizeof line, "%s\n\n", Text("ni_net_players"));
  crFontSetColor(0xFFFFFFFFu);
  crFontPrint(box.left + (box.right - box.left - static_cast<int>(crFontTextWidth(line))) / 2, box.top, line, -1);
  const int localAlliance = thePlayerTable().LocalAlliance();
  // Rows start two and a half lines down and are two lines apart. With h = 16 and a box top of 228
  // they lie at 268, 300 and 332; for three players the box ends at 372.
  int y = box.top + h * 5 / 2;
  for (int p : players) {
    const PlayerRecord* rec = thePlayerTable().get(p);
    // A player without a record is passed over before y advances, so the list shows no gap.
    if (!rec) continue;
    // Computer players have no connection to test and count as connected.
    const bool connected = theGameServer().IsComputerPlayer(p) || theGameServer().IsPlayerConnected(p);
    const bool own = rec->alliance == localAlliance;
    // Green marks the local alliance and red all others, with the dark shade for a lost
    // connection. The colour goes into the text as markup, {00ff00}name{}, which the font code
    // reads while printing.
    const char* colour = own ? (connected ? "00ff00" : "006000") : (connected ? "ff0000" : "600000");
    const char* name = theGameServer().IsComputerPlayer(p) ? Text("ni_computer") : rec->name.c_str();
    std::snprintf(line, sizeof line, "{%s}%s{}", colour, name);
    crFontPrint(box.left + 5 * h, y, line, -1);
    const std::string isle = IsleNameForList(rec->isle_directory);
    crFontPrint(box.left + 12 * h, y, isle.c_str(), -1);
    y += 2 * h;
  }
  Outline(box.left, box.top, box.right, box.bottom, 0xFFA9A9A9u);
  Quad2D(box.left, box.top + 2 * h, box.right, box.top + 2 * h + 1, 0xFFA9A9A9u);
  crSetRenderState(rs::ZEnable, zbuf::True);
}

// Step 24: the network-save notice.
void NetworkSaveNotice(int screenW, int screenH) {
  const char* text = Text("ni_netsave");
  crFontSelect(0);
  crFontSetScale(1.0f, 1.0f, 0.0f);
  const int tw = static_cast<int>(crFontTextWidth(text)), th = static_cast<int>(crFontTextHeight(text));
  // The margin grows with the screen: a height of 600 gives 37 pixels on every side of the centred
  // text.
  const int x = (screenW - tw) / 2, y = (screenH - th) / 2, m = screenH / 16;
  crSetRenderState(rs::ZEnable, 0);
  crSetRenderMode(1);
  crSetBlend(blend::DestColor, blend::SrcColor);
  Quad2D(x - m, y - m, x + tw + m, y + th + m, 0xFF404040u);
  crSetBlend(blend::SrcAlpha, blend::InvSrcAlpha);
  Outline(x - m, y - m, x + tw + m, y + th + m, 0xFFFFFFFFu);
  ShadowedText(0, x, y, text, 0xFFFFFFFFu);
  crSetRenderState(rs::ZEnable, zbuf::True);
}

// A full-screen quad that multiplies the frame by the colour.
void TintScreen(int w, int h, uint32_t colour) {
  // Destination times source with nothing added, so a tint can only darken: white leaves the frame
  // unchanged, and 0xFFAA8888 keeps about 67% of red and 53% of green and blue. The mode and blend
  // set after the quad are what later 2D drawing starts from.
  crSetRenderMode(3);
  crSetBlend(blend::DestColor, blend::Zero);
  crSetAlphaTest(0, 0);
  Quad2D(0, 0, w, h, colour);
  crSetRenderMode(3);
  crSetBlend(blend::SrcAlpha, blend::Zero);
  crSetRenderState(rs::ZEnable, zbuf::True);
}

}  // namespace

// On false the caller's box is left untouched.
bool LastHoverTooltipBox(GuiRect* box) {
  if (theHoverTooltipBox.right < theHoverTooltipBox.left) return false;
  *box = theHoverTooltipBox;
  return true;
}

// Stacks the texts from the top down: key help, mission notice, paused text, message lines, status
// lines. Besides returning two positions it writes pushDown, maxHeight and pushRight into both
// line lists, so it must run before they are drawn. The fonts it selects for measuring stay
// selected.
TopLeftTexts StackTopLeftTexts() {
  // Two pixels between one and the next.
  constexpr int kGap = 2;
  int screenW = 0, screenH = 0;
  crGetScreenSize(&screenW, &screenH);
  TopLeftTexts out;
  // The first row still free, gap included. Each text that is shown moves it down; one that is
  // absent leaves it alone, so no empty space is kept for it.
  int bottom = 0;
  GuiTextPopup* help = KeyHelpPopup();
  if (help && help->IsShown() && theGuiManager().HasWindow(help)) bottom = help->rect.bottom + kGap;
  EventManager& events = theEventManager();
  // The notice keeps its usual top unless the key help reaches lower. MissionTextBottom returns 0
  // when there is nothing to make room for, and then bottom stays as it was.
  out.noticeTop = std::max(EventManager::kMissionTextTop, bottom);
  if (const int noticeBottom = events.MissionTextBottom(out.noticeTop)) bottom = noticeBottom + kGap;
  if (theGameStateStruct().paused) {
    // An eighth of the way down the screen, or lower if needed: at a height of 600 that is 75, but
    // with bottom at 90 the text starts at 90. RenderGameFrame prints it at this same position.
    out.pausedTop = std::max(screenH / 8, bottom);
    crFontSelect(0);
    crFontSetScale(1.0f, 1.0f, 0.0f);
    bottom = out.pausedTop + static_cast<int>(crFontTextHeight(Text("i_gamepaused"))) + 1 + kGap;
  }
  // The lines end above the command bar: what does not fit there leaves out its oldest lines.
  int limit = screenH;
  if (GuiBottomBar* bar = theHud().bottomBar; bar && bar->IsShown() && theGuiManager().HasWindow(bar))
    limit = std::min(limit, bar->rect.top);
  // What lies at the left edge: the open object panel and the shown icons of the left edge list.
  // A line that would meet one of them moves its instance right, past all of them.
  GuiManager& gui = theGuiManager();
  std::vector<GuiRect> leftEdge;
  if (GuiWidget* panel = theHud().objectPanel; panel && panel->IsShown() && gui.HasWindow(panel))
    leftEdge.push_back(panel->ScreenRect());
  if (GuiEdgeList* list = theHud().edgeLists[GuiEdgeList::kLeft]; list && list->IsShown() && gui.HasWindow(list))
    for (int i = 0; i < list->GetCount(); ++i)
      if (const GuiWidget* b = list->GetEntry(i).button; b && b->IsShown()) leftEdge.push_back(b->ScreenRect());
  // The order matters: the status lines start below whatever height the message lines use.
  for (MessageLines* lines : {&theMessageLines(), &theStatusMessageLines()}) {
    // Example: lines with y = 40 and bottom at 66 move down by 26; with bottom at 30 they stay in
    // place. The remaining height is measured from the shifted start and is 0 when nothing fits.
    lines->pushDown = std::max(0, bottom - lines->y);
    lines->maxHeight = std::max(0, limit - kGap - (lines->y + lines->pushDown));
    // Cleared first, so last frame's shift does not survive once the way is free again.
    lines->pushRight = 0;
    int right = 0;
    for (const MessageLines::Row& row : lines->ShownRows())
      for (const GuiRect& r : leftEdge)
        if (row.left <= r.right && r.left < row.right && row.top <= r.bottom && r.top < row.bottom)
          right = std::max(right, r.right + 1 + kGap);
    // One overlap is enough to move the whole list, and then past every rectangle at the left
    // edge, since clearing just one could run into a wider one. With right edges at 40 and 60 the
    // target is 60 + 1 + 2 = 63; for lines at x = 10 that is a shift of 53.
    if (right > 0) {
      for (const GuiRect& r : leftEdge) right = std::max(right, r.right + 1 + kGap);
      lines->pushRight = std::max(0, right - lines->x);
    }
    if (const int used = lines->UsedHeight()) bottom = lines->y + lines->pushDown + used + kGap;
  }
  return out;
}

// The briefing advances on game time before the mission text is drawn, so the text can reflect
// this frame's step. The argument is the noticeTop that StackTopLeftTexts worked out, which keeps
// the text clear of the key help.
void DrawBriefingStep(int missionTextTop) {
  BriefingPlayer::Update(theFrameClock().gameTime);
  theEventManager().DrawMissionText(missionTextTop);
  theCameraFX().Update();
}

// Opens its own 2D section, so it must be called outside another one. RenderGameFrame calls it
// last, which makes the fade cover the interface as well as the world.
void DrawBriefingFade() {
  if (!BriefingPlayer::IsFading()) return;
  int w = 0, h = 0;
  crGetScreenSize(&w, &h);
  crBegin2D();
  TintScreen(w, h, BriefingPlayer::GetFadeColour());
  crEnd2D();
}

void SetFrameSleep(FrameSleepFn sleep) { theFrameSleep = sleep ? sleep : RealSleep; }
// After this even the owner announced last is announced again.
void ResetIsleAnnouncement() { theLastAnnouncedOwner = -1; }

void AnnounceIsleOwner(int owner) {
  // The range check comes before the table lookup, and the comparison keeps the message from
  // repeating each frame while the camera stays over one isle.
  if (owner < 0 || owner > 10 || owner == theLastAnnouncedOwner) return;
  const PlayerRecord* rec = thePlayerTable().get(owner);
  if (!rec || rec->isle_directory.empty()) return;
  // Stored only once the isle is known to have a name. Moving from owner 3 over a nameless isle
  // and back to 3 therefore announces nothing new.
  theLastAnnouncedOwner = owner;
  MessageLines& lines = theStatusMessageLines();
  const std::string isle = IsleNameForAnnouncement(rec->isle_directory);
  char buf[600];
  std::snprintf(buf, sizeof buf, "%s: %s", Text("i_isle"), isle.c_str());
  lines.AddLine(buf, -1.0f, -1.0f, -1, true, false);
  // A network game adds the player's name if there is one; otherwise only owner 0 gets a second
  // line, marking the base.
  if (theGameServer().NetworkGameActive) {
    if (rec->name.empty()) return;
    std::snprintf(buf, sizeof buf, "%s: %s", Text("i_pname"), rec->name.c_str());
    lines.AddLine(buf, -1.0f, -1.0f, -1, true, false);
  } else if (owner == 0) {
    lines.AddLine(Text("i_pbase"), -1.0f, -1.0f, -1, true, false);
  }
}

std::string IsleNameForAnnouncement(const std::string& path) {
  const size_t slash = path.rfind('\\');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  CapitalizeName(&name);
  return name;
}

std::string IsleNameForList(const std::string& path) {
  const size_t slash = path.rfind('\\');
  if (slash == std::string::npos) return "???";
  std::string name = path.substr(slash + 1);
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char can hold for accented letters. Only the first letter changes.
  if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  return name;
}

// The height is two lines per player plus three for the heading and margins. With an 800 x 600
// screen, a line height of 16 and 3 players the box is 272 x 144, from (264, 228) to (536, 372).
PlayerListLayout NetworkPlayerListBox(int screenW, int screenH, int lineHeight, int players) {
  const int w = 17 * lineHeight, h = lineHeight * (2 * players + 3);
  const int left = (screenW - w) / 2, top = (screenH - h) / 2;
  return PlayerListLayout{left, top, left + w, top + h};
}

// Rounds the fade down to a multiple of 16, so the alpha changes in visible steps: 200 gives 192,
// 255 gives 240, and anything from 0 to 15 gives 0.
int AirMarkerAlpha(float distance) { return (DistanceFade(distance) >> 4) * 16; }

// Returns 0 for no icon, 1 for in range and 2 for out of range at the ground point under the
// cursor. It answers only for a single selected unit, with the movement cursor over valid ground
// and no window in the way.
int EnergyRangeState() {
  Entity* e = theViewInput().SelectedEntity;
  const PickResults& pick = thePickResults();
  if (!e || e->next_selected || theGuiManager().GetCursor() != kCursorMovement || !pick.CursorGroundValid ||
      theGuiManager().IsMouseOverWindow())
    return 0;
  const int x = static_cast<int>(pick.CursorGround.x), z = static_cast<int>(pick.CursorGround.z);
  if (e->TypeId() == kTypeUnitKlaywor) {
    auto* k = static_cast<UnitKlaywor*>(e);
    // A unit that does not need the energy net gets no icon at all, rather than a green one.
    if (!k->NeedsEnergyNet()) return 0;
    return k->IsInEnergyNetRange(x, z) ? 1 : 2;
  }
  if (e->TypeId() == kTypeUnitAnt) return static_cast<UnitAnt*>(e)->IsInEnergyRangeAt(x, z) ? 1 : 2;
  return 0;
}

// Draws short ticks at the eight corners of the building's box instead of full edges.
void DrawBuildingSelectionBox(Entity* b) {
  if (!b || !b->tmpl) return;
  float w = static_cast<float>(b->tmpl->footprint.length), d = static_cast<float>(b->tmpl->footprint.width);
  // A rotated building has its length along z instead of x, so the two ground sides trade places
  // before the corner is computed from the centre.
  if (b->props.rotated) std::swap(w, d);
  const float h = static_cast<float>(b->tmpl->footprint.height);
  const float x0 = static_cast<float>(b->props.x) - w / 2, z0 = static_cast<float>(b->props.y) - d / 2;
  const float y0 = static_cast<float>(b->props.height) + 1.0f;
  // A tick is a tenth of the x side, at most 5: 2 for a side of 20, and 5 for one of 80.
  const float len = std::fmin(0.1f * w, 5.0f);
  WorldIdentity();
  crSetRenderMode(1);
  crSetRenderState(rs::CullMode, cull::None);
  crSetRenderState(rs::ZEnable, zbuf::True);
  crSetRenderState(rs::ZWriteEnable, 0);
  crTBind(-1, 0);
  // 8 corners x 3 ticks x 2 ends = 48 vertices. The loops below must write exactly this many.
  crBeginPrimitive(48, prim::LineList);
  if (!crVertexPtr) return;
  // The bits of c choose the far side in x, y and z, and the signs point each tick back into the
  // box. For c = 5 the corner is at far x, low y and far z, with ticks towards -x, +y and -z.
  for (int c = 0; c < 8; ++c) {
    const float sx = (c & 1) ? -1.0f : 1.0f, sy = (c & 2) ? -1.0f : 1.0f, sz = (c & 4) ? -1.0f : 1.0f;
    const Vec3 p{x0 + ((c & 1) ? w : 0.0f), y0 + ((c & 2) ? h : 0.0f), z0 + ((c & 4) ? d : 0.0f)};
    const Vec3 ends[3] = {{p.x + sx * len, p.y, p.z}, {p.x, p.y + sy * len, p.z}, {p.x, p.y, p.z + sz * len}};
    for (const Vec3& e : ends) {
      PutLineVertex(p, 0x3000FF00u);
      PutLineVertex(e, 0x3000FF00u);
    }
  }
  crEndPrimitive(false);
}

void UpdateSoundListener() {
  Vec3 up, right, forward;
  crGetCameraAxes(&up, &right, &forward);
  float fx = forward.x, fz = forward.z;
  const float len = std::sqrt(fx * fx + fz * fz);
  // Only the ground part of the view direction matters to the sound. Looking almost straight down
  // leaves hardly any of it, so the direction becomes zero instead of being divided by a tiny
  // length.
  if (len <= 0.0001f) fx = fz = 0.0f;
  else fx /= len, fz /= len;
  // Sound space: world positions shifted by half the world size.
  const GameView& view = theGameView();
  const float x = view.cameraX + 65536.0f, z = view.cameraZ + 65536.0f;
  SoundPosition& listener = theSoundPosition();
  // The shared listener is updated before the sound manager runs, so both hold the same position
  // for this frame.
  listener.listenerX = x, listener.listenerZ = z, listener.forwardX = fx, listener.forwardZ = fz;
  SoundManager& sm = theSoundManager();
  sm.UpdateEnvironment(x, z, fx, fz);
  sm.UpdateRandomSounds(x, z, fx, fz);
  sm.UpdateEffects(x, z, fx, fz);
  sm.UpdateEntityLoops(x, z, fx, fz);
  sm.UpdateAtmosphereSounds(x, z);
}

int RenderGameFrame() {
  // 1.
  crSetClearColor(0xFFFFFFFFu);
  // Returns 0 without drawing when the frame cannot begin; the short sleep keeps a caller that
  // retries at once from spinning. No crEndFrame follows, since no frame was opened.
  if (crBeginFrame() < 0) {
    theFrameSleep(30);
    return 0;
  }
  const FrameClock& clk = theFrameClock();
  GuiManager& gui = theGuiManager();
  int screenW = 0, screenH = 0;
  crGetScreenSize(&screenW, &screenH);
  // May be null: the world passes are then skipped, while the interface and the end of the frame
  // still run.
  Grid* grid = theGrid;
  // 2.
  ClearTransparentObjects();
  MapEnvironment& env = theMapEnvironment();
  // The time of day is updated first because the fog colour on the next line is read from its
  // result.
  env.update_daytime(clk.gameTime);
  crSetRenderState(rs::FogColor, env.far_rgb);
  UpdateSoundListener();
  if (grid) grid->render_frame();
  // 3.
  for (Entity* e = grid ? grid->visible_objects() : nullptr; e; e = e->nextVisible) e->UpdateIdleTimers();
  // 4.
  StandardOpaqueState();
  WorldIdentity();
  for (Entity* e = grid ? grid->visible_objects() : nullptr; e; e = e->nextVisible)
    e->Render(static_cast<int>(clk.gameTime));
  // 5.
  StandardOpaqueState();
  // Runs after every visible entity has had its Render call, with the opaque state sent afresh in
  // between, so state left behind by an entity does not affect the flush.
  FlushDrawRecords();
  crSetRenderState(rs::FogEnable, 0);
  // 6.
  EnvironmentPass();
  // 7.
  if (grid) {
    grid->draw_water();
    // From here the range overlay, move marker and direction arrows are drawn without a depth
    // test, so terrain in front does not hide them.
    crSetRenderState(rs::ZEnable, 0);
    grid->draw_range_overlay();
    grid->draw_overlay_hook();
    grid->draw_move_marker();
    DrawDirectionArrows();
    WorldIdentity();
    grid->render_overlays();
  }
  crFlushDeferred();
  // 8.
  AirMarkers();
  // 9.
  crShowTextureStats(0);
  WorldIdentity();
  // 10.
  SelectionMarkers();
  // 11.
  DrawSelectionBox();
  DrawTransparentObjects();
  if (grid) {
    grid->draw_rays();
    grid->draw_fractals();
  }
  DrawUserPaths();
  DrawParticles();
  DrawUnitRangeOverlays(theViewInput().SelectedEntity);
  Entity* hover = thePickResults().HoverEntity;
  // A hover entity that is also the first selected one is left out, as its overlays were drawn a
  // line earlier and would otherwise be blended twice.
  if (hover && hover != theViewInput().SelectedEntity) DrawUnitRangeOverlays(hover);
  if (grid) grid->draw_markers();
  // 12.
  IsleAnnouncement();
  // 13.
  crFlushDeferred();
  if (grid) {
    grid->draw_rose();
    grid->draw_precipitation();
  }
  // Emptied before the entity overlays are drawn; Tooltips later in the frame sees only boxes
  // added after this point.
  ClearScreenBoxes();
  ClearPickAnchors();
  // 14.
  if (grid) {
    crSetRenderState(rs::CullMode, cull::None);
    crSetRenderState(rs::ZWriteEnable, 0);
    crSetRenderState(rs::ZEnable, 0);
    crSetRenderState(rs::FogEnable, 0);
    crSetRenderMode(1);
    // Has to come before crBegin2D, while the 3D transforms of the world passes are still in
    // place.
    CaptureOverlayProjection();
    crBegin2D();
    for (Entity* e = grid->visible_objects(); e; e = e->nextVisible) DrawEntityOverlay(e);
    crEnd2D();
  }
  // 15.
  WorldIdentity();
  DrawLensFlares();
  gui.UpdateWorldCursor();
  gui.Draw();
  crBegin2D();
  crSetRenderMode(1);
  crSetRenderState(rs::ZEnable, 0);
  // 16.
  StatusIcons(screenW);
  // 17.
  const TopLeftTexts topLeft = StackTopLeftTexts();
  // Both lists use the shifts StackTopLeftTexts has just written. The chat lines are not part of
  // that stack and keep their own place.
  theMessageLines().Draw(clk.gameTime);
  theStatusMessageLines().Draw(clk.gameTime);
  theChatLines().Draw(clk.gameTime);
  // 18.
  if (theViewInput().helpMode) gui.SetCursor(kCursorHelp);
  gui.DrawCursor(clk.realDelta);
  // 19.
  crSetRenderMode(1);
  CursorAttachments();
  // 20.
  Tooltips();
  crEnd2D();
  // 21.
  if (theGameState == GS_MissionLost) DrawMissionLostPanel();
  else if (theGameState == GS_MissionWon) DrawMissionWonPanel();
  // 22.
  DrawBriefingStep(topLeft.noticeTop);
  // 23-27.
  crBegin2D();
  NetworkPlayerList(screenW, screenH);
  if (theGameState == GS_NetworkSave) NetworkSaveNotice(screenW, screenH);
  // -1 means no limit, and then no unit count is shown.
  const int limit = theGameOptions().MPUnitLimit;
  if (theGameServer().NetworkGameActive && limit != -1) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "{b}%d/%d", CountUnitsForLimit(thePlayerTable().local_player), limit);
    ShadowedText(3, 2, 2, buf, 0xFFFFFFFFu);
  }
  if (theGameStateStruct().paused) {
    // The tint comes before the text, so the paused message keeps its full brightness over the
    // darkened frame.
    TintScreen(screenW, screenH, 0xFFAA8888u);
    const char* text = Text("i_gamepaused");
    crFontSelect(0);
    crFontSetScale(1.0f, 1.0f, 0.0f);
    ShadowedText(0, (screenW - static_cast<int>(crFontTextWidth(text))) / 2, topLeft.pausedTop, text, 0xFFFFFFFFu);
  }
  crEnd2D();
  DrawBriefingFade();
  // 28.
  crEndFrame(true);
  return 1;
}
