// The layout scenes behind the full-screen screens and the main menu's background frame.
#include "screens/MenuBackground.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "core/RunFrame.h"
#include "gui/GuiDraw.h"
#include "gui/GuiManager.h"
#include "render/ConstAnim.h"
#include "render/ConstMesh.h"
#include "render/Cr2D.h"
#include "render/CrDevice.h"
#include "render/CrFrame.h"
#include "render/CrTransform.h"
#include "render/CrVertexBuffer.h"
#include "render/MeshMaterial.h"
#include "screens/GameView.h"
#include "screens/LayoutResources.h"
#include "screens/MainMenu.h"
#include "screens/MultiplayerMenus.h"
#include "screens/ScreenServices.h"
#include "services/StartupProfile.h"

using namespace d3d7;

namespace {
// Draws the animated 3D scene, the moving light bars and the flat pictures behind the menus, then
// the widgets and the cursor on top. DrawMenuBackground runs a whole frame: it turns the time
// since the last restart into a scene frame with SceneFrame, hands it to DrawLayoutScene, and then
// adds the 2D layers in order. SetupSceneCamera writes theSceneLight and DrawNodeMesh reads it, so
// the camera must be set before a node tree is drawn. The rectangle functions only compute
// positions from the screen size.
Vec3 theSceneLight{0.0f, 1.0f, 0.0f};
// Starts out true, so the first frame sets the scene's start time even if nobody asked for a
// restart.
bool theMenuRestart = true;
float theMenuSceneStart = 0.0f;

// Pixels per second of real time; the negative speed makes the last bar run from right to left.
constexpr float kBarSpeeds[4] = {30.0f, 50.0f, 70.0f, -40.0f};
constexpr float kBarWidths[4] = {30.0f, 50.0f, 40.0f, 70.0f};

uint8_t Channel(uint32_t c, int shift) { return static_cast<uint8_t>((c >> shift) & 0xFF); }

// Lights the vertices on the processor and writes them into the dynamic buffer. It reads the
// current matrix, so the node's own matrix must already be multiplied in.
void DrawNodeMesh(const ConstMesh* mesh) {
  // The light in the node's space: the inverse rotation of the current matrix.
  const Matrix4& m = *crGetMatrix();
  Vec3 l{m.m[0] * theSceneLight.x + m.m[1] * theSceneLight.y + m.m[2] * theSceneLight.z,
         m.m[4] * theSceneLight.x + m.m[5] * theSceneLight.y + m.m[6] * theSceneLight.z,
         m.m[8] * theSceneLight.x + m.m[9] * theSceneLight.y + m.m[10] * theSceneLight.z};
  const float len = std::sqrt(l.x * l.x + l.y * l.y + l.z * l.z);
  // Normalising takes out any uniform scale in the matrix. A zero vector stays zero, which leaves
  // the mesh with its ambient colour alone.
  if (len > 0.0f) l = Vec3{l.x / len, l.y / len, l.z / len};
  const MeshMaterial& mat = mesh->material();
  crTBind(mat.base_texture, 0);
  const int nv = mesh->vertex_count(), nt = mesh->triangle_count();
  // A mesh without vertices or triangles, or with more than 3000 vertices, is left out; its child
  // nodes are still drawn by the caller.
  if (nv <= 0 || nt <= 0 || nv > 3000) return;
  crBeginIndexedPrimitive(nv, prim::TriangleList);
  if (!crVertexPtr || !crIndexPtr) return;
  StdVertex* out = reinterpret_cast<StdVertex*>(crVertexPtr);
  for (int i = 0; i < nv; ++i) {
    const MeshVertex& v = mesh->vertex(i);
    const float d = v.nx * l.x + v.ny * l.y + v.nz * l.z;
    out[i] = StdVertex{v.x, v.y, v.z, SceneVertexColour(mat.ambient, mat.diffuse, d), 0xFF000000u, v.u, v.v};
  }
  // Both pointers must end up just past the data written before crEndPrimitive. The index pointer
  // moves by itself in the loop below, while the vertices were written through a separate pointer.
  crVertexPtr += sizeof(StdVertex) * static_cast<size_t>(nv);
  for (int t = 0; t < nt; ++t)
    for (int c = 0; c < 3; ++c) *crIndexPtr++ = static_cast<uint16_t>(mesh->tri_index(t, c));
  crEndPrimitive(false);
}

}  // namespace

