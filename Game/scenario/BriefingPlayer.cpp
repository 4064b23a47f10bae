/*
 * Plays a list of steps against the game time passed to Update. Start resets the playing state and
 * suspends the GUI; each Update then runs steps from stepIndex_ on until one blocks, so several
 * steps can take effect in a single frame. Camera flights and waits block, while texts, pictures,
 * fades and orbits only set state that the rest of Update advances and draws, which lets them go
 * on while a later wait runs. Stop, called from outside or after the last step, puts the camera at
 * the last camera step and gives the controls back. All of this state lives in the one object
 * behind Self.
 */
#include "scenario/BriefingPlayer.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "gui/GuiDraw.h"
#include "gui/GuiManager.h"
#include "gui/GuiServices.h"
#include "platform/d3d7/D3d7.h"
#include "render/Cr2D.h"
#include "render/CrFont.h"
#include "render/CrFrame.h"
#include "render/CrTexture.h"
#include "render/CrTextureCache.h"
#include "render/CrTransform.h"
#include "scenario/MissionRes.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "services/NumberUtils.h"
#include "services/TextDatabase.h"
#include "sound/SoundManager.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;
// Applies alike to world units and to radians, since the flight check compares position, height,
// yaw and pitch with it.
constexpr float kNear = 0.1f;             // a camera flight is there within this of every value
constexpr float kOrbitMinDistance = 0.01f;  // closer to the centre the orbit does not move

// Slot trunc(v) when it lies in 0-9, else -1 (also for NaN and huge values).
int SlotOf(float v) {
  // The range is tested before the cast, because casting a float that does not fit an int is
  // undefined. -0.5 gives slot 0, 9.9 gives slot 9 and 10 gives -1.
  if (!(v > -1.0f && v < float(BriefingPlayer::kSlots))) return -1;
  const int n = static_cast<int>(v);
  return n >= 0 && n < BriefingPlayer::kSlots ? n : -1;
}

// trunc(v) for an alpha 0-255.
int Alpha(float v) {
  // Written as a negated test so that NaN also ends as 0 and never reaches the cast.
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? 255 : static_cast<int>(v);
}

uint32_t Argb(int alpha, uint32_t rgb) { return uint32_t(alpha) << 24 | (rgb & 0xFFFFFFu); }

struct CameraNow {
  float x, z, height, yaw, pitch;
};

CameraNow Camera() {
  const GameView& v = theGameView();
  return CameraNow{v.cameraX, v.cameraZ, v.GetCameraHeight(), v.yaw, v.pitch};
}

// The height comes last here, while steps and flight vectors keep it in y; callers therefore pass
// x, z, y.
void PutCamera(float x, float z, float height) {
  GameView& v = theGameView();
  v.cameraX = x;
  v.cameraZ = z;
  v.SetCameraHeight(height);
}

}  // namespace

// Built on the first call, so it can be used regardless of the order in which other static objects
// are set up.
BriefingPlayer& BriefingPlayer::Self() {
  static BriefingPlayer player;
  return player;
}

const BriefingPlayer& BriefingPlayer::State() { return Self(); }

BriefingPlayer::~BriefingPlayer() {
  steps_.clear();
  HideSlots();
}

// ---- steps ----

void BriefingPlayer::AddStep(int kind, const Vec3& pos, float a, float b, uint32_t c, int d, int e,
                             const char* text) {
  // Each step has its own allocation, so a pointer from GetStep stays good when the list grows or
  // is reordered, until that step is removed or the list is cleared.
  auto s = std::make_unique<BriefingStep>();
  s->kind = kind;
  s->x = pos.x;
  s->y = pos.y;
  s->z = pos.z;
  s->A = a;
  s->B = b;
  s->C = c;
  s->D = d;
  s->E = e;
  // A std::string must not be assigned from a null pointer, so null leaves the text empty.
  if (text) s->text = text;
  Self().steps_.push_back(std::move(s));
}

void BriefingPlayer::ClearSteps() {
  BriefingPlayer& p = Self();
  p.steps_.clear();
  p.HideSlots();
}

int BriefingPlayer::GetStepCount() { return static_cast<int>(Self().steps_.size()); }

BriefingStep* BriefingPlayer::GetStep(int index) {
  BriefingPlayer& p = Self();
  return index >= 0 && index < GetStepCount() ? p.steps_[size_t(index)].get() : nullptr;
}

