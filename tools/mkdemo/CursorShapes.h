#pragma once
// The demo cursors' shapes: the kinds but "default" (the arrow) are drawn around the image's
// centre, each in a shape of its own, so that a black-and-white cursor still tells a move from
// an attack. Header-only, shared by the texture and the hardware sets.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace mkdemo {

namespace cursor_shape_detail {

inline float Segment(float px, float py, float ax, float ay, float bx, float by) {
  const float vx = bx - ax, vy = by - ay;
  const float len2 = vx * vx + vy * vy;
  const float t = len2 > 0 ? std::clamp(((px - ax) * vx + (py - ay) * vy) / len2, 0.0f, 1.0f) : 0.0f;
  const float dx = px - ax - t * vx, dy = py - ay - t * vy;
  return std::sqrt(dx * dx + dy * dy);
}

// True on the stroke of the kind's figure; (dx, dy) from the centre, y down, in 32-pixel units.
inline bool Stroke(int slot, float dx, float dy) {
  constexpr float w = 1.2f;  // half the stroke width
  const float d = std::sqrt(dx * dx + dy * dy);
  auto ring = [&](float r) { return std::fabs(d - r) <= w; };
  auto seg = [&](float ax, float ay, float bx, float by) { return Segment(dx, dy, ax, ay, bx, by) <= w; };
  auto dot = [&](float cx, float cy, float r) { return (dx - cx) * (dx - cx) + (dy - cy) * (dy - cy) <= r * r; };
  const float ax = std::fabs(dx), ay = std::fabs(dy);
  switch (slot) {
    case 1:  // selection: the corners of a frame
      return (std::fabs(ax - 11) <= w && ay >= 5 && ay <= 11 + w) || (std::fabs(ay - 11) <= w && ax >= 5 && ax <= 11 + w);
    case 2: {  // drag_selection: a dashed frame
      const float edge = std::max(ax, ay);
      const float along = ax > ay ? dy : dx;
      return std::fabs(edge - 11) <= w && std::fmod(along + 40.0f, 6.0f) < 3.5f;
    }
    case 3:  // movement: a ring round a dot
      return ring(11) || dot(0, 0, 1.6f);
    case 4:  // attack: cross hairs through a ring
      return ring(8) || (ay <= w && ax >= 3 && ax <= 15) || (ax <= w && ay >= 3 && ay <= 15);
    case 5:  // recharge: a flash in a ring
      return ring(12) || seg(2, -8, -4, 1) || seg(-4, 1, 4, -1) || seg(4, -1, -2, 8);
    case 6:  // take_scrap: a block in a ring
      return ring(12) || (ax <= 4 && ay <= 4);
    case 7:  // complete_service: a tick in a ring
      return ring(12) || seg(-6, 0, -2, 5) || seg(-2, 5, 6, -5);
    case 8:  // get_in: a triangle pointing down
      return seg(-11, -8, 11, -8) || seg(11, -8, 0, 11) || seg(0, 11, -11, -8);
    case 9:  // repair: a plus in a ring
      return ring(12) || seg(-7, 0, 7, 0) || seg(0, -7, 0, 7);
    case 10:  // upgrade: a triangle pointing up
      return seg(-11, 8, 11, 8) || seg(11, 8, 0, -11) || seg(0, -11, -11, 8);
    case 11:  // transform: two rings
      return ring(12) || ring(6);
    case 12:  // land: an arrow down to the ground
      return seg(0, -12, 0, 9) || seg(-7, 2, 0, 9) || seg(7, 2, 0, 9) || seg(-10, 13, 10, 13);
    case 13:  // take_off: an arrow up from the ground
      return seg(0, 9, 0, -12) || seg(-7, -5, 0, -12) || seg(7, -5, 0, -12) || seg(-10, 13, 10, 13);
    case 14:  // submerge: a chevron down in a ring
      return ring(12) || seg(-6, -3, 0, 4) || seg(0, 4, 6, -3);
    case 15:  // emerge: a chevron up in a ring
      return ring(12) || seg(-6, 3, 0, -4) || seg(0, -4, 6, 3);
    case 16:  // aim_target: a diamond round a dot
      return std::fabs(ax + ay - 12) <= w * 1.4f || dot(0, 0, 1.6f);
    case 17:  // disable: a ring struck through
      return (d <= 14.0f && d >= 11.0f) || (d <= 14.0f && std::fabs(dx - dy) < 2.5f);
    case 18: {  // help: a question mark
      const float hx = dx, hy = dy + 5;
      const bool hook = std::fabs(std::sqrt(hx * hx + hy * hy) - 5) <= w && !(hx < 0 && hy > 0);
      return hook || seg(0, 0, 0, 4) || dot(0, 9, 1.8f);
    }
    default:
      return false;
  }
}

}  // namespace cursor_shape_detail

// The pixel (x, y) of a 32 x 32 image of a kind (slots 1..18): fill on the figure's stroke, a black
// rim one pixel round it, transparent elsewhere. scale < 1 draws the figure smaller (a second frame).
inline uint32_t CursorShapePixel(int slot, int x, int y, uint32_t fill, float scale = 1.0f) {
  auto on = [&](int px, int py) {
    return cursor_shape_detail::Stroke(slot, (float(px) - 15.5f) / scale, (float(py) - 15.5f) / scale);
  };
  if (on(x, y)) return fill;
  for (int k = 0; k < 4; ++k)
    if (on(x + (k == 0) - (k == 1), y + (k == 2) - (k == 3))) return 0xff000000u;
  return 0;
}

}  // namespace mkdemo