uint32_t SceneVertexColour(uint32_t ambient, uint32_t diffuse, float d) {
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    // With ambient 64, diffuse 128 and d 0.5 the channel becomes 64 + 64 = 128. The limit at 255
    // also keeps a bright channel from spilling into the next one when it is shifted into place.
    float c = static_cast<float>(Channel(ambient, shift));
    if (d > 0.0f) c += d * static_cast<float>(Channel(diffuse, shift));
    out |= static_cast<uint32_t>(c > 255.0f ? 255.0f : c) << shift;
  }
  return out;
}

int SceneFrame(float seconds, int frameCount, int intro) {
  // The small addition keeps a time that lies on a frame boundary from falling one frame short
  // through float rounding.
  int f = static_cast<int>(std::floor(25.0f * seconds + 1e-4f));
  if (f < 0) f = 0;
  // With 150 frames and an intro of 50, 8 seconds give f = 200, which becomes 50 + 150 % 100 =
  // 100. The test on frameCount keeps the divisor above zero.
  if (f > intro && frameCount > intro) f = intro + (f - intro) % (frameCount - intro);
  return f;
}

// Each node's matrix is multiplied onto its parent's, so children move with it. The early returns
// come before the push, which keeps the matrix stack balanced; a node without a matrix takes its
// whole subtree with it.
void DrawSceneNodeTree(const ConstAnim* scene, int node, int frame) {
  if (!scene || node < 0 || node >= scene->node_count()) return;
  const Matrix4* m = scene->node_matrix(node, frame);
  if (!m) return;
  crPushMatrix();
  crMultMatrix(m);
  if (const ConstMesh* mesh = scene->node_mesh(node)) DrawNodeMesh(mesh);
  for (int c = 0; c < scene->child_count(node); ++c) DrawSceneNodeTree(scene, scene->child(node, c), frame);
  crPopMatrix();
}

void SetupSceneCamera(const ConstAnim* scene, int frame) {
  crMatrixMode(CR_MATRIX_VIEW);
  crLoadIdentity();
  if (scene) {
    const int cam = scene->find_node("camera"), target = scene->find_node("camera_target"),
              light = scene->find_node("light");
    const Quat id{0, 0, 0, 1};
    Vec3 eye{0, 0, 0}, at{0, 0, 1}, lp{0, 1, 0};
    // A node missing from the scene leaves its default: the eye at the origin, looking along
    // positive z, with the light from straight above.
    if (cam >= 0) scene->node_position(&eye, &id, cam, frame, nullptr);
    if (target >= 0) scene->node_position(&at, &id, target, frame, nullptr);
    if (light >= 0) scene->node_position(&lp, &id, light, frame, nullptr);
    const float len = std::sqrt(lp.x * lp.x + lp.y * lp.y + lp.z * lp.z);
    if (len > 0.0f) theSceneLight = Vec3{lp.x / len, lp.y / len, lp.z / len};
    const Vec3 up{0, 1, 0};
    crLookAt(&eye, &at, &up);
  }
  crMatrixMode(CR_MATRIX_PROJECTION);
  crLoadIdentity();
  int vx, vy, vw, vh;
  crGetViewport(&vx, &vy, &vw, &vh);
  // 0.444444 of pi is 80 degrees. The ratio is height over width, so 1024 x 768 gives 0.75, the
  // same value used when the viewport has no width.
  crPerspective(0.444444f * 3.14159265f, vw > 0 ? static_cast<float>(vh) / static_cast<float>(vw) : 0.75f, 0.1f, 50.0f);
  crMatrixMode(CR_MATRIX_WORLD);
  crLoadIdentity();
  // Comes last, once the view, projection and world matrices are all set, and leaves the world
  // matrix as the current one.
  crUpdateCamera();
}

void DrawLayoutScene(const ConstAnim* scene, int frame) {
  SetupSceneCamera(scene, frame);
  if (!scene) return;
  crMatrixMode(CR_MATRIX_WORLD);
  crLoadIdentity();
  crApplyAxisSwap();
  // With culling off, triangles show whichever way they wind, and the depth test sorts out which
  // is in front.
  crSetRenderState(rs::CullMode, cull::None);
  crSetRenderState(rs::ZEnable, zbuf::True);
  crSetRenderState(rs::ZWriteEnable, 1);
  DrawSceneNodeTree(scene, scene->root_node(), frame);
  crLoadIdentity();
}