void BriefingPlayer::SetStepField(int index, int field, const BriefingStep& from) {
  BriefingStep* s = GetStep(index);
  if (!s) return;
  switch (field) {
    case 0: s->kind = from.kind; break;
    case 1:
      s->x = from.x;
      s->y = from.y;
      s->z = from.z;
      break;
    case 2: s->A = from.A; break;
    case 3: s->B = from.B; break;
    case 4: s->C = from.C; break;
    case 5: s->D = from.D; break;
    case 6: s->E = from.E; break;
    case 7: s->text = from.text; break;
    default: break;
  }
}

void BriefingPlayer::RemoveStep(int index) {
  if (!GetStep(index)) return;
  std::vector<std::unique_ptr<BriefingStep>>& steps = Self().steps_;
  steps.erase(steps.begin() + index);
}

// Only the owning pointers change places; a pointer taken earlier follows its step to the new
// index.
void BriefingPlayer::SwapSteps(int i, int j) {
  if (!GetStep(i) || !GetStep(j)) return;
  std::vector<std::unique_ptr<BriefingStep>>& steps = Self().steps_;
  std::swap(steps[size_t(i)], steps[size_t(j)]);
}

namespace {
// Any of the output pointers may be null. Yaw is in B and pitch in A.
bool CameraStepOf(const BriefingStep* s, Vec3* pos, float* yaw, float* pitch) {
  if (!s) return false;
  if (pos) *pos = Vec3{s->x, s->y, s->z};
  if (yaw) *yaw = s->B;
  if (pitch) *pitch = s->A;
  return true;
}
}  // namespace

bool BriefingPlayer::GetFirstCameraStep(Vec3* pos, float* yaw, float* pitch) {
  for (const auto& s : Self().steps_)
    if (s->kind == kCameraFlight) return CameraStepOf(s.get(), pos, yaw, pitch);
  return false;
}

bool BriefingPlayer::GetLastCameraStep(Vec3* pos, float* yaw, float* pitch) {
  const auto& steps = Self().steps_;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it)
    if ((*it)->kind == kCameraFlight) return CameraStepOf(it->get(), pos, yaw, pitch);
  return false;
}

// Odd types place the item's near corner at the distance from the chosen edge, and even types also
// subtract its size. With a viewport 800 wide, x = 10 and w = 100, type 1 gives px = 790 and type
// 2 gives 690, which leaves 10 free on the right. Types 1 to 4 measure from the right, 3 to 6 from
// the bottom; any other type measures from the top left.
void BriefingPlayer::AnchorPosition(float x, float z, int type, float w, float h, float* px, float* py) {
  int vx, vy, vw, vh;
  crGetViewport(&vx, &vy, &vw, &vh);
  const float W = float(vw), H = float(vh);
  switch (type) {
    case 1: *px = W - x, *py = z; break;
    case 2: *px = W - x - w, *py = z; break;
    case 3: *px = W - x, *py = H - z; break;
    case 4: *px = W - x - w, *py = H - z - h; break;
    case 5: *px = x, *py = H - z; break;
    case 6: *px = x, *py = H - z - h; break;
    default: *px = x, *py = z; break;
  }
}

void BriefingPlayer::OnCameraHook(float*, float*) {}

// ---- playing ----

bool BriefingPlayer::IsActive() { return Self().active_; }

bool BriefingPlayer::IsFading() { return Self().active_ && Self().fading_; }

uint32_t BriefingPlayer::GetFadeColour() {
  const BriefingPlayer& p = Self();
  if (!p.fading_) return 0xFFFFFFFFu;
  // A value of 0.5 gives 127.5, cut to 127, so the result is 0xFF7F7F7F. A finished fade-out gives
  // 0xFF000000.
  const float v = p.fadeValue_ * 255.0f;
  if (v > 255.0f) return 0xFFFFFFFFu;
  const uint32_t g = v > 0.0f ? static_cast<uint32_t>(v) : 0u;
  return 0xFF000000u | g << 16 | g << 8 | g;
}

void BriefingPlayer::HideSlots() {
  for (TextSlot& t : texts_) t.visible = false;
  for (PictureSlot& p : pictures_) p.visible = false;
}

