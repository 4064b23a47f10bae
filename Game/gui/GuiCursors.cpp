// The GUI manager's mouse cursors: slots, selection, the system cursor's display counter,
// animation, placement and drawing.
#include <algorithm>
#include <cstring>

#include "gui/GuiDraw.h"
#include "gui/GuiManager.h"
#include "gui/GuiTooltip.h"
#include "platform/app/Cursor.h"
#include "platform/d3d7/D3d7.h"
#include "render/CrFrame.h"
#include "render/CrTexture.h"
#include "render/CrTransform.h"
#include "render/CrVertexBuffer.h"

namespace {

bool IsHardware(const CursorRecord* r) { return r && r->hardwareCursor; }

int Nearest(float v) { return static_cast<int>(v + 0.5f); }

// The frame to go on with after the last one; a loop-back frame outside the frames restarts.
int LoopBack(const CursorRecord* r) {
  const int n = static_cast<int>(r->frames.size());
  return r->loopBackFrame >= 0 && r->loopBackFrame < n ? r->loopBackFrame : 0;
}

int FrameTime(const CursorRecord* r, int frame) {
  return frame >= 0 && frame < static_cast<int>(r->frameTimes.size()) ? r->frameTimes[static_cast<size_t>(frame)]
                                                                       : 0;
}

}  // namespace

void ShowSystemCursor(bool on) {
  int count = papp::ShowCursor(on);
  // Overshoots from callers before us are walked back one call at a time.
  if (on) {
    while (count < 0) count = papp::ShowCursor(true);
    while (count > 0) count = papp::ShowCursor(false);
  } else {
    while (count >= 0) count = papp::ShowCursor(false);
    while (count < -1) count = papp::ShowCursor(true);
  }
}

void GuiManager::SetCursorSlot(int index, CursorRecord* record) {
  if (index < 0 || index >= kCursorSlots) {
    delete record;  // taken over, so not leaked
    return;
  }
  cursorSlots[index] = record;
}

const CursorRecord* GuiManager::GetCursorSlot(int index) const {
  return index >= 0 && index < kCursorSlots ? cursorSlots[index] : nullptr;
}

void GuiManager::FreeCursors() {
  for (CursorRecord*& r : cursorSlots) {
    if (!r) continue;
    papp::DestroyCursor(r->hardwareCursor);
    delete r;
    r = nullptr;
  }
}

void GuiManager::SetCursor(int index) {
  // Nothing to select before a cursor set is loaded. A set may lack kinds: an empty slot once
  // selected must not keep every later choice out, or the cursor stays away for good.
  if (std::none_of(std::begin(cursorSlots), std::end(cursorSlots), [](const CursorRecord* r) { return r; }) ||
      index < 0 || index >= kCursorSlots)
    return;
  cursorIndex = index;
  const CursorRecord* r = cursorSlots[index];
  if (IsHardware(r)) {
    ShowSystemCursor(cursorShown);
    papp::SetCursor(HardwareShape(r));
  } else {
    ShowSystemCursor(false);
    cursorFrame = -1;
  }
}

papp::Cursor* GuiManager::HardwareShape(const CursorRecord* r) const {
  // The system draws no overlay over its cursor: an order that is not possible shows the overlay's
  // own cursor in its place.
  const CursorRecord* overlay = cursorSlots[kOverlayCursor];
  return cursorOverlay && IsHardware(overlay) ? overlay->hardwareCursor : r->hardwareCursor;
}

void GuiManager::ShowCursor(bool on) {
  if (IsHardware(GetCursorSlot(cursorIndex))) ShowSystemCursor(on);
  cursorShown = on;
  UpdateHover();
}

int GuiManager::GetCursorSize() const {
  const CursorRecord* r = GetCursorSlot(cursorIndex);
  if (!r) return 0;
  if (IsHardware(r)) return 32;
  const int n = static_cast<int>(r->frames.size());
  if (n == 0) return 0;
  const int frame = cursorFrame >= 0 && cursorFrame < n ? cursorFrame : 0;
  return GuiTextureWidth(r->frames[static_cast<size_t>(frame)]);
}