float LightBarLeft(float realTime, int bar, int screenW) {
  const float w = static_cast<float>(screenW);
  const float p = std::fmod(realTime * kBarSpeeds[bar], 2.0f * w);
  // fmod keeps the sign of its first argument, so a bar with negative speed needs a whole span
  // added. On a 1024 screen bar 0 at 30 s has p = 900 and stands at 388; bar 3 at 10 s has p =
  // -400 and stands at 1136. Both cases run from -512 to 1536, so the jump at the wrap happens off
  // the screen.
  return p >= 0.0f ? p - w / 2.0f : p + 1.5f * w;
}

void DrawMenuLightBars() {
  int w = 0, h = 0;
  crGetScreenSize(&w, &h);
  crSetRenderMode(1);
  crSetRenderState(rs::CullMode, cull::None);
  crSetRenderState(rs::ZEnable, 0);
  crSetRenderState(rs::ZWriteEnable, 0);
  crBegin2D();
  const float savedDepth = cr2DDepth;
  cr2DDepth = 0.5f;
  crSetRenderState(rs::AlphaBlendEnable, 1);
  // These factors add source times destination twice, so the result is 2 x source x destination.
  // The green of 0xA0 makes the scene's green about 1.25 times as strong, while the zero red and
  // blue remove those channels under the bar.
  crSetBlend(blend::DestColor, blend::SrcColor);
  crTBind(-1, 0);
  crBeginIndexedPrimitive(16, prim::TriangleList);
  if (crVertexPtr && crIndexPtr) {
    StdVertex* v = reinterpret_cast<StdVertex*>(crVertexPtr);
    const float now = theFrameClock().realTime;
    for (int i = 0; i < 4; ++i) {
      // Direct3D 7 puts pixel centres at whole coordinates, so the half-pixel shift lines the
      // edges up with the pixels.
      const float l = LightBarLeft(now, i, w) - 0.5f, r = l + kBarWidths[i], t = -0.5f,
                  b = static_cast<float>(h) - 0.5f;
      v[4 * i + 0] = StdVertex{l, t, 0.5f, 0xFF00A000u, 0, 0, 0};
      v[4 * i + 1] = StdVertex{r, t, 0.5f, 0xFF00A000u, 0, 1, 0};
      v[4 * i + 2] = StdVertex{r, b, 0.5f, 0xFF00A000u, 0, 1, 1};
      v[4 * i + 3] = StdVertex{l, b, 0.5f, 0xFF00A000u, 0, 0, 1};
      const uint16_t base = static_cast<uint16_t>(4 * i);
      const uint16_t idx[6] = {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2),
                               uint16_t(base + 3)};
      for (uint16_t x : idx) *crIndexPtr++ = x;
    }
    crVertexPtr += sizeof(StdVertex) * 16;
    crEndPrimitive(false);
  }
  // The depth is shared by the 2D drawing code, so the value found on entry is put back for
  // whoever draws next.
  cr2DDepth = savedDepth;
  crEnd2D();
}

// The logo starts at the middle of the screen and is four times as wide as high. At 1024 x 768 it
// runs from 512, 230 to 870, 319.
MenuRect MenuLogoRect(int w, int h) {
  const int lw = static_cast<int>(0.35f * static_cast<float>(w));
  const int l = static_cast<int>(0.5f * static_cast<float>(w)), t = static_cast<int>(0.3f * static_cast<float>(h));
  return MenuRect{l, t, l + lw, t + lw / 4};
}

MenuRect MenuLegalRect(int w, int h, int texW, int texH) {
  (void)w;
  const int t = static_cast<int>(0.92f * static_cast<float>(h));
  const int height = static_cast<int>(0.08f * static_cast<float>(h));
  // The width follows the texture's proportions: at 768 lines the strip is 61 high, so a 512 x 64
  // texture becomes 488 wide. A texture without height gives width 0 instead of a division by
  // zero.
  const int width = texH > 0 ? height * texW / texH : 0;
  return MenuRect{0, t, width, t + height};
}

// Scales the edges, not the size, so boxes that share an edge in the tables still meet after
// rounding. At 800 x 600 a left edge of 403 becomes 314.
MenuRect ScalePageBox(const MenuRect& r, int w, int h) {
  const float sx = static_cast<float>(w) / 1024.0f, sy = static_cast<float>(h) / 768.0f;
  return MenuRect{static_cast<int>(static_cast<float>(r.left) * sx), static_cast<int>(static_cast<float>(r.top) * sy),
                  static_cast<int>(static_cast<float>(r.right) * sx),
                  static_cast<int>(static_cast<float>(r.bottom) * sy)};
}