void BriefingPlayer::Start() {
  BriefingPlayer& p = Self();
  GuiManager& gui = theGuiManager();
  // Without steps nothing starts, and the GUI is left usable as it is after Stop.
  if (p.steps_.empty()) {
    gui.ShowCursor(true);
    gui.suspended = false;
    return;
  }
  theSoundManager().DuckMusic(true);
  p.active_ = true;
  // Negative means that no Update has run yet; the first one only takes over the clock.
  p.lastUpdate_ = -1.0f;
  p.stepIndex_ = 0;
  p.timeInStep_ = 0.0f;
  p.fadeValue_ = 1.0f;
  p.fading_ = false;
  p.orbit_ = false;
  p.HideSlots();
  p.flight_ = false;
  gui.suspended = true;
}

void BriefingPlayer::Stop() {
  BriefingPlayer& p = Self();
  if (GuiBottomBar* bar = theHud().bottomBar)
    if (GuiTurnTimer* timer = bar->GetTurnTimer()) timer->Update();
  theSoundManager().StopFileSounds();
  Vec3 pos;
  float yaw, pitch;
  // Read before active_ is cleared below: without a running briefing the camera stays where it is,
  // while cursor, GUI and music are reset in either case. A briefing cut short still ends at the
  // view of its last camera step.
  if (p.active_ && GetLastCameraStep(&pos, &yaw, &pitch)) {
    PutCamera(pos.x, pos.z, pos.y);
    GameView& v = theGameView();
    v.yaw = yaw;
    v.pitch = pitch;
    // A smooth flight may have left the glide switched on with its own target.
    theCameraGlide().on = false;
  }
  p.active_ = false;
  GuiManager& gui = theGuiManager();
  gui.suspended = false;
  gui.ShowCursor(true);
  theSoundManager().DuckMusic(false);
}

void BriefingPlayer::Update(float gameTime) {
  BriefingPlayer& p = Self();
  if (!p.active_) return;
  if (p.stepIndex_ < 0 || p.stepIndex_ >= GetStepCount()) {
    Stop();
    return;
  }
  // The first frame has no earlier time to subtract. If it comes at 12.0 and the next at 12.1, the
  // first dt is 0.1 and not 12.1.
  if (p.lastUpdate_ < 0.0f) {
    p.lastUpdate_ = gameTime;
    return;
  }
  const float dt = gameTime - p.lastUpdate_;
  p.lastUpdate_ = gameTime;
  // Must be set before the steps run, as flights and fades take it as their start time.
  p.now_ = gameTime;
  crBegin2D();
  // Goes on to the next step in the same frame as long as steps do not block. With A = 0.5 and
  // frames of 0.2, a wait reaches 0.2, 0.4 and 0.6 and so lets go in its third frame.
  for (;;) {
    BriefingStep& s = *p.steps_[size_t(p.stepIndex_)];
    bool blocks = p.RunStep(s);
    p.timeInStep_ += dt;
    // A wait counts this frame's time before it asks whether it is over.
    if (s.kind == kWait) blocks = !(p.timeInStep_ > s.A);
    if (blocks) break;
    if (p.stepIndex_ + 1 >= GetStepCount()) {
      // Leaves the loop rather than the function, so that crEnd2D still closes the crBegin2D
      // above.
      Stop();
      break;
    }
    ++p.stepIndex_;
    p.timeInStep_ = 0.0f;
  }
  if (p.orbit_) p.StepOrbit(dt);
  p.DrawTexts(dt);
  p.DrawPictures(dt);
  if (p.fading_) p.UpdateFade(gameTime);
  crEnd2D();
}

