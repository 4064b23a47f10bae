// The per-frame tables of the view's overlays (screen boxes and the pick-anchor ring) and the
// overlay of every entity in view that fills them: its name, bars and status icons.
#include <cmath>
#include <cstring>
#include <string>

#include "buildings/BuildingBase.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "gui/GuiDraw.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "render/Cr2D.h"
#include "render/CrDevice.h"
#include "render/CrFont.h"
#include "render/CrFrame.h"
#include "render/CrTexture.h"
#include "render/CrTextureCache.h"
#include "render/CrTransform.h"
#include "render/CrVertexBuffer.h"
#include "services/Matrix4.h"
#include "services/StrDup.h"
#include "services/TextDatabase.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/GameOptions.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameKeys.h"
#include "screens/GameView.h"
#include "screens/ScreenServices.h"
#include "screens/ViewInput.h"
#include "terrain/Grid.h"
#include "units/UnitKlaywor.h"

namespace {
// The two tables treat a full table differently: further boxes are refused, while a new anchor
// replaces the oldest one.
struct Tables {
  ScreenBox boxes[kScreenBoxes];
  int boxCount = 0;
  PickAnchor anchors[kPickAnchors];
  int anchorWrite = 0, anchorCount = 0;
};
Tables& T() {
  static Tables t;
  return t;
}
constexpr int kTypeTubeCenter = 72, kTypeUnitCreator = 10, kTypeUnitRocket = 45, kTypeUnitKlaywor = 21,
              kTypeUnitScrap = 46, kTypeEconomyHQ = 62;
}  // namespace

void ClearScreenBoxes() { T().boxCount = 0; }
// The pointer leads into the table itself, so it should not be kept past the next clearing, when
// the place is filled anew.
const ScreenBox* GetScreenBox(int index) {
  return index >= 0 && index < T().boxCount ? &T().boxes[index] : nullptr;
}
int GetScreenBoxCount() { return T().boxCount; }
ScreenBox* AddScreenBox(const ScreenBox& box) {
  Tables& t = T();
  // A box that finds no room is dropped and the caller gets null; otherwise it gets the stored
  // copy, which it may still change.
  if (t.boxCount >= kScreenBoxes) return nullptr;
  t.boxes[t.boxCount] = box;
  return &t.boxes[t.boxCount++];
}
ScreenBox* AddScreenBox(int x, int y, int width, int height, uint32_t kind, Entity* entity) {
  // The casts keep 16 bits only, so callers must pass positions and sizes that fit.
  return AddScreenBox(ScreenBox{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(width),
                                static_cast<int16_t>(height), kind, entity});
}
void ClearScreenBoxesOf(const Entity* entity) {
  // Only the pointer is cleared and the box stays, so the other boxes keep their indexes. After
  // this no box leads to the entity, which may then go away.
  for (int i = 0; i < T().boxCount; ++i)
    if (T().boxes[i].object == entity) T().boxes[i].object = nullptr;
}

void ClearPickAnchors() {
  // Resets the counters only; the old entries stay in the array until they are overwritten.
  T().anchorWrite = 0;
  T().anchorCount = 0;
}
int GetPickAnchorCount() { return T().anchorCount; }
bool GetPickAnchor(int index, PickAnchor* out) {
  // *out is written even when the result is false for an index past the count, so callers must go
  // by the result. With a ring that is not empty, an index from kPickAnchors on gives entry 0 and
  // true.
  if (index < 0 || !out || T().anchorCount == 0) return false;
  *out = T().anchors[index >= kPickAnchors ? 0 : index];
  return index < kPickAnchors ? index < T().anchorCount : true;
}
void AddPickAnchor(int x, int y, Entity* entity, int squaredRadius) {
  Tables& t = T();
  PickAnchor& a = t.anchors[t.anchorWrite];
  a.x = static_cast<int16_t>(x);
  a.y = static_cast<int16_t>(y);
  // Clamped before the cast: 65536 would otherwise wrap to 0 and leave the anchor without a
  // radius.
  a.squaredRadius = static_cast<uint16_t>(squaredRadius < 0 ? 0 : (squaredRadius > 65535 ? 65535 : squaredRadius));
  a.entity = entity;
  // The write position wraps around while the count stops at kPickAnchors, so once the ring is
  // full the oldest anchor goes first.
  t.anchorWrite = (t.anchorWrite + 1) % kPickAnchors;
  if (t.anchorCount < kPickAnchors) ++t.anchorCount;
}
void ClearPickAnchorsOf(const Entity* entity) {
  // Walks the whole array and not just the counted part, since old entries may still hold the
  // entity.
  for (PickAnchor& a : T().anchors)
    if (a.entity == entity) a.entity = nullptr;
}

