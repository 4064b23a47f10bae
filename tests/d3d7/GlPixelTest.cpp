// Pixels drawn by the OpenGL device, headless on Mesa (llvmpipe in CI): the Direct3D behaviours
// the render layer relies on. Each case writes its picture to build/test-output/d3d7/.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

#include "d3d7/GlTestDevice.h"

using namespace d3d7;
using d3d7test::GlTestDevice;

namespace {

// Mid grey, 128 in each colour channel. It is both the colour of untouched pixels and the
// destination in the blend cases.
constexpr uint32_t kBackground = 0xFF808080u;

// A pixel to check, with x counted from the left and y from the top.
struct Expect {
  uint32_t x, y;
  uint32_t argb;  // alpha ignored (the back buffer has none)
};

// One row of the table. RunCases calls draw between BeginScene and EndScene, then compares the
// pixels in expect; name labels failures and names the saved picture.
struct PixelCase {
  const char* name;
  std::function<void(GlTestDevice&)> draw;
  std::vector<Expect> expect;
};

// Works out the colour a blend should give, one channel at a time. f gets the source channel, the
// destination channel, the source alpha and the destination alpha, and may go past 255, as the
// clamp models saturation: for one/one, red is 200 + 128 = 328 and becomes 255.
uint32_t Blend(uint32_t s, uint32_t d, const std::function<int(int, int, int, int)>& f) {
  uint32_t out = 0xFF000000u;
  int sa = int(s >> 24), da = int(d >> 24);
  (void)da;
  for (int shift : {16, 8, 0}) {
    // The destination alpha is passed as 255 because the back buffer stores none.
    int v = f(int((s >> shift) & 0xFF), int((d >> shift) & 0xFF), sa, 255);
    out |= uint32_t(std::clamp(v, 0, 255)) << shift;
  }
  return out;
}

constexpr uint32_t kSource = 0x80C86432u;  // alpha 128, (200, 100, 50)

// Covers the whole target with kSource and expects the result of f in the middle. For source alpha
// and its inverse, red is (200 * 128 + 128 * 127) / 255 = 164 after truncation, with green 113 and
// blue 88. The draw lambda captures by value because it runs long after this function has
// returned.
PixelCase BlendCase(const char* name, uint32_t src, uint32_t dst,
                    std::function<int(int, int, int, int)> f) {
  return {name,
          [=](GlTestDevice& g) {
            g.device->SetRenderState(rs::AlphaBlendEnable, 1);
            g.device->SetRenderState(rs::SrcBlend, src);
            g.device->SetRenderState(rs::DestBlend, dst);
            g.ClipQuad(-1, -1, 1, 1, 0.5f, kSource);
          },
          {{32, 32, Blend(kSource, kBackground, f)}}};
}

// A triangle that runs clockwise on the screen (y down): top-left, top-right, bottom-left.
void ClockwiseTriangle(GlTestDevice& g, uint32_t cullMode, bool reversed) {
  g.device->SetRenderState(rs::CullMode, cullMode);
  d3d7test::StdVertex v[3] = {{-0.75f, 0.75f, 0.5f, 0xFFFF0000u, 0xFF000000u, 0, 0},
                              {0.75f, 0.75f, 0.5f, 0xFFFF0000u, 0xFF000000u, 0, 0},
                              {-0.75f, -0.75f, 0.5f, 0xFFFF0000u, 0xFF000000u, 0, 0}};
  // Swapping two vertices turns the winding round but covers the same pixels, so (16, 16) lies
  // inside the triangle either way and only culling decides its colour.
  if (reversed) std::swap(v[1], v[2]);
  // A fatal gtest assertion returns from this helper only; the calling case carries on.
  ASSERT_EQ(g.device->DrawPrimitive(prim::TriangleList, fvf::StdVertex, v, 3, 0), kOk);
}

// A clip-space quad as a list of two triangles, with indices or without.
void ListQuad(GlTestDevice& g, float x0, float y0, float x1, float y1, uint32_t diffuse, bool indexed) {
  // Corners run top-left, top-right, bottom-right, bottom-left, with y1 as the upper edge and
  // texture row 0 at the top. The specular colour is black with alpha 255, which adds no light
  // and, as the fog case shows, means no fog.
  const d3d7test::StdVertex c[4] = {{x0, y1, 0.5f, diffuse, 0xFF000000u, 0, 0},
                                    {x1, y1, 0.5f, diffuse, 0xFF000000u, 1, 0},
                                    {x1, y0, 0.5f, diffuse, 0xFF000000u, 1, 1},
                                    {x0, y0, 0.5f, diffuse, 0xFF000000u, 0, 1}};
  if (indexed) {
    // Both triangles share the diagonal 0-2 and run clockwise on the screen. The branch without
    // indices repeats the corners in the same order, so both forms cover the same pixels.
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_EQ(g.device->DrawIndexedPrimitive(prim::TriangleList, fvf::StdVertex, c, 4, idx, 6, 0), kOk);
  } else {
    const d3d7test::StdVertex v[6] = {c[0], c[1], c[2], c[0], c[2], c[3]};
    ASSERT_EQ(g.device->DrawPrimitive(prim::TriangleList, fvf::StdVertex, v, 6, 0), kOk);
  }
}

// A clip-space quad, clockwise on screen, as a strip (top-left, top-right, bottom-left,
// bottom-right) or a fan (top-left, top-right, bottom-right, bottom-left).
void StripOrFan(GlTestDevice& g, float x0, float x1, uint32_t diffuse, uint32_t type, bool indexed) {
  // A strip makes its second triangle from vertices 1, 2, 3, a fan from 0, 2, 3. The two lower
  // corners therefore have to change places between the types, or the quad would fold over itself.
  const bool strip = type == prim::TriangleStrip;
  const d3d7test::StdVertex v[4] = {{x0, 1, 0.5f, diffuse, 0xFF000000u, 0, 0},
                                    {x1, 1, 0.5f, diffuse, 0xFF000000u, 0, 0},
                                    {strip ? x0 : x1, -1, 0.5f, diffuse, 0xFF000000u, 0, 0},
                                    {strip ? x1 : x0, -1, 0.5f, diffuse, 0xFF000000u, 0, 0}};
  // The indices keep the vertex order, so the indexed draw must give the same picture as the plain
  // one.
  const uint16_t idx[4] = {0, 1, 2, 3};
  ASSERT_EQ(indexed ? g.device->DrawIndexedPrimitive(type, fvf::StdVertex, v, 4, idx, 4, 0)
                    : g.device->DrawPrimitive(type, fvf::StdVertex, v, 4, 0),
            kOk);
}

// Direct3D multiplies row vectors from the left, so the offsets belong in the fourth row. Nothing
// else is set, so the result is a pure translation only if a new Matrix is the identity.
Matrix Translation(float x, float y, float z) {
  Matrix m;
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

// The table for both runs. Expected positions assume a 64 by 64 target, where column = (x + 1) *
// 32 and row = (1 - y) * 32, so clip x = 0 is column 32 and samples at 16 and 48 fall in the two
// halves. Cases change render states without restoring them and rely on the Reset that RunCases
// does before each one.
std::vector<PixelCase> Cases() {
  const uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u, blue = 0xFF0000FFu;
  std::vector<PixelCase> cases = {
      {"fog_from_specular_alpha",
       [=](GlTestDevice& g) {
         g.device->SetRenderState(rs::FogEnable, 1);
         g.device->SetRenderState(rs::FogColor, 0x000000FFu);
         g.ClipQuad(-1, -1, 0, 1, 0.5f, red, 0xFF000000u);   // alpha 255: no fog
         g.ClipQuad(0, -1, 1, 1, 0.5f, red, 0x00000000u);    // alpha 0: all fog
       },
       {{16, 32, red}, {48, 32, blue}}},
      {"fog_half",
       [=](GlTestDevice& g) {
         g.device->SetRenderState(rs::FogEnable, 1);
         g.device->SetRenderState(rs::FogColor, 0x000000FFu);
         // Specular alpha 128 keeps 128/255 of the red and lets in 127/255 of the blue fog, which
         // gives 0x80 and 0x7F.
         g.ClipQuad(-1, -1, 1, 1, 0.5f, red, 0x80000000u);
       },
       {{32, 32, 0xFF80007Fu}}},
      {"alpha_test_greater",
       [=](GlTestDevice& g) {
         g.device->SetRenderState(rs::AlphaTestEnable, 1);
         g.device->SetRenderState(rs::AlphaFunc, cmp::Greater);
         g.device->SetRenderState(rs::AlphaRef, 128);
         g.ClipQuad(-1, -1, 0, 1, 0.5f, 0x80FF0000u);  // 128 is not greater than 128
         // 0x81 is 129, the lowest alpha that passes.
         g.ClipQuad(0, -1, 1, 1, 0.5f, 0x81FF0000u);
       },
       {{16, 32, kBackground}, {48, 32, red}}},
      BlendCase("blend_srcalpha_invsrcalpha", blend::SrcAlpha, blend::InvSrcAlpha,
                [](int s, int d, int a, int) { return (s * a + d * (255 - a)) / 255; }),
      BlendCase("blend_one_one", blend::One, blend::One, [](int s, int d, int, int) { return s + d; }),
      BlendCase("blend_zero_srccolor", blend::Zero, blend::SrcColor,
                [](int s, int d, int, int) { return d * s / 255; }),
      BlendCase("blend_destcolor_srccolor", blend::DestColor, blend::SrcColor,
                [](int s, int d, int, int) { return 2 * s * d / 255; }),
      BlendCase("blend_one_zero", blend::One, blend::Zero, [](int s, int, int, int) { return s; }),
      BlendCase("blend_srcalpha_one", blend::SrcAlpha, blend::One,
                [](int s, int d, int a, int) { return s * a / 255 + d; }),
      {"cull_cw_removes_clockwise", [](GlTestDevice& g) { ClockwiseTriangle(g, cull::CW, false); },
       {{16, 16, kBackground}}},
      {"cull_ccw_keeps_clockwise", [=](GlTestDevice& g) { ClockwiseTriangle(g, cull::CCW, false); },
       {{16, 16, red}}},
      {"cull_ccw_removes_counterclockwise",
       [](GlTestDevice& g) { ClockwiseTriangle(g, cull::CCW, true); }, {{16, 16, kBackground}}},
      {"cull_cw_keeps_counterclockwise",
       [=](GlTestDevice& g) { ClockwiseTriangle(g, cull::CW, true); }, {{16, 16, red}}},
      {"cull_none_keeps_both", [=](GlTestDevice& g) { ClockwiseTriangle(g, cull::None, true); },
       {{16, 16, red}}},
      {"clip_plane_in_world_space",
       [=](GlTestDevice& g) {
         // object x -1.5..0.5, world = object + 0.5, screen = world - 0.25; keep world x >= 0,
         // which is screen x >= -0.25, column 24 on.
         g.device->SetTransform(ts::World, Translation(0.5f, 0, 0));
         g.device->SetTransform(ts::View, Translation(-0.25f, 0, 0));
         // A point is kept where 1 * x + 0 * y + 0 * z + 0 >= 0, with x taken after the world
         // transform but before the view transform.
         const float plane[4] = {1, 0, 0, 0};
         g.device->SetClipPlane(0, plane);
         // This state is a bit mask; bit 0 turns on plane 0.
         g.device->SetRenderState(rs::ClipPlaneEnable, 1);
         // The right edge, object x 0.5, becomes world 1.0 and screen 0.75, which is column 56, so
         // column 60 stays background.
         g.ClipQuad(-1.5f, -1, 0.5f, 1, 0.5f, green);
       },
       {{22, 32, kBackground}, {26, 32, green}, {50, 32, green}, {60, 32, kBackground}}},
      // Draws in a row may reach GL as one: each keeps its place in the order and the world
      // matrix it was drawn with, with or without indices.
      {"draws_in_a_row_keep_order_and_world",
       [=](GlTestDevice& g) {
         ListQuad(g, -1, 0, 0, 1, red, false);
         // Overlaps the first quad in columns 16 to 31. At equal depth the later draw has to win,
         // so a changed order would show red at column 24.
         ListQuad(g, -0.5f, 0, 0.5f, 1, green, true);  // over the red, same depth
         ListQuad(g, 0.5f, 0, 1, 1, red, false);
         // Moves the next quad from rows 0..31 down to rows 32..63. Drawn with the earlier matrix,
         // it would cover the red at (56, 16) instead.
         g.device->SetTransform(ts::World, Translation(0, -1, 0));
         ListQuad(g, 0.5f, 0, 1, 1, blue, true);
         g.device->SetTransform(ts::World, Translation(0, 0, 0));
         ListQuad(g, -1, -1, -0.5f, 0, blue, false);
       },
       {{8, 16, red}, {24, 16, green}, {40, 16, green}, {56, 16, red}, {56, 48, blue},
        {8, 48, blue}, {40, 48, kBackground}}},
      // Strips and fans among lists: every triangle keeps its winding, so that culling the
      // counter-clockwise ones removes none of these.
      {"strips_and_fans_among_lists_keep_winding",
       [=](GlTestDevice& g) {
         g.device->SetRenderState(rs::CullMode, cull::CCW);
         // Each shape fills a band 16 columns wide. Of the two samples in a band, one lies in each
         // triangle, so a single triangle with the wrong winding would be culled and show up as
         // background.
         StripOrFan(g, -1, -0.5f, red, prim::TriangleStrip, false);
         StripOrFan(g, -0.5f, 0, green, prim::TriangleFan, false);
         ListQuad(g, 0, -1, 0.5f, 1, blue, true);
         StripOrFan(g, 0.5f, 1, green, prim::TriangleStrip, true);
       },
       {{3, 8, red}, {12, 56, red}, {19, 8, green}, {28, 56, green}, {35, 8, blue}, {44, 56, blue},
        {51, 8, green}, {60, 56, green}}},
      // A texture filled again between two draws: the first keeps what it showed.
      {"texture_changed_between_draws",
       [=](GlTestDevice& g) {
         const PixelFormat argb = standard::TextureFormats()[0];
         Surface* tex = g.MakeTexture(argb, 2, 2, 1, std::vector<uint32_t>(4, red));
         ASSERT_NE(tex, nullptr);
         g.device->SetTexture(0, tex);
         // The stage passes the texture colour alone, so the white diffuse colour of the quads
         // plays no part.
         g.device->SetTextureStageState(0, tss::ColorOp, top::SelectArg1);
         g.device->SetTextureStageState(0, tss::ColorArg1, ta::Texture);
         ListQuad(g, -1, -1, 0, 1, 0xFFFFFFFFu, true);
         // If the first draw were still waiting when the texels change, the left half would come
         // out blue as well.
         ASSERT_TRUE(g.FillLevel(tex, std::vector<uint32_t>(4, blue)));
         ListQuad(g, 0, -1, 1, 1, 0xFFFFFFFFu, true);
         // Unbinds the texture first, so the stage no longer refers to it when the reference is
         // released.
         g.device->SetTexture(0, nullptr);
         tex->Release();
       },
       {{16, 32, red}, {48, 32, blue}}},
      {"depth_zero_to_one",
       [=](GlTestDevice& g) {
         // Direct3D's depth range starts at 0, while OpenGL's default clip volume reaches down to
         // -1, where this quad would be visible.
         g.ClipQuad(-1, 0, -0.5f, 1, -0.01f, red);   // in front of the near plane: clipped
         g.ClipQuad(-0.5f, 0, 0, 1, 0.0f, red);      // on the near plane: drawn
         g.ClipQuad(0, 0, 0.5f, 1, 0.999f, red);     // just before the far plane: drawn
         g.ClipQuad(0.5f, 0, 1, 1, 1.01f, red);      // behind the far plane: clipped
         g.ClipQuad(-1, -1, 1, 0, 0.25f, green);     // depth test: nearer wins
         // Drawn last but farther away, 0.75 against 0.25, so the green must remain.
         g.ClipQuad(-1, -1, 1, 0, 0.75f, blue);
       },
       {{8, 16, kBackground}, {24, 16, red}, {40, 16, red}, {56, 16, kBackground}, {32, 48, green}}},
      {"half_pixel_one_pixel_quad",
       [=](GlTestDevice& g) { g.ScreenQuad(10, 20, 11, 21, 0.5f, red); },
       {{10, 20, red}, {9, 20, kBackground}, {11, 20, kBackground}, {10, 19, kBackground},
        {10, 21, kBackground}}},
      {"half_pixel_through_projection",
       [=](GlTestDevice& g) {
         // pixel x covers clip x in [x/32 - 1, (x+1)/32 - 1): columns 40..41 and rows 8..9
         g.ClipQuad(40.0f / 32 - 1, 1 - 10.0f / 32, 42.0f / 32 - 1, 1 - 8.0f / 32, 0.5f, red);
       },
       {{40, 8, red}, {41, 9, red}, {39, 8, kBackground}, {42, 8, kBackground},
        {40, 7, kBackground}, {40, 10, kBackground}}},
      {"line_list_and_strip",
       [=](GlTestDevice& g) {
         const d3d7test::ScreenVertex list[2] = {{2, 5, 0.5f, 1, red, 0xFF000000u, 0, 0},
                                                 {20, 5, 0.5f, 1, red, 0xFF000000u, 0, 0}};
         ASSERT_EQ(g.device->DrawPrimitive(prim::LineList, fvf::ScreenVertex, list, 2, 0), kOk);
         // Three vertices give two joined lines, along row 40 and down column 50. The pixel (40,
         // 50) lies on the straight line from the last vertex back to the first, so it shows that
         // the strip is not closed.
         const d3d7test::ScreenVertex strip[3] = {{30, 40, 0.5f, 1, blue, 0xFF000000u, 0, 0},
                                                  {50, 40, 0.5f, 1, blue, 0xFF000000u, 0, 0},
                                                  {50, 60, 0.5f, 1, blue, 0xFF000000u, 0, 0}};
         ASSERT_EQ(g.device->DrawPrimitive(prim::LineStrip, fvf::ScreenVertex, strip, 3, 0), kOk);
       },
       {{10, 5, red}, {10, 4, kBackground}, {10, 6, kBackground}, {40, 40, blue}, {50, 50, blue},
        {40, 50, kBackground}}},
      {"screen_rows_top_down",
       [=](GlTestDevice& g) { g.ScreenQuad(0, 0, 64, 8, 0.5f, blue); },
       {{0, 0, blue}, {63, 7, blue}, {0, 8, kBackground}, {0, 63, kBackground}}},
      {"untextured_stage_samples_white",
       [=](GlTestDevice& g) {
         g.device->SetTextureStageState(0, tss::ColorOp, top::Modulate);
         g.device->SetTextureStageState(0, tss::ColorArg1, ta::Texture);
         g.device->SetTextureStageState(0, tss::ColorArg2, ta::Diffuse);
         // With no texture bound the stage reads white, and white times the diffuse colour leaves
         // the diffuse colour as it is.
         g.device->SetTexture(0, nullptr);
         g.ClipQuad(-1, -1, 1, 1, 0.5f, 0xFF336699u);
       },
       {{32, 32, 0xFF336699u}}},
      {"untextured_stage_selecting_texture_gives_white",
       [=](GlTestDevice& g) {
         g.device->SetTextureStageState(0, tss::ColorOp, top::SelectArg1);
         g.device->SetTextureStageState(0, tss::ColorArg1, ta::Texture);
         g.device->SetTextureStageState(1, tss::ColorOp, top::Modulate);
         // The complement of white is black, and black times the current colour stays black, so
         // the left half proves that stage 1 really read white.
         g.device->SetTextureStageState(1, tss::ColorArg1, ta::Texture | ta::Complement);
         g.device->SetTextureStageState(1, tss::ColorArg2, ta::Current);
         g.ClipQuad(-1, -1, 0, 1, 0.5f, red);
         // With stage 1 off, the right half shows the output of stage 0 directly: white, not the
         // red diffuse colour.
         g.device->SetTextureStageState(1, tss::ColorOp, top::Disable);
         g.ClipQuad(0, -1, 1, 1, 0.5f, red);
       },
       {{16, 32, 0xFF000000u}, {48, 32, 0xFFFFFFFFu}}},
      {"disable_ends_the_stages",
       [=](GlTestDevice& g) {
         g.device->SetRenderState(rs::TextureFactor, 0xFF00FF00u);
         g.device->SetTextureStageState(1, tss::ColorOp, top::Disable);
         // Stage 2 would turn the quad green if it ran, but a disabled stage 1 ends the chain
         // before it.
         g.device->SetTextureStageState(2, tss::ColorOp, top::SelectArg1);
         g.device->SetTextureStageState(2, tss::ColorArg1, ta::TFactor);
         g.ClipQuad(-1, -1, 1, 1, 0.5f, red);
       },
       {{32, 32, red}}},
      {"second_stage_adds_factor",
       [=](GlTestDevice& g) {
         g.device->SetRenderState(rs::TextureFactor, 0xFF0000FFu);
         g.device->SetTextureStageState(1, tss::ColorOp, top::Add);
         // Current is the output of stage 0, here the red diffuse colour; adding the blue factor
         // gives magenta.
         g.device->SetTextureStageState(1, tss::ColorArg1, ta::Current);
         g.device->SetTextureStageState(1, tss::ColorArg2, ta::TFactor);
         g.ClipQuad(-1, -1, 1, 1, 0.5f, red);
       },
       {{32, 32, 0xFFFF00FFu}}},
      {"specular_added_when_enabled",
       [=](GlTestDevice& g) {
         g.device->SetRenderState(rs::SpecularEnable, 1);
         g.ClipQuad(-1, -1, 1, 1, 0.5f, red, 0xFF0000FFu);
       },
       {{32, 32, 0xFFFF00FFu}}},
      {"viewport_and_clear_rect",
       [=](GlTestDevice& g) {
         Viewport vp;
         vp.x = 32;
         vp.y = 0;
         vp.width = 32;
         vp.height = 32;
         g.device->SetViewport(vp);
         // With no rectangles given, Clear fills the viewport and not the whole target: columns
         // 32..63 and rows 0..31.
         g.device->Clear(0, nullptr, clear::Target, 0xFF0000FFu, 1.0f, 0);
         // Clip coordinates are relative to the viewport, so x from -1 to 0 means columns 32..47.
         // Column 56 keeps the blue of the clear.
         g.ClipQuad(-1, -1, 0, 1, 0.5f, red);  // left half of the viewport
       },
       {{40, 16, red}, {56, 16, blue}, {16, 16, kBackground}, {40, 48, kBackground}}},
  };
  return cases;
}

// Compares red, green and blue separately and skips alpha. A difference equal to the tolerance
// still passes.
bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {16, 8, 0})
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

// Runs the whole table on one device. The clip control switch is set before the device is created,
// so the device is set up under it, and it is turned off again at the end for later tests.
void RunCases(bool clipControl) {
  GlForceNoClipControl(!clipControl);
  GlTestDevice g;
  ASSERT_TRUE(g.ok()) << "no headless OpenGL device";
  for (const PixelCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Brings the device back to a known state and a grey target, since the case before may have
    // left fog, culling or transforms behind.
    g.Reset(kBackground);
    ASSERT_EQ(g.device->BeginScene(), kOk);
    c.draw(g);
    ASSERT_EQ(g.device->EndScene(), kOk);
    std::vector<uint32_t> px = g.ReadBack();
    // The suffix keeps the pictures of the second run from overwriting those of the first.
    g.Save(std::string(c.name) + (clipControl ? "" : "_noclipcontrol"), px);
    for (const Expect& e : c.expect) {
      uint32_t got = g.Pixel(px, e.x, e.y);
      char text[64];
      std::snprintf(text, sizeof text, "(%u, %u): got %08X want %08X", e.x, e.y, got, e.argb);
      // The tolerance of 3 leaves room for rounding, for instance where Blend truncates and the
      // GPU rounds. EXPECT goes on after a failure, so one run reports every wrong pixel of a
      // case.
      EXPECT_TRUE(Near(got, e.argb, 3)) << text;
    }
  }
  GlForceNoClipControl(false);
}

}  // namespace