bool BriefingPlayer::RunStep(BriefingStep& s) {
  switch (s.kind) {
    case kCameraFlight: return RunCameraFlight(s);
    case kOrbit: RunOrbitStep(s); return false;
    case kText:
    case kTextFont0: ShowText(s); return false;
    // The waiting time is checked in Update, which replaces this result.
    case kWait: return true;
    case kSound:
      // The name becomes a path below the briefing sounds: plain names only.
      if (!s.text.empty() && IsPlainFileName(s.text.c_str())) theSoundManager().PlayFile(s.text.c_str(), kSoundDir);
      else if (!s.text.empty()) LogGeneral("Briefing: sound \"%s\" refused\n", s.text.c_str());
      return false;
    case kPicture: ShowPicture(s); return false;
    case kPictureFade: {
      const int n = SlotOf(s.A);
      if (n < 0) return false;
      // Starts the countdown that DrawPictures runs; zero or less hides the picture at once. On a
      // hidden slot the numbers have no effect, and ShowPicture clears them.
      if (s.B > 0.0f) {
        pictures_[n].fadeTotal = pictures_[n].fadeRemaining = s.B;
      } else {
        HidePicture(n);
      }
      return false;
    }
    case kTextFade: {
      const int n = SlotOf(s.A);
      if (n < 0) return false;
      if (s.B > 0.0f) texts_[n].fadeTotal = texts_[n].fadeRemaining = s.B;
      else texts_[n].visible = false;
      return false;
    }
    case kFadeIn:
    case kFadeOut:
      // A negative or NaN duration is ignored. Zero is accepted and brings the fade to its end
      // value in this same Update.
      if (s.A >= 0.0f) {
        fading_ = true;
        fadeIn_ = s.kind == kFadeIn;
        fadeStart_ = now_;
        fadeDuration_ = s.A;
      }
      return false;
    default: return true;  // an unknown step holds the briefing until it is stopped
  }
}

bool BriefingPlayer::RunCameraFlight(BriefingStep& s) {
  // A flight ends a running orbit, as both would move the camera.
  orbit_ = false;
  // A broken file's infinite values would carry the camera out of every sum: such a step is done.
  if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.z) || !std::isfinite(s.A) ||
      !std::isfinite(s.B))
    return false;
  const CameraNow cam = Camera();
  if (std::fabs(s.x - cam.x) <= kNear && std::fabs(s.z - cam.z) <= kNear && std::fabs(s.A - cam.pitch) <= kNear &&
      std::fabs(s.B - cam.yaw) <= kNear && std::fabs(s.y - cam.height) <= kNear) {
    // Cleared on arrival so that the next smooth flight records its own start point and time.
    flight_ = false;
    return false;
  }
  // Changes the step itself, so the comparison above works with the wrapped yaw from the next
  // frame on: -1.57 becomes about 4.71.
  if (s.B < 0.0f) s.B += kTwoPi;  // yaws lie in 0 to 2 pi
  GameView& view = theGameView();
  CameraGlide& glide = theCameraGlide();
  bool blocks = true;
  if (s.E == 1) {
    // Start, delta and time are recorded once per flight; taking them again each frame would
    // restart the curve from wherever the camera is.
    if (!flight_) {
      flight_ = true;
      flightFrom_ = Vec3{cam.x, cam.height, cam.z};
      flightDelta_ = Vec3{s.x - cam.x, s.y - cam.height, s.z - cam.z};
      coefSquare_ = Vec3{-3.0f * flightDelta_.x, -3.0f * flightDelta_.y, -3.0f * flightDelta_.z};
      coefLinear_ = Vec3{3.0f * flightDelta_.x, 3.0f * flightDelta_.y, 3.0f * flightDelta_.z};
      flightStart_ = now_;
    }
    // With C = 0 this target stays in the glide, and the step blocks until the check above finds
    // the camera there.
    glide.x = s.x;
    glide.height = s.y;
    glide.z = s.z;
    glide.yaw = s.B;
    glide.pitch = s.A;
    if (s.C != 0) {
      // C is the duration. With C = 4, two seconds in, t is 0.5 and the sum 0.125 - 0.75 + 1.5 =
      // 0.875, so seven eighths of the way is done.
      const float t = (now_ - flightStart_) / float(s.C);
      const float t2 = t * t, t3 = t2 * t;
      // start + delta (1 - (1 - t)^3): fast at first, easing out at the target.
      const float x = flightFrom_.x + flightDelta_.x * t3 + coefSquare_.x * t2 + coefLinear_.x * t;
      const float h = flightFrom_.y + flightDelta_.y * t3 + coefSquare_.y * t2 + coefLinear_.y * t;
      const float z = flightFrom_.z + flightDelta_.z * t3 + coefSquare_.z * t2 + coefLinear_.z * t;
      PutCamera(x, z, h);
      // The glide gets the point just computed instead of the final target, so that only yaw and
      // pitch still differ from the camera.
      glide.x = x;
      glide.height = h;
      glide.z = z;
      // Time ends the flight even when yaw or pitch has not yet come within kNear.
      if (t > 1.0f) {
        flight_ = false;
        blocks = false;
      }
    }
    glide.on = true;
  } else {
    // A jump still blocks for this frame; the next frame finds the camera at the target and moves
    // on.
    PutCamera(s.x, s.z, s.y);
    view.pitch = s.A;
    view.yaw = s.B;
    glide.on = false;
  }
  StopWheelZoom();
  return blocks;
}

