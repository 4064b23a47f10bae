// The camera controller's frame step and the camera recording.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/RunFrame.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/GameOptions.h"
#include "screens/CameraFXClass.h"
#include "screens/GameView.h"
#include "screens/ScreenServices.h"
#include "services/CLogManager.h"
#include "terrain/Grid.h"

namespace {
constexpr float kPi = 3.14159265f, kTwoPi = 6.2831853f;

// fmod keeps the sign of its argument, so a negative remainder is lifted by one turn: -1 becomes
// 5.283, and 7 becomes 0.717.
float Wrap2Pi(float a) {
  a = std::fmod(a, kTwoPi);
  return a < 0.0f ? a + kTwoPi : a;
}
// Into (-pi, pi].
float WrapPi(float a) {
  a = Wrap2Pi(a);
  return a > kPi ? a - kTwoPi : a;
}
}  // namespace

CameraControllerState& theCameraController() {
  static CameraControllerState s;
  return s;
}

// A heightTarget of -1 means no target, since the frame step acts only on values from 0 up. The
// pitch animation is dropped along with it.
void StopWheelZoom() {
  CameraControllerState& c = theCameraController();
  c.heightTarget = -1.0f;
  c.pitchAnimating = false;
}

float ApproachAngle(float a, float b, float f) {
  if (std::fabs(a - b) > kPi) {
    const float pa = WrapPi(a), pb = WrapPi(b);
    return Wrap2Pi(pa - (pa - pb) * f);
  }
  return a - (a - b) * f;
}

void CameraController(float dt) {
  if (!theGrid) return;
  GameView& view = theGameView();
  CameraControllerState& cc = theCameraController();
  // 1. The smoothing factors.
  float k1 = theGameOptions().cam_dyn * dt * 6.4f, k2 = theGameOptions().cam_dyn * dt * 2.9f;
  // The briefing gets both factors by address before they are capped, so the limit of 1 below also
  // covers what it writes there.
  if (BriefingPlayer::IsActive()) BriefingPlayer::OnCameraHook(&k1, &k2);
  // A factor above 1 would carry the camera past its goal on a long frame. With cam_dyn 1 and dt
  // 0.2, k1 is 1.28 and f1 becomes 1, which lands exactly on the goal.
  const float f1 = std::min(k1, 1.0f), f2 = std::min(k2, 1.0f);
  // 2. The wheel's height target.
  if (cc.heightTarget >= 0.0f) {
    const float h = view.GetCameraHeight();
    // Each step covers only a fraction of the gap, so the last 0.044 is closed by a jump, which
    // also clears the target.
    if (std::fabs(h - cc.heightTarget) < 0.044f) {
      view.SetCameraHeight(cc.heightTarget);
      cc.heightTarget = -1.0f;
    } else {
      view.SetCameraHeight(std::max(h - (h - cc.heightTarget) * f1, 1.44f));
    }
  }
  // 3. The pitch animation.
  if (cc.pitchAnimating) {
    if (std::fabs(view.pitch - cc.pitchTarget) < 0.001f) {
      view.pitch = cc.pitchTarget;
      cc.pitchAnimating = false;
    } else {
      cc.pitchTarget = Wrap2Pi(cc.pitchTarget);
      view.pitch = ApproachAngle(view.pitch, cc.pitchTarget, f2);
    }
  }
  // 4. The glide.
  CameraGlide& g = theCameraGlide();
  if (g.on && !cc.glideHold) {
    // The glide sets the height itself, so a pending wheel target is dropped; otherwise step 2
    // would pull the height elsewhere on the next frame.
    cc.heightTarget = -1.0f;
    float x = view.cameraX, z = view.cameraZ, h = view.GetCameraHeight();
    x -= (x - g.x) * f1;
    z -= (z - g.z) * f1;
    // The height follows at 0.6 of the ground speed, taken from the uncapped k1.
    h -= (h - g.height) * std::min(0.6f * k1, 1.0f);
    view.yaw = ApproachAngle(view.yaw, g.yaw, f2);
    view.pitch = ApproachAngle(view.pitch, g.pitch, f2);
    if (std::fabs(x - g.x) <= 0.2f && std::fabs(z - g.z) <= 0.4f && std::fabs(h - g.height) <= 0.1f &&
        std::fabs(view.yaw - g.yaw) <= 0.01f && std::fabs(view.pitch - g.pitch) <= 0.01f)
      g.on = false;
    view.SetCameraPosition(x, z, h);
  }
  // The hold lasts for one frame, so whoever wants the glide to wait must set it again before
  // every step.
  cc.glideHold = false;
  // 5. The zoom view.
  if (cc.ZoomState == 1) {
    cc.fieldOfView -= 4.4f * dt;
    if (cc.fieldOfView <= cc.zoomFieldOfView) {
      cc.fieldOfView = cc.zoomFieldOfView;
      cc.ZoomState = 2;
    }
  } else if (cc.ZoomState == 5) {
    cc.fieldOfView += 6.8f * dt;
    if (cc.fieldOfView >= cc.normalFieldOfView) {
      cc.fieldOfView = cc.normalFieldOfView;
      cc.ZoomState = 0;
    }
  }
  theViewGlobals().inGameFov = cc.fieldOfView;
  // 6. A briefing or a camera effect holds the camera.
  if (BriefingPlayer::IsActive() || CameraFXClass::IsActive()) return;
  SteerCamera(dt);
}

void UpdateCameraRecording() {
  GameView& view = theGameView();
  const int mode = view.recordMode;
  if ((mode < 1 || mode > 3) || !view.recordFile) return;
  FrameClock& clk = theFrameClock();
  // One record: x, absolute height, z, pitch, yaw, 0, real and game time from the bases.
  struct Record {
    float x, height, z, pitch, yaw;
    uint32_t zero;
    float real, game;
  };
  // Records go to the file as raw bytes, so this layout is the file format. Eight fields of 4
  // bytes leave no padding; changing them makes earlier recordings unreadable.
  static_assert(sizeof(Record) == 32);
  if (mode == 1) {
    const Record r{view.cameraX, view.cameraAbsHeight, view.cameraZ, view.pitch, view.yaw, 0,
                   clk.realTime - view.recordRealBase, clk.gameTime - view.recordGameBase};
    if (std::fwrite(&r, sizeof r, 1, view.recordFile) != 1) {
      LogGeneral("UpdateCameraRecording: cannot write the camera record\n");
      view.recordMode = 0;
    }
    return;
  }
  Record r;
  // Only whole records are replayed; a short or non-finite one ends the replay.
  if (std::fread(&r, sizeof r, 1, view.recordFile) != 1 || !std::isfinite(r.x) || !std::isfinite(r.height) ||
      !std::isfinite(r.z) || !std::isfinite(r.pitch) || !std::isfinite(r.yaw) || !std::isfinite(r.real) ||
      !std::isfinite(r.game)) {
    view.recordMode = 0;
    return;
  }
  view.PlaceCamera(Vec3{r.x, r.height, r.z});
  view.pitch = r.pitch;
  view.yaw = r.yaw;
  // Times are stored as offsets from the bases, so a replay may begin at another clock value: a
  // record at 12.5 played with a base of 100 sets the clock to 112.5.
  clk.realTime = view.recordRealBase + r.real;
  clk.gameTime = view.recordGameBase + r.game;
}
