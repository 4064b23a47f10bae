#pragma once
// Camera effects: short scripted camera flights around an attack, read from "data\camfx\%s.cfx".
// Move keyframes fly the camera to a pose placed by the attacker, the target or the starting pose;
// wait keyframes hold it for some game time. At the end the camera returns to where it was.
#include "services/Vec3.h"

class Entity;

// Anchors of the move keyframes' direction and yaw, and the references of their destination.
enum CameraFxAnchor { kFxZero = 0, kFxTarget, kFxAttacker, kFxLeftSide, kFxRightSide, kFxFrontSide, kFxBackSide };
enum CameraFxReference { kFxRefNull = 0, kFxRefTarget, kFxRefAttacker, kFxRefOrigin };

class CameraKeyframe {
 public:
  enum { kMove = 0, kWait = 1 };
  explicit CameraKeyframe(int k) : kind(k) {}
  virtual ~CameraKeyframe() = default;
  int kind;
  CameraKeyframe* next = nullptr;
};

class CameraMoveKeyframe : public CameraKeyframe {
 public:
  CameraMoveKeyframe() : CameraKeyframe(kMove) {}
  int reference = kFxRefNull;
  float speed = 1.0f;
  float distanceFactor = 5.0f, distanceOffset = 0.0f;
  int directionAnchor = kFxAttacker;
  float directionAngle = 0.0f;
  int yawAnchor = kFxTarget;
  float yawAngle = 0.0f;
  float pitchFactor = 1.0f, pitchOffset = 0.0f;
  float altitudeFactor = 2.0f, altitudeOffset = 0.0f;
};

class CameraWaitKeyframe : public CameraKeyframe {
 public:
  CameraWaitKeyframe() : CameraKeyframe(kWait) {}
  float time = 0.0f;  // seconds of game time
};

struct CameraEffect {
  CameraKeyframe* keyframes = nullptr;  // in file order
  char* name = nullptr;                 // owned copy
  CameraEffect* next = nullptr;
};

class CameraFXClass {
 public:
  CameraFXClass() = default;
  ~CameraFXClass();
  CameraFXClass(const CameraFXClass&) = delete;
  CameraFXClass& operator=(const CameraFXClass&) = delete;

  // Loads an effect not loaded yet: the new effect, or null when the name is loaded or the file
  // fails.
  CameraEffect* PreloadEffect(const char* name);
  // 0 when the effect started or effects are switched off; -1 when it cannot be loaded.
  int StartEffect(const char* name, Entity* attacker, Entity* target);
  void Update();
  // Ends the running effect and puts the camera back.
  void StopEffect();
  void NextKeyframe();
  // Discards every loaded effect; a running one is stopped first.
  void ClearEffects();
  // An effect runs.
  static bool IsActive();

  CameraEffect* effects = nullptr;  // newest first
  float keyframeStartTime = 0.0f;   // game time
  CameraEffect* currentEffect = nullptr;
  CameraKeyframe* currentKeyframe = nullptr;
  float savedX = 0.0f, savedHeight = 0.0f, savedZ = 0.0f;  // height above the terrain
  float savedPitch = 0.0f, savedYaw = 0.0f;
  Entity* attacker = nullptr;
  Entity* target = nullptr;
  float targetSize = 0.0f, targetHeight = 0.0f;
  Vec3 attackerPosition{0, 0, 0}, targetPosition{0, 0, 0};
  unsigned facings = 0;  // bits 0-2 the attacker's direction, bits 3-5 the target's
  bool savedRangeBits[2] = {false, false};

 private:
  bool StepMove(const CameraMoveKeyframe& k, float km, float kt);
};

CameraFXClass& theCameraFX();

// The unit attack's effect: one of the attacker's template effects at random ("test" without a
// list), read anew from its file.
void PlayUnitCameraEffect(Entity* attacker, Entity* target);