void BriefingPlayer::RunOrbitStep(const BriefingStep& s) {
  // A centre or speed that is not a finite number stops the orbit.
  const bool finite = std::isfinite(s.A) && std::isfinite(s.x) && std::isfinite(s.z);
  // The orbit outlives its step and runs under the following ones until a camera flight or an
  // orbit step with A = 0.
  orbit_ = finite && s.A != 0.0f;
  orbitCentre_ = Vec3{s.x, s.y, s.z};
  const CameraNow cam = Camera();
  const float distance = std::hypot(cam.x - s.x, cam.z - s.z);
  // With the camera on the centre there is no circle to run (the factor would divide by zero):
  // it stays.
  orbitFactor_ = finite && distance > kOrbitMinDistance ? s.A / distance : 0.0f;
}

// Moves at a right angle to the line from the centre. The factor is speed over distance, so each
// step is A * dt long: at distance 50 with A = 10 the factor is 0.2, and a dt of 0.1 moves the
// camera by 1. The centre's height plays no part.
void BriefingPlayer::StepOrbit(float dt) {
  if (orbitFactor_ == 0.0f) return;  // on the centre: neither moved nor turned
  GameView& view = theGameView();
  const CameraNow cam = Camera();
  const float ex = cam.x - orbitCentre_.x, ez = cam.z - orbitCentre_.z;
  const float x = cam.x + ez * dt * orbitFactor_, z = cam.z - ex * dt * orbitFactor_;
  PutCamera(x, z, cam.height);
  float yaw = std::atan2(orbitCentre_.z - z, x - orbitCentre_.x) - kPi / 2.0f;
  // atan2 less a quarter turn lies between -3/2 pi and pi/2, so one full turn added is enough. A
  // camera straight along +x from the centre gets 3/2 pi.
  if (yaw < 0.0f) yaw += kTwoPi;
  view.yaw = yaw;
  theCameraGlide().on = false;
  StopWheelZoom();
}

void BriefingPlayer::ShowText(const BriefingStep& s) {
  const int n = SlotOf(s.A);
  if (n < 0) return;
  TextSlot& slot = texts_[n];
  const char* key = s.text.c_str();
  TextDatabase& db = theTextDatabase();
  // A text that is no key in the database is shown as it stands.
  slot.text = *key && db.HasKey(key) ? db.GetText(key) : s.text;
  slot.font0 = s.kind == kTextFont0;
  // Measured in the font it is drawn in, so that an anchor to the right or bottom edge keeps the
  // whole text on the screen.
  crFontSelect(slot.font0 ? 0 : 3);
  crFontSetScale(1.0f, 1.0f, 0.0f);
  const float w = crFontTextWidth(slot.text.c_str()), h = crFontTextHeight(slot.text.c_str());
  float px, py;
  AnchorPosition(s.x, s.z, s.E, w, h, &px, &py);
  slot.x = TruncToInt(px);
  slot.y = TruncToInt(py);
  // A total of 0 means no fade: a slot used again is drawn at full alpha even if its last text was
  // fading.
  slot.fadeTotal = 0.0f;
  slot.colour = s.C & 0xFFFFFFu;
  slot.visible = true;
}

void BriefingPlayer::ShowPicture(const BriefingStep& s) {
  const int n = SlotOf(s.A);
  if (n < 0) return;
  PictureSlot& slot = pictures_[n];
  int texture = -1;
  // The name becomes a path below the briefing pictures: plain names only.
  if (!s.text.empty() && IsPlainFileName(s.text.c_str())) texture = crTGet(kPictureDir, s.text.c_str(), 1);
  else if (!s.text.empty()) LogGeneral("Briefing: picture \"%s\" refused\n", s.text.c_str());
  if (texture < 0) {
    slot.visible = false;
    return;
  }
  float px, py;
  // The anchor needs the picture's size, so the texture is fetched first.
  AnchorPosition(s.x, s.z, s.E, float(GuiTextureWidth(texture)), float(GuiTextureHeight(texture)), &px, &py);
  slot.x = TruncToInt(px);
  slot.y = TruncToInt(py);
  slot.texture = texture;
  slot.fadeTotal = 0.0f;
  slot.visible = true;
}