// The icon sheet must already be bound, as the quad takes whatever texture is bound to unit 0.
// State 0 draws nothing and returns 0, so a row closes up; state 1 uses colour1 and other states
// colour2. Kind 13 gets no screen box. Each icon is a quarter of the sheet wide and high, and the
// result is the step to the next one: 25 for a size of 24.
int DrawIconQuad(int state, uint32_t colour1, uint32_t colour2, int x, int y, int size, float u, float v, int kind) {
  if (state == 0) return 0;
  if (kind != 13) AddScreenBox(x, y, size, size, static_cast<uint32_t>(kind), nullptr);
  GuiDrawQuadUV(x, y, x + size, y + size, crTBound(0), state == 1 ? colour1 : colour2, u, v, u + 0.25f, v + 0.25f);
  return size + size / 16;
}

namespace {
// An identity matrix until the first capture.
Matrix4 theOverlayProjection = [] {
  Matrix4 m;
  m.SetIdentity();
  return m;
}();
}  // namespace

// Must run while the world's view and projection are set. ProjectToScreen works on this copy, so
// later changes of the matrices do not move the overlays. The matrix mode is put back afterwards.
void CaptureOverlayProjection() {
  const int previous = crMatrixMode(CR_MATRIX_VIEW);
  const Matrix4 view = *crGetMatrix();
  crMatrixMode(CR_MATRIX_PROJECTION);
  const Matrix4 proj = *crGetMatrix();
  crMatrixMode(previous);
  Matrix4::Multiply(&theOverlayProjection, &proj, &view);
}

bool ProjectToScreen(const Vec3& p, float* sx, float* sy, float* depth) {
  // The point is a row vector with w = 1, so the translation stands in elements 12 to 14. The
  // outputs are written only when the result is true.
  const float* q = theOverlayProjection.m;
  const float cx = p.x * q[0] + p.y * q[4] + p.z * q[8] + q[12];
  const float cy = p.x * q[1] + p.y * q[5] + p.z * q[9] + q[13];
  const float cz = p.x * q[2] + p.y * q[6] + p.z * q[10] + q[14];
  const float cw = p.x * q[3] + p.y * q[7] + p.z * q[11] + q[15];
  // A NaN passes every comparison: only a finite point is a screen point.
  if (!(cw > 1e-6f)) return false;
  int w = 0, h = 0;
  crGetScreenSize(&w, &h);
  // From -1..1 to pixels, with y turned over because the screen counts downwards. At 800 by 600,
  // cx / cw = 0.5 gives x = 600, and cy / cw = 0.5 gives y = 150.
  const float x = (cx / cw * 0.5f + 0.5f) * float(w), y = (0.5f - cy / cw * 0.5f) * float(h), z = cz / cw;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return false;
  *sx = x;
  *sy = y;
  *depth = z;
  return true;
}

