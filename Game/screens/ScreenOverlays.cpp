// The per-frame tables of the view's overlays: screen boxes and the pick-anchor ring, and the
// entity overlay that fills them.
#include <cmath>

#include "core/RunFrame.h"
#include "gui/GuiDraw.h"
#include "objects/Entity.h"
#include "render/CrDevice.h"
#include "render/CrFrame.h"
#include "render/CrTransform.h"
#include "services/Matrix4.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/UnitTemplate.h"
#include "screens/ScreenServices.h"

namespace {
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
constexpr int kTypeTubeCenter = 72, kTypeUnitCreator = 10, kTypeUnitRocket = 45;
}  // namespace

void ClearScreenBoxes() { T().boxCount = 0; }
const ScreenBox* GetScreenBox(int index) {
  return index >= 0 && index < T().boxCount ? &T().boxes[index] : nullptr;
}
int GetScreenBoxCount() { return T().boxCount; }
ScreenBox* AddScreenBox(const ScreenBox& box) {
  Tables& t = T();
  if (t.boxCount >= kScreenBoxes) return nullptr;
  t.boxes[t.boxCount] = box;
  return &t.boxes[t.boxCount++];
}
ScreenBox* AddScreenBox(int x, int y, int width, int height, uint32_t kind, Entity* entity) {
  return AddScreenBox(ScreenBox{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(width),
                                static_cast<int16_t>(height), kind, entity});
}
void ClearScreenBoxesOf(const Entity* entity) {
  for (int i = 0; i < T().boxCount; ++i)
    if (T().boxes[i].object == entity) T().boxes[i].object = nullptr;
}

void ClearPickAnchors() {
  T().anchorWrite = 0;
  T().anchorCount = 0;
}
int GetPickAnchorCount() { return T().anchorCount; }
bool GetPickAnchor(int index, PickAnchor* out) {
  if (index < 0 || !out || T().anchorCount == 0) return false;
  *out = T().anchors[index >= kPickAnchors ? 0 : index];
  return index < kPickAnchors ? index < T().anchorCount : true;
}
void AddPickAnchor(int x, int y, Entity* entity, int squaredRadius) {
  Tables& t = T();
  PickAnchor& a = t.anchors[t.anchorWrite];
  a.x = static_cast<int16_t>(x);
  a.y = static_cast<int16_t>(y);
  a.squaredRadius = static_cast<uint16_t>(squaredRadius < 0 ? 0 : (squaredRadius > 65535 ? 65535 : squaredRadius));
  a.entity = entity;
  t.anchorWrite = (t.anchorWrite + 1) % kPickAnchors;
  if (t.anchorCount < kPickAnchors) ++t.anchorCount;
}
void ClearPickAnchorsOf(const Entity* entity) {
  for (PickAnchor& a : T().anchors)
    if (a.entity == entity) a.entity = nullptr;
}

int DrawIconQuad(int state, uint32_t colour1, uint32_t colour2, int x, int y, int size, float u, float v, int kind) {
  if (state == 0) return 0;
  if (kind != 13) AddScreenBox(x, y, size, size, static_cast<uint32_t>(kind), nullptr);
  GuiDrawQuadUV(x, y, x + size, y + size, crTBound(0), state == 1 ? colour1 : colour2, u, v, u + 0.25f, v + 0.25f);
  return size + size / 16;
}

namespace {
Matrix4 theOverlayProjection = [] {
  Matrix4 m;
  m.SetIdentity();
  return m;
}();
}  // namespace

void CaptureOverlayProjection() {
  const int previous = crMatrixMode(CR_MATRIX_VIEW);
  const Matrix4 view = *crGetMatrix();
  crMatrixMode(CR_MATRIX_PROJECTION);
  const Matrix4 proj = *crGetMatrix();
  crMatrixMode(previous);
  Matrix4::Multiply(&theOverlayProjection, &proj, &view);
}

bool ProjectToScreen(const Vec3& p, float* sx, float* sy, float* depth) {
  const float* q = theOverlayProjection.m;
  const float cx = p.x * q[0] + p.y * q[4] + p.z * q[8] + q[12];
  const float cy = p.x * q[1] + p.y * q[5] + p.z * q[9] + q[13];
  const float cz = p.x * q[2] + p.y * q[6] + p.z * q[10] + q[14];
  const float cw = p.x * q[3] + p.y * q[7] + p.z * q[11] + q[15];
  if (cw <= 1e-6f) return false;
  int w = 0, h = 0;
  crGetScreenSize(&w, &h);
  *sx = (cx / cw * 0.5f + 0.5f) * float(w);
  *sy = (0.5f - cy / cw * 0.5f) * float(h);
  *depth = cz / cw;
  return true;
}

// STUB: the names, bars and status icons of the entity overlay come with the view's selection and
// orders; until then it only registers the entity's pick anchor and its bar box (first steps).
void DrawEntityOverlay(Entity* e) {
  if (!e || !e->tmpl) return;
  const int type = e->TypeId();
  if (type == kTypeTubeCenter || type == kTypeUnitCreator || type == kTypeUnitRocket) return;
  if (e->props.BeingDestroyed()) return;
  if (e->tmpl->kind != TEMPLATE_BUILDING && e->tmpl->kind != TEMPLATE_UNIT) return;
  if (BriefingPlayer::IsActive()) return;
  int w = 0, h = 0;
  crGetScreenSize(&w, &h);
  const float height = static_cast<float>(e->tmpl->footprint.height > 0 ? e->tmpl->footprint.height : 8);
  const Vec3 base{static_cast<float>(e->props.x), static_cast<float>(e->props.height), static_cast<float>(e->props.y)};
  const Vec3 mid{base.x, base.y + height * 0.5f, base.z}, top{base.x, base.y + height, base.z};
  float mx, my, md, tx, ty, td;
  if (!ProjectToScreen(mid, &mx, &my, &md) || !ProjectToScreen(top, &tx, &ty, &td)) return;
  if (td < 0.0f || td > 1.0f || tx < 0.0f || tx > float(w) || ty < 0.0f || ty > float(h)) return;
  const float dx = tx - mx, dy = ty - my;
  AddPickAnchor(static_cast<int>(mx), static_cast<int>(my), e, static_cast<int>(dx * dx + dy * dy));
  const int ox = static_cast<int>(tx) - 24, oy = static_cast<int>(ty) - 22;
  if (e->tmpl->kind == TEMPLATE_BUILDING) AddScreenBox(ox, oy, 64, 14, 0, e);
  else AddScreenBox(ox, oy, 49, 18, 0, e);
}