// Hides picture slot n. The texture cache hands the same texture to every slot that shows the
// same picture, so the texture is freed only when no other slot still shows it.
void BriefingPlayer::HidePicture(int n) {
  PictureSlot& slot = pictures_[n];
  const int texture = slot.texture;
  // Cleared before the search below, so that the slot does not count itself as still showing the
  // texture.
  slot.visible = false;
  slot.texture = -1;
  if (texture < 0) return;
  for (const PictureSlot& other : pictures_)
    if (other.visible && other.texture == texture) return;
  crTFree(texture);
}

void BriefingPlayer::DrawTexts(float dt) {
  for (TextSlot& slot : texts_) {
    if (!slot.visible) continue;
    int alpha = 255;
    if (slot.fadeTotal > 0.0f) {
      // The countdown runs in the drawing, so only visible slots fade. With 0.5 of 2 seconds left
      // the alpha is 63.
      slot.fadeRemaining -= dt;
      if (slot.fadeRemaining <= 0.0f) {
        slot.visible = false;
        continue;
      }
      alpha = Alpha(slot.fadeRemaining * 255.0f / slot.fadeTotal);
    }
    crFontSelect(slot.font0 ? 0 : 3);
    crFontSetScale(1.0f, 1.0f, 0.0f);
    const char* text = slot.text.c_str();
    const float w = crFontTextWidth(text), h = crFontTextHeight(text);
    const float x = float(slot.x), y = float(slot.y);
    // The box has about half the text's alpha, 128 for 255 and 50 for 100, and so fades along with
    // it.
    const int boxAlpha = alpha * 128 / 255;
    crSetRenderState(d3d7::rs::ZEnable, 0);
    crTBind(-1, 0);
    crFillRect(x - 4.0f, x + w + 4.0f, y - 4.0f, y + h + 4.0f, Argb(boxAlpha, slot.colour));
    // The OR lifts each colour channel to at least 0xC0, which keeps the frame light on a dark
    // box: 0x204060 becomes 0xE0C0E0.
    crDrawRectOutline(x - 4.0f, x + w + 4.0f, y - 4.0f, y + h + 4.0f, Argb(boxAlpha, slot.colour | 0xC0C0C0u), -1.0f);
    crSetRenderMode(3);
    crFontSetColor(Argb(alpha, 0xFFFFFFu));
    crFontPrint(slot.x, slot.y, text, -1);
    crSetRenderState(d3d7::rs::ZEnable, 1);
  }
}

void BriefingPlayer::DrawPictures(float dt) {
  // Counted by index because HidePicture takes the slot number.
  for (int n = 0; n < kSlots; ++n) {
    PictureSlot& slot = pictures_[n];
    if (!slot.visible) continue;
    uint32_t argb = 0xFFFFFFFFu;
    if (slot.fadeTotal > 0.0f) {
      slot.fadeRemaining -= dt;
      if (slot.fadeRemaining <= 0.0f) {
        HidePicture(n);
        continue;
      }
      argb = Argb(Alpha(slot.fadeRemaining * 255.0f / slot.fadeTotal), 0xFFFFFFu);
    }
    crSetRenderMode(3);
    GuiDrawQuad(slot.x, slot.y, slot.x + GuiTextureWidth(slot.texture), slot.y + GuiTextureHeight(slot.texture),
                slot.texture, argb);
  }
}

// fading_ stays set when the time is over, so the end value holds and a faded-out picture stays
// black until another fade or Start. A fade-out of 2 seconds stands at 0.75 after half a second.
void BriefingPlayer::UpdateFade(float t) {
  const float e = t - fadeStart_;
  // Tests the duration first, so that a zero never becomes a divisor.
  const bool over = !(fadeDuration_ > 0.0f) || e >= fadeDuration_;
  if (fadeIn_) fadeValue_ = over ? 1.0f : e / fadeDuration_;
  else fadeValue_ = over ? 0.0f : 1.0f - e / fadeDuration_;
  // A clock that ran back (a load) keeps the value in 0 to 1.
  if (fadeValue_ < 0.0f) fadeValue_ = 0.0f;
  if (fadeValue_ > 1.0f) fadeValue_ = 1.0f;
}