void DrawBarPiece(int x, int y, int sx, int sy, int width, int height, uint32_t colour, int* indexBase) {
  // Works only inside an open indexed batch with room for four more vertices and six indexes;
  // without the buffers it does nothing.
  if (!crVertexPtr || !crIndexPtr || !indexBase) return;
  // The sheet's texels lie where the pieces lie on the screen: one scale for both axes.
  const int sheet = GuiTextureWidth(crTBound(0));
  const float scale = sheet > 0 ? 1.0f / float(sheet) : 0.0f;
  // The half pixel lines texels up with pixel centres, as Direct3D 7 needs; without it the thin
  // pieces would blur.
  const float l = float(x + sx) - 0.5f, t = float(y + sy) - 0.5f;
  const float r = l + float(width), b = t + float(height);
  const float u0 = float(sx) * scale, v0 = float(sy) * scale;
  const float u1 = float(sx + width) * scale, v1 = float(sy + height) * scale;
  const StdVertex v[4] = {{l, t, cr2DDepth, colour, 0, u0, v0},
                          {r, t, cr2DDepth, colour, 0, u1, v0},
                          {r, b, cr2DDepth, colour, 0, u1, v1},
                          {l, b, cr2DDepth, colour, 0, u0, v1}};
  std::memcpy(crVertexPtr, v, sizeof v);
  // The vertex pointer moves in bytes and the index pointer in indexes, hence the different steps.
  crVertexPtr += sizeof v;
  const uint16_t base = static_cast<uint16_t>(*indexBase);
  // Two triangles share the corners 0 and 2. The base grows by 4 with each piece, so the third
  // piece uses the vertices 8 to 11.
  const uint16_t idx[6] = {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3)};
  std::memcpy(crIndexPtr, idx, sizeof idx);
  crIndexPtr += 6;
  *indexBase += 4;
}