TEST(GlDevice, RunsOnRealOpenGl) {
  GlInfo info;
  ASSERT_TRUE(QueryGlInfo(GlMode::Headless, &info)) << "no headless OpenGL (EGL surfaceless)";
  std::printf("OpenGL: %s | %s | %s | clip control %d\n", info.vendor.c_str(), info.renderer.c_str(),
              info.version.c_str(), info.clipControl);
  EXPECT_FALSE(info.renderer.empty());
  int major = 0, minor = 0;
  // An OpenGL version string starts with major.minor, and sscanf must fill both numbers.
  ASSERT_EQ(std::sscanf(info.version.c_str(), "%d.%d", &major, &minor), 2);
  // 21 stands for OpenGL 2.1; version 4.5 would give 45.
  EXPECT_GE(major * 10 + minor, 21);
  // On the CI machine this is Mesa's llvmpipe; any other real GL is fine too.
  if (const char* want = std::getenv("KORV_EXPECT_RENDERER")) {
    // Checked only when the variable is set. A part of the renderer name is enough.
    EXPECT_NE(info.renderer.find(want), std::string::npos) << info.renderer;
  }
  // and it draws: a clear reaches the pixels
  GlTestDevice g(8, 8);
  ASSERT_TRUE(g.ok());
  ASSERT_EQ(g.device->Clear(0, nullptr, clear::Target, 0xFF123456u, 1.0f, 0), kOk);
  // The mask drops alpha, which the back buffer does not store.
  EXPECT_EQ(g.ReadBack()[0] & 0xFFFFFFu, 0x123456u);
}

TEST(GlDevice, PixelTable) { RunCases(true); }

// The same cases and the same expected pixels without clip control, the OpenGL feature that
// selects a 0..1 depth range and the origin. The device has to reach the Direct3D rules for depth,
// rows and pixel centres some other way.
TEST(GlDevice, PixelTableWithoutClipControl) { RunCases(false); }