void GuiManager::GetCursorDrawPos(int* x, int* y) {
  const CursorRecord* r = GetCursorSlot(cursorIndex);
  if (cursorShown && !suspended) {
    int mx, my;
    GetMousePos(&mx, &my);
    if (!r) {
      // A kind the set lacks: no image, what hangs under the cursor hangs at the mouse.
      cursorDrawX = mx;
      cursorDrawY = my;
    } else if (IsHardware(r)) {
      cursorDrawX = mx - 16;
      cursorDrawY = my - 16;
    } else {
      const float size = static_cast<float>(GetCursorSize());
      cursorDrawX = mx - Nearest(size * r->hotspotX);
      cursorDrawY = my - Nearest(size * r->hotspotY);
    }
  }
  *x = cursorDrawX;
  *y = cursorDrawY;
}

void GuiManager::DrawCursor(float frameSeconds) {
  const CursorRecord* r = GetCursorSlot(cursorIndex);
  if (!r || !cursorShown || suspended) return;
  using namespace d3d7;
  if (IsHardware(r)) {
    // Every frame, so the system shows the selected shape.
    ShowSystemCursor(true);
    papp::SetCursor(HardwareShape(r));
  } else {
    SetGuiBlendState();
    SetGuiStage0(address::Clamp, texfilter::Linear);
    AdvanceCursorFrame(frameSeconds);
    DrawSoftwareCursor();
  }
  crSetTextureStageState(0, tss::MinFilter, texfilter::Point);
  crSetTextureStageState(0, tss::MagFilter, texfilter::Point);
  // The tooltip lies above the cursor.
  crBegin2D();
  tooltip_->Draw(nullptr);
  crEnd2D();
}

void GuiManager::AdvanceCursorFrame(float frameSeconds) {
  const CursorRecord* r = GetCursorSlot(cursorIndex);
  if (!r) return;
  const int n = static_cast<int>(r->frames.size());
  if (cursorFrame == -1) {
    cursorFrame = 0;
    cursorFrameClock = 0.0f;
  } else {
    // Kept far below where taking a frame time off would no longer change a float.
    cursorFrameClock = std::min(cursorFrameClock + frameSeconds * 100.0f, 1.0e6f);
  }
  if (cursorFrame < 0 || cursorFrame >= n) cursorFrame = 0;
  for (int t; n > 0 && (t = FrameTime(r, cursorFrame)) > 0 && static_cast<int>(cursorFrameClock) > t;) {
    cursorFrameClock -= static_cast<float>(t);
    if (++cursorFrame >= n) cursorFrame = LoopBack(r);
  }
}

void GuiManager::DrawSoftwareCursor() {
  const CursorRecord* r = GetCursorSlot(cursorIndex);
  if (!r || r->frames.empty()) return;
  int mx, my;
  GetMousePos(&mx, &my);
  const TextureSlot texture = r->frames[static_cast<size_t>(cursorFrame)];
  const float size = static_cast<float>(GuiTextureWidth(texture));
  const int left = mx - Nearest(size * r->hotspotX), right = mx + Nearest(size * (1.0f - r->hotspotX));
  const int top = my - Nearest(size * r->hotspotY), bottom = my + Nearest(size * (1.0f - r->hotspotY));
  const uint32_t argb = static_cast<uint32_t>(std::clamp(cursorAlpha, 0, 255)) << 24 | 0xffffff;
  crBegin2D();
  GuiDrawQuad(left, top, right, bottom, texture, argb);
  const CursorRecord* overlay = cursorSlots[kOverlayCursor];
  if (cursorOverlay && overlay && !overlay->frames.empty())
    GuiDrawQuad(left, top, right, bottom, overlay->frames[0], argb);
  crEnd2D();
}