namespace {

// The colours of an owner: names and health, action points, energy and the status bar, attacks.
struct OverlayColours {
  // These hold no alpha; DrawEntityOverlay puts the faded alpha into the top byte.
  uint32_t main, second, third, fourth;
};
constexpr OverlayColours kOwnColours{0x00FF00, 0x00FFFF, 0xDCD94C, 0xA6D91E};
constexpr OverlayColours kAlliedColours{0x808080, 0x606060, 0x404040, 0x707070};
constexpr OverlayColours kEnemyColours{0xFF0000, 0, 0, 0};
constexpr uint32_t kYellow = 0xFFFF00, kGreen = 0x00FF00, kRed = 0xFF0000, kOrange = 0xFFE000;
enum { RELATION_OWN = 0, RELATION_ENEMY = 1, RELATION_ALLY = 2 };

// 255 at the eye, nothing from the range on.
uint32_t FadeAlpha(float distance, float range) {
  // Squared, so it falls quickly at first: at half the range f is 0.5 and the alpha 63. Beyond the
  // range fmin holds it at 0.
  const float f = 1.0f - std::fmin(distance / range, 1.0f);
  return static_cast<uint32_t>(255.0f * f * f);
}

float Distance(const Vec3& a, const Vec3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The share of a bar of full pixels; 0 when there is no maximum.
int BarWidth(int full, float value, float maximum) {
  if (maximum <= 0.0f) return 0;
  // Rounded to the nearest pixel: 50 of 200 on a bar of 31 gives 7.75, so 8. Nothing is clamped
  // here; a value above its maximum gives a bar longer than full.
  return static_cast<int>(std::lround(float(full) * value / maximum));
}

struct Piece {
  int sx, sy, width, height;
  uint32_t colour;
};

// The pieces of one entity's bars, collected before the batch opens.
struct Pieces {
  // The fullest case, a near unit of one's own, needs 12 pieces: upgrade, level, six for the
  // brackets, three bars and the attacks. A seventeenth would be dropped.
  Piece list[16];
  int count = 0;
  // Empty and reversed pieces are left out.
  void Add(int sx, int sy, int width, int height, uint32_t colour) {
    if (width > 0 && height > 0 && count < 16) list[count++] = Piece{sx, sy, width, height, colour};
  }
};

// Each row is x, y, width and height in the sheet, and x and y are also the place relative to the
// overlay's corner. Three rows make the left bracket and three the right.
constexpr int kEnemyBrackets[6][4] = {{5, 36, 4, 2}, {5, 38, 2, 5}, {5, 43, 4, 2},
                                      {38, 36, 4, 2}, {40, 38, 2, 5}, {38, 43, 4, 2}};
constexpr int kAlliedBrackets[6][4] = {{5, 1, 4, 2}, {5, 3, 2, 11}, {5, 14, 4, 2},
                                       {38, 1, 4, 2}, {40, 3, 2, 11}, {38, 14, 4, 2}};
constexpr int kBuildingBrackets[6][4] = {{5, 18, 4, 2}, {5, 20, 2, 10}, {5, 30, 4, 2},
                                         {60, 18, 4, 2}, {62, 20, 2, 10}, {60, 30, 4, 2}};

void AddBrackets(Pieces* pieces, const int (&brackets)[6][4], uint32_t colour) {
  for (const auto& b : brackets) pieces->Add(b[0], b[1], b[2], b[3], colour);
}

// A sheet of data\layout, looked up again only when its slot no longer holds it (the lookup walks
// the whole texture table, and every entity in view asks).
TextureSlot LayoutSheet(const char* name, TextureSlot* cached) {
  // The slot may have been given to another texture since, so name and directory are both
  // compared. A negative slot is looked up again at each call.
  const TextureEntry* e = *cached >= 0 ? crTGetEntry(*cached) : nullptr;
  if (!e || StrCmpNoCase(e->name.c_str(), name) != 0 || StrCmpNoCase(e->directory.c_str(), "data\\layout") != 0)
    *cached = crTFind("data\\layout", name);
  return *cached;
}
TextureSlot theBarSheet = -1, theIconSheet = -1;

bool IsSelected(const Entity* e) {
  for (const Entity* s = theViewInput().SelectedEntity; s; s = s->next_selected)
    if (s == e) return true;
  return false;
}

// The label over the entity: its own name or its type's, and in a network game the owner's name.
std::string OverlayName(Entity* e) {
  // The template must not be null; DrawEntityOverlay has tested that. Without a name and a type
  // text the result may be empty, and then no label is drawn.
  std::string name = e->props.name;
  if (name.empty() && !e->tmpl->info_id.empty()) name = theTextDatabase().GetText(e->tmpl->info_id.c_str());
  if (theGameServer().NetworkGameActive) {
    const PlayerRecord* rec = thePlayerTable().get(e->props.owner);
    if (rec && !rec->name.empty()) name += " (" + rec->name + ")";
  }
  return name;
}

// The status icons of one of the local player's buildings, a row centred under its bars; each
// icon's screen box carries its tooltip kind.
void BuildingStatusRow(BuildingBase* b, int ox, int oy, uint32_t alpha) {
  struct Icon {
    int state;
    uint32_t colour1, colour2;
    float u, v;
    int kind;
  } icons[10];
  // Seven lacks and the three conditions below make 10 at most, just what the array holds.
  int n = 0;
  const uint32_t yellow = alpha | kYellow, red = alpha | kRed;
  static constexpr struct {
    int lack;
    float u, v;
  } kLacks[7] = {{kLackWater, 0.25f, 0.0f},     {kLackEnergy, 0.0f, 0.0f},     {kLackAldinium, 0.5f, 0.5f},
                 {kLackIron, 0.75f, 0.5f},      {kLackSteel, 0.5f, 0.75f},     {kLackHighSteel, 0.75f, 0.75f},
                 {kLackPlacement, 0.75f, 0.25f}};
  // The tooltip kinds 1 to 7 follow from the order of kLacks, so a row moved there changes which
  // tooltip its icon gets.
  for (int i = 0; i < 7; ++i)
    if (const int state = b->lack[kLacks[i].lack]) icons[n++] = Icon{state, yellow, red, kLacks[i].u, kLacks[i].v, i + 1};
  const EntityProps& p = b->props;
  // Shown while work_state is 0: orange when the building is switched on, red when it is switched
  // off.
  if (!p.work_state) icons[n++] = Icon{(p.flags & kEntityFlagSwitchedOn) ? 2 : 1, red, alpha | kOrange, 0.25f, 0.25f, 8};
  if (p.flags & kEntityFlagDamagedLastTurn) icons[n++] = Icon{1, yellow, red, 0.5f, 0.0f, 9};
  // Only for types that belong to the tube net; the economy HQ is left out although its flags may
  // say so.
  if (!p.tube_connected && (b->tmpl->flags & kTemplateFlagTubeNet) && b->TypeId() != kTypeEconomyHQ)
    icons[n++] = Icon{1, red, red, 0.5f, 0.25f, 10};
  if (n == 0) return;
  crTBind(LayoutSheet("buildbar", &theIconSheet), 0);
  // Takes half an icon's width per icon off the middle at ox + 34: one icon starts at ox + 22,
  // three at ox - 2.
  int x = ox + 34 - 12 * n;
  for (int i = 0; i < n; ++i)
    x += DrawIconQuad(icons[i].state, icons[i].colour1, icons[i].colour2, x, oy + 36, 24, icons[i].u, icons[i].v,
                      icons[i].kind);
}

}  // namespace

// Relies on the matrix CaptureOverlayProjection took for this frame. The order matters: the pick
// anchor and the screen box are entered before the options for bars and icons are looked at, so an
// entity whose bars are hidden still has both.
void DrawEntityOverlay(Entity* e) {
  // 1. What never has an overlay.
  if (!e || !e->tmpl) return;
  const int type = e->TypeId();
  if (type == kTypeTubeCenter || type == kTypeUnitCreator || type == kTypeUnitRocket) return;
  if (e->props.BeingDestroyed()) return;
  const bool building = e->tmpl->kind == TEMPLATE_BUILDING;
  if (!building && e->tmpl->kind != TEMPLATE_UNIT) return;
  if (BriefingPlayer::IsActive()) return;
  // 2. The middle and the top on the screen; the top must be in view.
  int w = 0, h = 0;
  crGetScreenSize(&w, &h);
  const float height = static_cast<float>(e->tmpl->footprint.height);
  const Vec3 base{static_cast<float>(e->props.x), static_cast<float>(e->props.height), static_cast<float>(e->props.y)};
  const Vec3 mid{base.x, base.y + height * 0.5f, base.z}, top{base.x, base.y + height, base.z};
  float mx, my, md, tx, ty, td;
  // When either point cannot be projected the entity gets no anchor either.
  if (!ProjectToScreen(mid, &mx, &my, &md) || !ProjectToScreen(top, &tx, &ty, &td)) return;
  if (td < 0.0f || td > 1.0f || tx < 0.0f || tx > float(w) || ty < 0.0f || ty > float(h)) return;
  // 3.
  // Only the top is known to be on the screen: the middle may project far off it.
  const float dx = tx - mx, dy = ty - my;
  // Clamped as a float first, because converting one outside the range of int is undefined; 16
  // bits are what the anchor stores.
  const auto screenShort = [](float v) { return static_cast<int>(std::fmax(-32768.0f, std::fmin(v, 32767.0f))); };
  // The pick radius is the screen distance from the middle to the top, kept squared: 30 pixels
  // give 900. So it grows as the camera comes closer.
  AddPickAnchor(screenShort(mx), screenShort(my), e, static_cast<int>(std::fmin(dx * dx + dy * dy, 65535.0f)));
  // 4.
  int ox = static_cast<int>(tx) - 24, oy = static_cast<int>(ty) - 22;
  // 5. Colours by owner, faded with the distance.
  const int relation = Entity::GetRelationToLocal(e->props.owner);
  const bool scrap = type == kTypeUnitScrap;
  // Scrap is drawn in the allied grey whoever owns it.
  const OverlayColours& set = relation == RELATION_OWN && !scrap ? kOwnColours
                              : relation == RELATION_ALLY || scrap ? kAlliedColours
                                                                   : kEnemyColours;
  const float viewDistance = theGrid ? float(theGrid->get_view_distance()) : 1500.0f;
  // Names and bars are gone 512 units from the camera, while icons last to the view distance. At
  // 256 units the bars' alpha is 63.
  const uint32_t barAlpha = FadeAlpha(Distance(crCameraPos, top), 512.0f) << 24;
  const uint32_t iconAlpha = FadeAlpha(Distance(crCameraPos, top), viewDistance) << 24;
  // The camera's ground point stands for the height of what it looks at.
  const GameView& view = theGameView();
  const Vec3 level{base.x, view.cameraAbsHeight - view.heightAboveTerrain, base.z};
  const float nearF = 1.0f - std::fmin(Distance(crCameraPos, level) / viewDistance, 1.0f);
  // 0.64 is 0.8 squared, so near means within a fifth of the view distance: 300 units of 1500.
  const bool near = nearF * nearF >= 0.64f;
  const uint32_t mainColour = barAlpha | set.main, second = barAlpha | set.second, third = barAlpha | set.third,
                 fourth = barAlpha | set.fourth;
  Entity* hover = thePickResults().HoverEntity;
  const bool underMouse = hover == e;
  // 0 shows the bars, with upgrade and level when near; 1 shows them without these two; 2 hides
  // them. The entity under the mouse has everything in each mode.
  const int barsMode = theGameOptions().unit_bars;
  // 6. The name.
  if (ShowUnitLabels && e->props.owner < 10) {
    const std::string name = OverlayName(e);
    if (!name.empty()) {
      crFontSelect(3);
      crFontSetScale(1.0f, 1.0f, 0.0f);
      const int line = static_cast<int>(crFontTextHeight(nullptr));
      // A colour of alpha alone is black: the first print, one pixel right and down, is the shadow
      // of the second.
      crFontSetColor(barAlpha);
      crFontPrint(ox + 1, oy - line + 1, name.c_str(), -1);
      crFontSetColor(mainColour);
      crFontPrint(ox, oy - line, name.c_str(), -1);
    }
  }
  // 7. The bars, in the sheet's own layout.
  const EntityProps& p = e->props;
  const bool details = (barsMode == 0 && near) || underMouse;
  const bool barsShown = barsMode != 2 || underMouse;
  Pieces pieces;
  if (building) {
    AddScreenBox(ox, oy, 64, 14, 0, e);
    // The sheet's part for buildings starts at row 18, so the corner moves up by 18 and that row
    // lands where the screen box begins. The icons below use the moved corner too.
    oy -= 18;
    if (barsShown) {
      pieces.Add(0, 18, 4, 4 * p.upgrade, mainColour);
      AddBrackets(&pieces, kBuildingBrackets, mainColour);
      pieces.Add(8, 21, BarWidth(53, float(p.health), float(p.health_max)), 4, mainColour);
      float value = 0.0f;
      uint32_t unused = 0;
      // The status value is a share from 0 to 1, hence the maximum of 1.
      if (e->GetStatusBar(&value, &unused)) pieces.Add(8, 25, BarWidth(53, value, 1.0f), 4, third);
    }
  } else if (relation == RELATION_ENEMY || scrap) {
    AddScreenBox(ox, oy, 49, 12, 0, e);
    // The enemy pieces start at row 33 of the sheet; this brings them back to the screen box
    // entered just before.
    oy -= 32;
    if (barsShown) {
      if (details) {
        pieces.Add(0, 35, 4, 4 * p.upgrade, mainColour);
        pieces.Add(43, 33, 6, 6 * p.level, mainColour);
      }
      AddBrackets(&pieces, kEnemyBrackets, mainColour);
      pieces.Add(8, 39, BarWidth(31, float(p.health), float(p.health_max)), 3, mainColour);
    }
  } else {
    AddScreenBox(ox, oy, 49, 18, 0, e);
    if (barsShown) {
      if (details) {
        // The height is cut from the sheet by the number: upgrade 3 shows 12 rows, and upgrade 0
        // gives an empty piece, which Add leaves out.
        pieces.Add(0, 1, 4, 4 * p.upgrade, mainColour);
        pieces.Add(43, 0, 6, 6 * p.level, mainColour);
      }
      AddBrackets(&pieces, kAlliedBrackets, mainColour);
      pieces.Add(8, 3, BarWidth(31, float(p.health), float(p.health_max)), 3, mainColour);
      pieces.Add(8, 7, BarWidth(31, float(p.ap), float(p.ap_per_turn)), 3, second);
      pieces.Add(8, 11, BarWidth(31, float(p.energy), float(p.energy_max)), 3, third);
      // Five pixels for each attack left. This depends on near alone, not on the mouse or the bars
      // mode.
      if (near) pieces.Add(11, 15, 5 * e->GetAttacksLeft(), 4, fourth);
    }
  }
  if (pieces.count > 0) {
    crTBind(LayoutSheet("unitbar", &theBarSheet), 0);
    cr2DDepth = 0.5f;
    // The batch needs its vertex count when it opens, four for each piece, which is why the pieces
    // were collected first.
    crBeginIndexedPrimitive(pieces.count * 4, d3d7::prim::TriangleList);
    int index = 0;
    for (int i = 0; i < pieces.count; ++i) {
      const Piece& c = pieces.list[i];
      DrawBarPiece(ox, oy, c.sx, c.sy, c.width, c.height, c.colour, &index);
    }
    crEndPrimitive(false);
  }
  // In this mode the icons are hidden together with the bars.
  if (barsMode == 2 && !underMouse) return;
  // 8. The icons.
  bool sheetBound = false;
  // Binds the sheet at the first icon only, so an entity without icons costs no change of texture.
  const auto sheet = [&] {
    if (!sheetBound) crTBind(LayoutSheet("buildbar", &theIconSheet), 0);
    sheetBound = true;
  };
  // Warns below a quarter of the energy: of 200, 49 shows the icon and 50 does not. With both
  // values 0 the comparison is false and nothing is shown.
  if (!building && relation != RELATION_ENEMY && !scrap && type != kTypeUnitCreator && type != kTypeUnitRocket &&
      float(p.energy) < 0.25f * float(p.energy_max)) {
    sheet();
    DrawIconQuad(1, iconAlpha | kYellow, iconAlpha | kYellow, ox - 12, oy + 2, 14, 0.0f, 0.0f, 13);
  }
  if (type == kTypeUnitKlaywor && (IsSelected(e) || underMouse)) {
    // The cast relies on the type tested above. State 0 draws nothing and needs no sheet; 1 is
    // green, other values red.
    const int state = static_cast<UnitKlaywor*>(e)->placement_state;
    if (state) sheet();
    DrawIconQuad(state, iconAlpha | kGreen, iconAlpha | kRed, ox + 16, oy + 18, 16, 0.0f, 0.0f, 13);
  }
  if (p.flags & kEntityFlagInGroupOrder) {
    sheet();
    DrawIconQuad(1, iconAlpha | kGreen, iconAlpha | kGreen, ox - 2, oy + 18, 16, 0.0f, 0.25f, 13);
  }
  // IsBuilding has to hold before the cast to BuildingBase. The row binds its sheet itself, so it
  // does not depend on the icons above.
  if (building && relation == RELATION_OWN && e->IsBuilding())
    BuildingStatusRow(static_cast<BuildingBase*>(e), ox, oy, iconAlpha);
}
