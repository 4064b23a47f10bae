/*
 * Draws the line and ground-mark overlays: the selection drag, unit ranges and group links,
 * arrival arrows, user paths and development boxes. Circles and ground lines come down to
 * DrawTerrainLine, which samples the terrain into one strip, while arrows and path marks are
 * textured quads laid by the grid. Line colours pass through LineColour, which reads only part of
 * the top byte, so they are not plain ARGB. Render states are shared, and several stay as an
 * overlay set them, so each new overlay has to set what it depends on. The development overlays
 * draw only when SetLineOverlayDebug has switched on their bits.
 */
#include "render/LineOverlays.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/TAIUnitList.h"
#include "core/EngineServices.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "gui/GuiServices.h"
#include "objects/Entity.h"
#include "render/Cr2D.h"
#include "render/cr.h"
#include "scenario/GameOptions.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitTemplate.h"
#include "scenario/UserPaths.h"
#include "screens/GameView.h"
#include "services/NumberUtils.h"
#include "terrain/Grid.h"
#include "units/UnitBase.h"
#include "units/UnitMagpie.h"
#include "units/UnitProjection.h"

using namespace d3d7;

namespace {

constexpr float kPi = 3.14159265358979f;

void Put(float x, float y, float z, uint32_t diffuse, float u = 0.0f, float v = 0.0f) {
  StdVertex s{x, y, z, diffuse, 0xFF000000u, u, v};
  std::memcpy(crVertexPtr, &s, sizeof s);
  crVertexPtr += sizeof s;
}

// The table holds 1024 steps for a full turn. The mask wraps angles outside one turn, negative
// ones too: step -256 becomes 768.
float TableSin(float a) { return crSinTable[TruncWrap(a * 1024.0f / (2.0f * kPi)) & 1023]; }
// Cosine is the sine a quarter turn, or 256 steps, further on.
float TableCos(float a) { return crSinTable[(TruncWrap(a * 1024.0f / (2.0f * kPi)) + 256) & 1023]; }

// Opacity from 0 to 1 by distance from the camera. It is 0 beyond the fade range and also when the
// range is zero or not a number, which keeps the division below valid.
float Fade(float x, float y, float z) {
  Vec3 p = {x, y, z}, d;
  const float dist = d.Subtract(&p, &crCameraPos)->Length();
  if (!(crFadeRange > 0.0f) || dist > crFadeRange) return 0.0f;
  // Half the range reads entry 128; the full range would be entry 256 and is held to 255.
  return float(crFadeTable[TruncToRange(dist * 256.0f / crFadeRange, 0, 255)]) / 255.0f;
}

// Without a grid the ground is taken as flat at sea level.
float Ground(float x, float z) { return theGrid ? theGrid->height_at(x, z) : float(kSeaLevel); }

// Splits the arc into n chords, each laid over the terrain by itself, so n sets how round it
// looks. With n at 0 or below nothing is drawn.
void TerrainArc(float cx, float cz, float r, float from, float to, int n, uint32_t colour) {
  for (int i = 0; i < n; ++i) {
    const float a0 = from + (to - from) * float(i) / float(n), a1 = from + (to - from) * float(i + 1) / float(n);
    DrawTerrainLine(cx + r * TableCos(a0), cz + r * TableSin(a0), cx + r * TableCos(a1), cz + r * TableSin(a1),
                    colour, colour);
  }
}

// A shape first faint through the terrain, then in its colour where it is seen.
template <typename F>
void Twice(uint32_t grey, uint32_t colour, F draw) {
  crSetRenderState(rs::ZEnable, zbuf::False);
  // LineColour turns the top bytes 0x10 and 0x20 into alphas 64 and 128, so the hidden pass is
  // half as strong. The depth test is left on afterwards.
  draw(0x10000000u | (grey & 0xFFFFFFu));
  crSetRenderState(rs::ZEnable, zbuf::True);
  draw(0x20000000u | (colour & 0xFFFFFFu));
}

bool LocalAllianceHasTurn() {
  PlayerTable& t = thePlayerTable();
  const PlayerRecord* local = t.get(t.local_player);
  // False when there is no record for the local player.
  return local && local->alliance == theGameStateStruct().TurnAlliance();
}

}  // namespace

