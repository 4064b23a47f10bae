#pragma once
// The mission briefing: camera flights over the map, texts and pictures on the screen, sounds and
// fades, played from the steps of the mission's briefing.def while the player's controls are
// suspended. One global object holds the steps and plays them; the frame calls Update every frame
// with the game time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "services/Vec3.h"

// One briefing_cmnd line: the ten values in file order.
struct BriefingStep {
  int kind = 0;
  float x = 0.0f, y = 0.0f, z = 0.0f;  // camera: world point, y the height above the terrain
  float A = 0.0f, B = 0.0f;
  uint32_t C = 0;  // flight seconds (camera), colour 0xRRGGBB (texts)
  int D = 0;
  int E = 0;         // smooth-flight flag (camera), anchor type (texts, pictures)
  std::string text;  // sound, picture or text (key); empty: none
};

class BriefingPlayer {
 public:
  enum Kind {
    kCameraFlight = 0,
    kOrbit = 1,
    kText = 2,
    kWait = 3,
    kSound = 4,
    kPicture = 5,
    kPictureFade = 6,
    kTextFade = 7,
    kTextFont0 = 8,
    kFadeIn = 9,
    kFadeOut = 10,
  };
  static constexpr int kSlots = 10;
  static constexpr const char* kSoundDir = "data\\briefings\\sounds";
  static constexpr const char* kPictureDir = "data\\briefings\\pictures";

  struct TextSlot {
    int x = 0, y = 0;
    bool visible = false;
    float fadeTotal = 0.0f, fadeRemaining = 0.0f;  // seconds
    bool font0 = false;
    uint32_t colour = 0;  // 0xRRGGBB
    std::string text;     // as shown: the text database's entry or the step's own text
  };
  struct PictureSlot {
    int x = 0, y = 0;
    bool visible = false;
    float fadeTotal = 0.0f, fadeRemaining = 0.0f;
    int texture = -1;
  };

  BriefingPlayer() = default;
  virtual ~BriefingPlayer();
  BriefingPlayer(const BriefingPlayer&) = delete;
  BriefingPlayer& operator=(const BriefingPlayer&) = delete;

  // The steps. The text is copied; null or "" gives none.
  static void AddStep(int kind, const Vec3& pos, float a, float b, uint32_t c, int d, int e, const char* text);
  static void ClearSteps();
  static int GetStepCount();

  // Playing.
  static void Start();
  static void Stop();
  static void Update(float gameTime);
  static bool IsActive();
  static bool IsFading();
  // 0xFFgggggg while fading (the frame is multiplied by it), else 0xFFFFFFFF.
  static uint32_t GetFadeColour();
  // The first or last camera-flight step: its point (y the height above the terrain), yaw B and
  // pitch A; false when the briefing has none.
  static bool GetFirstCameraStep(Vec3* pos, float* yaw, float* pitch);
  static bool GetLastCameraStep(Vec3* pos, float* yaw, float* pitch);
  // The top-left corner of a w x h item placed at (x, z) by anchor type on the viewport.
  static void AnchorPosition(float x, float z, int type, float w, float h, float* px, float* py);
  // The camera controller's per-frame hook; the briefing leaves its factors alone.
  static void OnCameraHook(float* k1, float* k2);

  // Step editing for a briefing editor. GetStep is null outside the list.
  static BriefingStep* GetStep(int index);
  // Field 0 kind, 1 position, 2-6 A-E, 7 text (copied), taken from `from`.
  static void SetStepField(int index, int field, const BriefingStep& from);
  static void RemoveStep(int index);
  static void SwapSteps(int i, int j);

  // Read by tests and the frame.
  static const BriefingPlayer& State();
  const TextSlot& Text(int n) const { return texts_[n]; }
  const PictureSlot& Picture(int n) const { return pictures_[n]; }
  int StepIndex() const { return stepIndex_; }
  bool Orbiting() const { return orbit_; }

 private:
  static BriefingPlayer& Self();
  // Runs one step; true when it holds the briefing at this step for this frame.
  bool RunStep(BriefingStep& s);
  bool RunCameraFlight(BriefingStep& s);
  void RunOrbitStep(const BriefingStep& s);
  void ShowText(const BriefingStep& s);
  void ShowPicture(const BriefingStep& s);
  void HidePicture(int n);
  void StepOrbit(float dt);
  void DrawTexts(float dt);
  void DrawPictures(float dt);
  void UpdateFade(float t);
  void HideSlots();

  bool fading_ = false, fadeIn_ = false;
  float fadeValue_ = 1.0f;
  float fadeStart_ = 0.0f, fadeDuration_ = 0.0f;
  bool flight_ = false;
  float flightStart_ = 0.0f;
  Vec3 flightDelta_{0, 0, 0};
  Vec3 coefSquare_{0, 0, 0}, coefLinear_{0, 0, 0};  // -3 delta and 3 delta
  Vec3 flightFrom_{0, 0, 0};                        // x, height above the terrain, z
  bool active_ = false;
  float lastUpdate_ = -1.0f;
  float timeInStep_ = 0.0f;
  int stepIndex_ = 0;
  bool orbit_ = false;
  Vec3 orbitCentre_{0, 0, 0};
  float orbitFactor_ = 0.0f;
  TextSlot texts_[kSlots];
  PictureSlot pictures_[kSlots];
  std::vector<std::unique_ptr<BriefingStep>> steps_;
  float now_ = 0.0f;  // the game time of the running Update
};