void RestartMenuBackground() { theMenuRestart = true; }

void DrawServerBrowserBoxes(int w, int h) {
  crTBind(-1, 0);
  for (int i = 0; i < 6; ++i) {
    const MenuRect r = ScalePageBox(kServerBrowserBoxes[i], w, h);
    const auto left = float(r.left), right = float(r.right), top = float(r.top), bottom = float(r.bottom);
    // Entry 0 is the page's frame and is drawn first, in half-transparent black, so it must stay
    // first in the table. The drawing calls take left, right, top, bottom, not the order of
    // MenuRect.
    crFillRect(left, right, top, bottom, i == 0 ? 0x80000000u : 0x88008800u);
    crDrawRectOutline(left, right, top, bottom, i == 0 ? 0xFF00FF00u : 0xFF00BB00u, -1.0f);
  }
}

void DrawMenuBackground() {
  FrameClock& clk = theFrameClock();
  // The restart is only noted by RestartMenuBackground and carried out here, so the intro begins
  // at the time of the first frame drawn after it.
  if (theMenuRestart) {
    theMenuRestart = false;
    theMenuSceneStart = clk.realTime;
  }
  crSetClearColor(0);
  if (crBeginFrame() < 0) {
    // When no frame can be begun, the short sleep keeps the calling loop from taking the whole
    // processor.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return;
  }
  int w = 0, h = 0;
  crGetScreenSize(&w, &h);
  crSetRenderMode(0);
  crSetRenderState(rs::ZEnable, 0);
  crSetRenderState(rs::ZWriteEnable, 0);
  crSetTextureStageState(0, tss::AddressU, address::Wrap);
  crSetTextureStageState(0, tss::AddressV, address::Wrap);
  crSetTextureStageState(0, tss::MinFilter, texfilter::Point);
  crSetTextureStageState(0, tss::MagFilter, texfilter::Point);
  crSetTextureStageState(0, tss::MipFilter, mipfilter::Point);
  const LayoutResources& l = theLayouts();
  // The first 50 frames, two seconds, play once and the rest loop. Without a scene the frame is 0,
  // and DrawLayoutScene still sets up the camera.
  const int frame = l.menuScene ? SceneFrame(clk.realTime - theMenuSceneStart, l.menuScene->frame_count(), 50) : 0;
  DrawLayoutScene(l.menuScene, frame);
  DrawMenuLightBars();
  GuiManager& gui = theGuiManager();
  gui.UpdateWorldCursor();
  crBegin2D();
  // The scene was drawn with depth testing on and point filtering, so the states are set again for
  // the flat pictures, which are scaled and need linear filtering.
  crSetRenderMode(1);
  crSetRenderState(rs::CullMode, cull::None);
  crSetRenderState(rs::ZEnable, 0);
  crSetRenderState(rs::ZWriteEnable, 0);
  crSetTextureStageState(0, tss::MinFilter, texfilter::Linear);
  crSetTextureStageState(0, tss::MagFilter, texfilter::Linear);
  crSetTextureStageState(0, tss::MipFilter, mipfilter::Linear);
  // A negative texture number means there is no picture to draw, and the logo is left out.
  if (l.logoTexture >= 0) {
    const MenuRect r = MenuLogoRect(w, h);
    GuiDrawQuad(r.left, r.top, r.right, r.bottom, l.logoTexture, 0xFFFFFFFFu);
  }
  if (l.legalTexture >= 0) {
    const MenuRect r = MenuLegalRect(w, h, GuiTextureWidth(l.legalTexture), GuiTextureHeight(l.legalTexture));
    GuiDrawQuad(r.left, r.top, r.right, r.bottom, l.legalTexture, 0xFFFFFFFFu);
  }
  // The boxes are drawn before the widgets, so that the text and buttons placed inside them appear
  // on top.
  DrawGameRoomBoxes();
  if (theMultiplayerMenus().netBackground) DrawServerBrowserBoxes(w, h);
  crEnd2D();
  gui.Draw();
  // The cursor is drawn after the widgets so that nothing covers it.
  gui.DrawCursor(clk.realDelta);
  crEndFrame(true);
  StartupProfileEnd();
}