// Takes alpha from the low six bits of the top byte, times 4: 0x20 gives 128 and 0xFF gives 252.
// Zero bits stand for 64, so both 0x80 and 0x40 also come out as 64.
uint32_t LineColour(uint32_t colour) {
  const uint32_t s = (colour >> 24) & 0x3F;
  const uint32_t alpha = s ? 4 * s : 64;
  return alpha << 24 | (colour & 0xFFFFFFu);
}

// Picks a segment count that grows with the radius: factor pi / 4 and radius 80 give 62, or chords
// about 8 units long. Small circles keep at least 12 segments and large ones stop at 100.
int OverlaySegments(float base, float factor, float radius) {
  return TruncToRange(base + std::trunc(factor * radius), 12, 100);
}

// The shift moves the lowest alpha bit into the red channel's place, where the mask drops it, so
// the colour stays whole: 0xA000FFFF becomes 0x5000FFFF.
uint32_t HalveAlpha(uint32_t c) { return (c & 0x00FFFFFFu) | ((c >> 1) & 0x7F000000u); }

// Draws a straight segment that ignores the terrain. Blending is put back to opaque at the end, so
// the caller's own blend mode does not survive the call.
void DrawLine3D(const Vec3* a, const Vec3* b, uint32_t colourA, uint32_t colourB) {
  crSetBlend(blend::SrcAlpha, blend::InvSrcAlpha);
  crTBind(-1, 0);
  crBeginPrimitive(2, prim::LineList);
  if (crVertexPtr) {
    Put(a->x, a->y, a->z, LineColour(colourA));
    Put(b->x, b->y, b->z, LineColour(colourB));
  }
  crEndPrimitive(false);
  crSetBlend(blend::One, blend::Zero);
}

void DrawTerrainLine(float x0, float z0, float x1, float z1, uint32_t colour, uint32_t) {
  const float dx = x1 - x0, dz = z1 - z0;
  // Steps are at most one unit long so the strip follows the ground: a length of 10.5 gives 11
  // steps and 12 vertices. Lengths of 1500 or more reach 1501 here and are not drawn at all.
  const int n = TruncToRange(std::sqrt(dx * dx + dz * dz), 0, 1500) + 1;
  if (n > 1500) return;
  const uint32_t c = LineColour(colour);
  crSetBlend(blend::SrcAlpha, blend::InvSrcAlpha);
  crTBind(-1, 0);
  crBeginPrimitive(n + 1, prim::LineStrip);
  if (crVertexPtr) {
    for (int i = 0; i <= n; ++i) {
      const float t = float(i) / float(n), x = x0 + dx * t, z = z0 + dz * t;
      // Raised a quarter unit so the line does not sink into the terrain it follows.
      Put(x, Ground(x, z) + 0.25f, z, c);
    }
  }
  crEndPrimitive(false);
  crSetBlend(blend::One, blend::Zero);
}

// The selection mode decides what the two box points mean: in mode 0 they are fractions of the
// view, in modes 1 and 2 they are world positions on the ground.
void DrawSelectionBox() {
  const ViewInput& view = theViewInput();
  if (!view.boxActive) return;
  Vec3 d;
  d.Subtract(&view.boxCurrent, &view.boxStart);
  const int mode = theGameOptions().unitSelectionMode;
  // Drops drags shorter than one world unit. Mode 0 is left out of the test, because its fractions
  // are normally that small.
  if ((mode == 1 || mode == 2) && d.Length() < 1.0f) return;
  crMatrixMode(CR_MATRIX_WORLD);
  crLoadIdentity();
  crSetRenderMode(1);
  crSetRenderState(rs::ZEnable, zbuf::True);
  crSetRenderState(rs::ZWriteEnable, 0);
  const uint32_t colour = 0x8000FFFFu;
  const Vec3& S = view.boxStart;
  const Vec3& C = view.boxCurrent;
  if (mode == 0) {
    Vec3 corner, xSpan, ySpan, up, right, forward;
    crGetViewPlane(&corner, &xSpan, &ySpan);
    crGetCameraAxes(&up, &right, &forward);
    const float x0 = std::min(S.x, C.x), x1 = std::max(S.x, C.x);
    // The stored y runs opposite to ySpan, so it is flipped before sorting.
    const float y0 = std::min(1.0f - S.y, 1.0f - C.y), y1 = std::max(1.0f - S.y, 1.0f - C.y);
    const float pts[5][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    crTBind(-1, 0);
    crBeginPrimitive(5, prim::LineStrip);
    if (crVertexPtr)
      for (const auto& p : pts)
        Put(corner.x + forward.x * 0.01f + xSpan.x * p[0] + ySpan.x * p[1],
            corner.y + forward.y * 0.01f + xSpan.y * p[0] + ySpan.y * p[1],
            corner.z + forward.z * 0.01f + xSpan.z * p[0] + ySpan.z * p[1], colour);
    crEndPrimitive(false);
  } else if (mode == 1) {
    const float r = d.Length();
    // From 10 to 100 segments; a radius of 20 gives 41.
    const int n = 10 + TruncToRange(kPi * r / 2.0f, 0, 90);
    TerrainArc(S.x, S.z, r, 0.0f, 2.0f * kPi, n, colour);
  } else if (mode == 2) {
    Vec3 up, right, forward;
    crGetCameraAxes(&up, &right, &forward);
    Vec3 h = {right.x, 0.0f, right.z};
    h.Normalize();
    // The part of the drag along the camera's right axis, flattened onto the ground. With h = (1,
    // 0), a drag from (0, 0) to (5, 3) gives a = 5 and the corners (0, 0), (5, 0), (5, 3), (0, 3),
    // so the box stays square to the view however the camera is turned.
    const float a = d.x * h.x + d.z * h.z;
    const float px[4] = {S.x, S.x + a * h.x, C.x, C.x - a * h.x};
    const float pz[4] = {S.z, S.z + a * h.z, C.z, C.z - a * h.z};
    for (int i = 0; i < 4; ++i) DrawTerrainLine(px[i], pz[i], px[(i + 1) & 3], pz[(i + 1) & 3], colour, colour);
  }
}

namespace {

constexpr int kTypeAnt = 2, kTypeMagpie = 23, kTypeSpider = 36, kTypeScrap = 46, kTypeSmallAirport = 71;

float ModelHeight(const Entity* e) { return e->tmpl ? float(e->tmpl->footprint.height) : 0.0f; }

// The heading of the entity's path move at this frame; the step ends the move when its time is
// over, and the facing is used then.
float PathHeading(const Entity* e) {
  auto* unit = dynamic_cast<UnitBase*>(const_cast<Entity*>(e));
  MoveFrame frame;
  // Any result but 0, or an entity that is not a unit, falls through to the stored facing.
  if (unit && unit->PathMoveStep(theEngineServices().GetGameTime(), &frame) == 0) return frame.yaw;
  return theDirectionAngles()[e->props.direction & 7];
}

// The members the group lines join: the group list (a magpie's carried list).
const TAIUnitList* GroupList(const Entity* e) {
  if (const auto* magpie = dynamic_cast<const UnitMagpie*>(e)) return magpie->scrap_list.get();
  return e->props.attackable_list.get();
}

}  // namespace

// Shows ranges for one entity, when the option is on or Alt is held. The group lines come first,
// at normal depth; the circles then use a shifted projection that has to be restored at the end,
// so no return may be added in between.
void DrawUnitRangeOverlays(const Entity* e) {
  const GameView& view = theGameView();
  if (!e || !theGuiManager().cursorShown || BriefingPlayer::IsActive()) return;
  if (!theGameOptions().show_unit_ranges && !view.IsAltHeld()) return;
  const EntityProps& p = e->props;
  const int type = e->TypeId();
  const bool moving = e->IsMoving();
  crMatrixMode(CR_MATRIX_WORLD);
  crLoadIdentity();
  crSetRenderMode(1);
  crSetRenderState(rs::ZEnable, zbuf::True);
  crSetRenderState(rs::ZWriteEnable, 0);

  // Group lines.
  const TAIUnitList* group = GroupList(e);
  // Links are shown only for the local player's own standing entity, and only during its
  // alliance's turn.
  if (group && p.owner == thePlayerTable().local_player && !moving && LocalAllianceHasTurn()) {
    const Vec3 from = {p.anim_position.x, p.anim_position.y + ModelHeight(e), p.anim_position.z};
    for (uint16_t i = 0; i < group->Count(); ++i) {
      const Entity* m = group->Get(i);
      if (!m || m == e) continue;
      // Scrap is linked only when the entity drawn is a magpie.
      if (m->TypeId() == kTypeScrap && type != kTypeMagpie) continue;
      const Vec3 to = {m->props.anim_position.x, m->props.anim_position.y + ModelHeight(m), m->props.anim_position.z};
      DrawLine3D(&from, &to, 0x20FF0000u, 0x20FF0000u);
    }
  }

  Matrix4 saved;
  // Saves the projection in the same call that shifts it, and lines over the ground then win the
  // depth test more reliably.
  crSetDepthOffset(0.1f, &saved);
  const Vec3 mapPosition = {float(p.x), float(p.height), float(p.y)};
  // A moving entity is drawn from its animated position, so the circles glide with it. The map's y
  // is the world's z, and height is the world's y.
  const Vec3 c = moving ? p.anim_position : mapPosition;
  float minR = float(p.range_min), maxR = float(p.range_max);
  switch (type) {
    case kTypeAnt:
    case kTypeSpider:
      // A negative minimum suppresses the inner circle for types whose range is replaced here.
      minR = -1.0f;
      maxR = float(e->GetServiceRange());
      break;
    case kTypeMagpie:
      minR = -1.0f;
      maxR = 80.0f;
      break;
    case kTypeSmallAirport:
      minR = -1.0f;
      maxR = 60.0f;
      break;
    default:
      break;
  }
  // Ranges of 1 or less, and of 800 or more, get no circles, neither inner nor outer.
  if (maxR > 1.0f && maxR < 800.0f) {
    if (minR >= 0.0f) {
      const int n = OverlaySegments(6.0f, kPi / 4.0f, minR);
      Twice(0x808080u, 0xFF0000u, [&](uint32_t col) { TerrainArc(c.x, c.z, minR, 0.0f, 2.0f * kPi, n, col); });
    }
    const int n = OverlaySegments(0.0f, 2.0f * kPi / 8.0f, maxR);
    Twice(0x808080u, 0xFFFF00u, [&](uint32_t col) { TerrainArc(c.x, c.z, maxR, 0.0f, 2.0f * kPi, n, col); });
  }
  // Units follow their path's heading while they move.
  const bool unit = e->tmpl && e->tmpl->kind == 1;
  const float h = unit && moving ? PathHeading(e) : theDirectionAngles()[p.direction & 7];
  const float a = p.sight_half_angle, R = float(p.sight_range);
  // The angle is half the field of view; a clearly negative one means no sight shape is drawn.
  if (a > -0.01f) {
    // At a half angle of pi the sector is a full circle, and its two edges would fall on one
    // meaningless line.
    if (std::fabs(a - kPi) > 0.01f)
      Twice(0x808080u, 0xFF00FFu, [&](uint32_t col) {
        DrawTerrainLine(c.x, c.z, c.x + R * TableCos(h - a), c.z + R * TableSin(h - a), col, col);
        DrawTerrainLine(c.x, c.z, c.x + R * TableCos(h + a), c.z + R * TableSin(h + a), col, col);
      });
    // The arc is 2 x a x R long, so this aims at chords of 4 units: a = 0.5 and R = 100 give 25
    // segments over 100 units.
    const int n = OverlaySegments(0.0f, a / 2.0f, R);
    Twice(0x808080u, 0xFF00FFu, [&](uint32_t col) { TerrainArc(c.x, c.z, R, h - a, h + a, n, col); });
  }
  if (p.radar_range > 1) {
    const float r2 = float(p.radar_range);
    const int n = OverlaySegments(6.0f, kPi / 4.0f, r2);
    Twice(0x404040u, 0xFFFFFFu, [&](uint32_t col) { TerrainArc(c.x, c.z, r2, 0.0f, 2.0f * kPi, n, col); });
  }
  crMatrixMode(CR_MATRIX_PROJECTION);
  // Puts back the unshifted projection, then leaves the world matrix selected, as later drawing
  // here expects.
  crLoadMatrix(&saved);
  crMatrixMode(CR_MATRIX_WORLD);
}

namespace {

// Common states for ground quads: blended edges without fog or depth writes, and an alpha test
// that drops fully transparent texels. PathFiltersBack undoes only the filters; the other states
// stay.
void PathStates() {
  crMatrixMode(CR_MATRIX_WORLD);
  crLoadIdentity();
  crSetRenderMode(1);
  crSetRenderState(rs::CullMode, cull::CCW);
  crSetRenderState(rs::ZEnable, zbuf::True);
  crSetRenderState(rs::ZWriteEnable, 0);
  crSetRenderState(rs::FogEnable, 0);
  crSetTextureStageState(0, tss::TexCoordIndex, 0);
  crSetTexAddress(address::Clamp, address::Clamp, 0);
  crSetTextureStageState(0, tss::MinFilter, texfilter::Linear);
  crSetTextureStageState(0, tss::MagFilter, texfilter::Linear);
  crSetTextureStageState(0, tss::MipFilter, mipfilter::None);
  crSetAlphaTest(cmp::Greater, 0);
}

void PathFiltersBack() {
  crSetTextureStageState(0, tss::MinFilter, texfilter::Linear);
  crSetTextureStageState(0, tss::MagFilter, texfilter::Linear);
  crSetTextureStageState(0, tss::MipFilter, mipfilter::Point);
}

}  // namespace

void DrawDirectionArrows() {
  const ViewInput& in = theViewInput();
  if (!in.directionMode || !in.SelectedEntity || theGuiManager().GetCursor() != 3 || !theGrid) return;
  const UnitTemplate* t = in.SelectedEntity->tmpl;
  PathStates();
  crTBind(theGrid->dir_arrow_texture(), 0);
  // The arrows stand at least 12 units from the press point and scale with the footprint: size 20
  // gives distance 20 and quads of 40.
  const float s = t ? float(t->footprint.size) : 0.0f, d = std::max(s, 12.0f), q = std::clamp(2.0f * s, 16.0f, 64.0f);
  // The low three bits hold the chosen direction and the next eight hold one mark per direction.
  // The value 42 means direction 2 chosen, with directions 0 and 2 marked.
  const uint32_t chosen = static_cast<uint32_t>(in.arrivalDirection) & 7u,
                 marks = (static_cast<uint32_t>(in.arrivalDirection) >> 3) & 0xFFu;
  for (uint32_t i = 0; i < 8; ++i) {
    const float angle = theDirectionAngles()[i];
    // Marked directions are red and the others green; the chosen one has the brighter shade.
    uint32_t colour;
    if (marks & (1u << i))
      colour = i == chosen ? 0xFFFF0000u : 0xFF800000u;
    else
      colour = i == chosen ? 0xFF00FF00u : 0xFF008000u;
    theGrid->draw_ground_quad(in.pressPoint[0] + d * std::cos(angle), in.pressPoint[1] + d * std::sin(angle),
                              q, q, colour, 1, angle - kPi / 2.0f, 0.0f);
  }
  PathFiltersBack();
}

void DrawUserPaths() {
  const UserPathTool& tool = theUserPathTool();
  if (tool.pathMode == kPathModeOff && !ShowAllUserPaths) return;
  PathStates();
  for (const UserPath* p : theUserPaths().paths) DrawUserPath(p, 64.0f, 0.5f, 0);
  // The edited path comes last and lies over the others. Half the spacing at twice the speed moves
  // its dashes over the ground as fast as theirs.
  if (tool.pathMode == kPathModeDrawing && tool.editedPath) DrawUserPath(tool.editedPath, 32.0f, 1.0f, 1);
  crSetTextureStageState(0, tss::MinFilter, texfilter::Linear);
  crSetTextureStageState(0, tss::MagFilter, texfilter::Linear);
  crSetTextureStageState(0, tss::MipFilter, mipfilter::Point);
}

void DrawUserPath(const UserPath* path, float spacing, float speed, uint8_t editing) {
  if (!path || !theGrid || path->points.empty() || !(spacing > 0.0f)) return;
  const UserPathTool& tool = theUserPathTool();
  const float now = theFrameClock().gameTime;
  // Runs from -4 spacings up to 0 and jumps back by exactly 4, which leaves the dash pattern
  // unbroken. At time 3, speed 0.5 and spacing 64 it is 1.5 x 64 - 256 = -160.
  const float phase = std::fmod(now * speed, 4.0f) * spacing - 4.0f * spacing;
  uint32_t pointColour = 0xA000FFFFu, dashColour = 0x8000FFFFu;
  // Being selected outranks being edited, and the halving below applies to either colour.
  if (path == theUserPathTool().selectedPath)
    pointColour = dashColour = 0xFF80FFFFu;
  else if (editing) {
    pointColour = 0xA0A0A0FFu;
    dashColour = 0x80A0A0FFu;
  }
  const bool halve = theUserPathTool().pathMode == kPathModeOff;
  if (halve) {
    pointColour = HalveAlpha(pointColour);
    dashColour = HalveAlpha(dashColour);
  }
  const size_t n = path->points.size();
  std::vector<float> f(n, 0.0f);
  for (size_t i = 0; i < n; ++i) {
    const UserPathPoint* p = path->points[i];
    // Worked out once per point, since each one is used by the segments on both sides.
    f[i] = p ? Fade(p->x, theGrid->height_at(p->x, p->z), p->z) : 0.0f;
  }
  auto angleOf = [&](size_t i) {
    const UserPathPoint* a = path->points[i];
    const UserPathPoint* b = path->points[i + 1];
    return std::atan2(b->z - a->z, b->x - a->x);
  };
  float run = 0.0f;  // the path length before the current segment
  for (size_t i = 0; i < n; ++i) {
    const UserPathPoint* p = path->points[i];
    // A null point ends the path here, though marks before it are already drawn.
    if (!p) return;
    float g = kPi / 2.0f;
    if (i + 1 < n && path->points[i + 1]) {
      const UserPathPoint* q = path->points[i + 1];
      const float dx = q->x - p->x, dz = q->z - p->z, L = std::sqrt(dx * dx + dz * dz);
      g = angleOf(i);
      // A segment faded out at both ends is skipped unless it is longer than 200, because the
      // middle of a long one may still be near the camera.
      if ((f[i] > 0.0f || f[i + 1] > 0.0f || L > 200.0f) && L > 0.0f) {
        crTBind(tool.texPathDash, 0);
        // Dashes lie at phase + k x spacing along the whole path.
        float at = phase + std::ceil((run - phase) / spacing) * spacing;
        for (; at <= run + L; at += spacing) {
          const float t = (at - run) / L;
          if (t < 0.0f) continue;
          const float x = p->x + dx * t, z = p->z + dz * t;
          // Short segments blend the fades of their ends; long ones need the true distance at each
          // dash.
          const float fade = L > 200.0f ? Fade(x, theGrid->height_at(x, z), z) : (1.0f - t) * f[i] + t * f[i + 1];
          const uint32_t alpha = uint32_t(float(dashColour >> 24) * fade);
          if (alpha == 0) continue;
          theGrid->draw_ground_quad(x, z, 8.0f, 8.0f, alpha << 24 | (dashColour & 0xFFFFFFu), 1, g - kPi / 2.0f, 0.0f);
        }
      }
      // Counted even when the segment's dashes were skipped, or the pattern would shift as parts
      // of the path fade in and out.
      run += L;
    } else if (i > 0 && path->points[i - 1]) {
      // The last point has no segment ahead and takes the heading of the one behind it.
      g = angleOf(i - 1);
    }
    if (f[i] <= 0.0f) continue;
    uint32_t colour;
    bool fixed = true;
    // The low seven bits pick the colour; bit 0x80 is a separate flag for the return mark.
    switch (p->flags & 0x7F) {
      case 3: colour = 0xFFFF0000u; break;
      case 1: colour = 0xFF0000FFu; break;
      case 2: colour = 0xFF00FF00u; break;
      default:
        if (p == theUserPathTool().selectedPoint) {
          colour = 0xFFFFFFFFu;
        } else {
          colour = pointColour;
          fixed = false;
        }
        break;
    }
    // pointColour was already halved above, so only the colours set in this switch are halved
    // here.
    if (fixed && halve) colour = HalveAlpha(colour);
    const uint32_t alpha = uint32_t(float(colour >> 24) * f[i]);
    crTBind(p->building_id == -1 ? tool.texFreePathPoint : tool.texPathPoint, 0);
    theGrid->draw_ground_quad(p->x, p->z, p->size, p->size, alpha << 24 | (colour & 0xFFFFFFu), 1, g, 0.0f);
    // Drawn after the point quad, at the same size, so that it lies on top.
    if (p->flags & 0x80) {
      crTBind(tool.texReturnMark, 0);
      theGrid->draw_ground_quad(p->x, p->z, p->size, p->size, alpha << 24 | 0xFFFFFFu, 1, g, 0.0f);
    }
  }
}

// ---- Development overlays ----

namespace {

uint32_t& DebugBits() {
  static uint32_t bits = 0;
  return bits;
}

void NoLine(const Vec3*, const Vec3*, uint32_t, uint32_t) {}

// Holds a do-nothing routine from the start, and SetDebugLineRoutine turns null into the same one,
// so callers never test it.
DebugLineRoutine& DebugLine() {
  static DebugLineRoutine routine = &NoLine;
  return routine;
}

// The cursor's terrain point, when there is one inside the world.
bool CursorPoint(float* x, float* z) {
  const PickResults& pick = thePickResults();
  if (!theGrid || !pick.CursorGroundValid) return false;
  *x = pick.CursorGround.x;
  *z = pick.CursorGround.z;
  // The upper edge is excluded because it would map to one tile past the last. x and z may have
  // been written even when the result is false.
  const float half = float(kGridWorldHalf);
  return std::isfinite(*x) && std::isfinite(*z) && *x >= -half && *x < half && *z >= -half && *z < half;
}

void TerrainSquare(float x0, float z0, float size, uint32_t colour) {
  const float x1 = x0 + size, z1 = z0 + size;
  DrawTerrainLine(x0, z0, x1, z0, colour, colour);
  DrawTerrainLine(x1, z0, x1, z1, colour, colour);
  DrawTerrainLine(x1, z1, x0, z1, colour, colour);
  DrawTerrainLine(x0, z1, x0, z0, colour, colour);
}

}  // namespace

void SetLineOverlayDebug(uint32_t bits) { DebugBits() = bits; }
uint32_t GetLineOverlayDebug() { return DebugBits(); }
void SetDebugLineRoutine(DebugLineRoutine routine) { DebugLine() = routine ? routine : &NoLine; }

uint32_t TileObjectCountColour(int count) {
  static const uint32_t kColours[4] = {0x2000FF00u, 0x20FFFF00u, 0x20FF8000u, 0x20FF0000u};
  // Steps from green at 0 through yellow and orange to red at 3 or more.
  return kColours[std::clamp(count, 0, 3)];
}

void DrawDebugCellBox() {
  float px, pz;
  if (!(DebugBits() & kLineDebugCellBox) || !CursorPoint(&px, &pz)) return;
  crMatrixMode(CR_MATRIX_WORLD);
  crLoadIdentity();
  crSetRenderState(rs::ZEnable, zbuf::False);
  crSetRenderState(rs::ZWriteEnable, 0);
  const DebugLineRoutine line = DebugLine();
  unsigned gx, gy;
  // floor, not a plain cast, keeps negative positions in the right cell: -0.5 belongs to -1, not
  // 0.
  theGrid->world_to_grid(int(std::floor(px)), int(std::floor(pz)), &gx, &gy);
  if (const GridCell* cell = theGrid->get_cell(gx, gy)) {
    // Cell origins count steps of 8 units from the world's low edge, and the box drawn is 64 units
    // wide.
    const float x0 = float(int(cell->origin_x) * 8 - kGridWorldHalf), z0 = float(int(cell->origin_y) * 8 - kGridWorldHalf);
    const float corners[4][2] = {{x0, z0}, {x0 + 64.0f, z0}, {x0 + 64.0f, z0 + 64.0f}, {x0, z0 + 64.0f}};
    const float ys[2] = {float(cell->lowest), float(cell->top)};
    const uint32_t white = 0xFFFFFFFFu;
    // Each turn draws one bottom edge, one top edge and one upright, which makes the 12 edges of
    // the box.
    for (int k = 0; k < 4; ++k) {
      const float* c = corners[k];
      const float* n = corners[(k + 1) & 3];
      for (float y : ys) {
        const Vec3 a = {c[0], y, c[1]}, b = {n[0], y, n[1]};
        line(&a, &b, white, white);
      }
      const Vec3 lo = {c[0], ys[0], c[1]}, hi = {c[0], ys[1], c[1]};
      line(&lo, &hi, white, white);
    }
  }
  // The three heights the grid answers at the point: ground, surface with water, cursor.
  const float heights[3] = {theGrid->ground_height_at(px, pz), theGrid->height_at(px, pz),
                            theGrid->cursor_height_at(px, pz)};
  const uint32_t colours[3] = {0xFFFF0000u, 0xFF0000FFu, 0xFF00FF00u};
  for (int m = 0; m < 3; ++m) {
    // Each height is a bar 16 units long along x, centred on the cursor.
    const Vec3 a = {px - 8.0f, heights[m], pz}, b = {px + 8.0f, heights[m], pz};
    line(&a, &b, colours[m], colours[m]);
  }
}

void DrawDebugTileObjects() {
  float px, pz;
  if (!(DebugBits() & kLineDebugTileObjects) || !CursorPoint(&px, &pz)) return;
  // Shifting to a range from 0 up makes the shifts and masks below round down. With a half of
  // 65536, -3.5 becomes 65532, which is tile 4095, and its square starts at 65520 - 65536 = -16.
  const int ox = int(std::floor(px)) + kGridWorldHalf, oz = int(std::floor(pz)) + kGridWorldHalf;  // 0 .. 131071
  const unsigned tx = unsigned(ox) >> 4, ty = unsigned(oz) >> 4;
  Entity* found[16];
  const int count = theGrid->find_objects_at_tile(tx, ty, found, 16, true);
  crMatrixMode(CR_MATRIX_WORLD);
  crLoadIdentity();
  crSetRenderMode(1);
  crSetRenderState(rs::ZEnable, zbuf::True);
  crSetRenderState(rs::ZWriteEnable, 0);
  const uint32_t colour = TileObjectCountColour(count);
  TerrainSquare(float((ox & ~15) - kGridWorldHalf), float((oz & ~15) - kGridWorldHalf), 16.0f, colour);
  // The larger square is the 64-unit block around the 16-unit tile, in the same colour.
  TerrainSquare(float((ox & ~63) - kGridWorldHalf), float((oz & ~63) - kGridWorldHalf), 64.0f, colour);
  for (int i = 0; i < count; ++i) {
    const Entity* e = found[i];
    // At least 3 units, so objects with a small or absent projection still get a visible cross.
    const int size = std::max(3, e->tmpl && e->tmpl->projection ? e->tmpl->projection->get_size() : 0);
    const float x = float(e->props.x), z = float(e->props.y), h = float(size) / 2.0f;
    DrawTerrainLine(x - h, z, x + h, z, 0x40FFFFFFu, 0x40FFFFFFu);
    DrawTerrainLine(x, z - h, x, z + h, 0x40FFFFFFu, 0x40FFFFFFu);
  }
}
