#pragma once
// The one object through which game logic reaches textures, models, sounds, the frame clocks, the
// model, frame, position and orientation of entities, and the heights of the ground and the sea.
#include <cstdint>

#include "services/Quat.h"
#include "services/Vec3.h"

class ConstMesh;
class ConstAnim;
class Entity;
struct SoundRef;
struct SoundPosition;

class EngineServices {
 public:
  virtual ~EngineServices() = default;
  virtual int GetTexture(const char* dir, const char* name);
  virtual int GetTexture2D(const char* dir, const char* name);
  virtual ConstMesh* GetMesh(const char* dir, const char* name);
  virtual ConstMesh* GetMeshSecondary(const char* dir, const char* name);
  virtual ConstAnim* GetAnimation(const char* dir, const char* name);
  virtual ConstAnim* GetAnimationSecondary(const char* dir, const char* name);
  virtual SoundRef* GetSound(int kind, const char* dir, const char* name);
  virtual int PlaySoundAt(const char* name, const char* dir, const Vec3* position);
  virtual void PlaySoundRefAt(const SoundRef* ref, const Vec3* position);
  virtual int PlaySoundRefAtEntity(const SoundRef* ref, const Entity* entity);
  virtual int PlaySoundAtEntity(const char* name, const char* dir, const Entity* entity);
  virtual void SetEntityLoopSound(Entity* entity, int loopKind);
  virtual int PlayRandomSound(SoundRef* const* list, unsigned count, const Entity* entity);
  virtual void PlayUnitSound(int kind, const Entity* entity);
  virtual void ReservedA(int, int, int, int) {}
  virtual void ReservedB(int, int, int, int) {}
  virtual float GetGameTime();
  virtual float GetGameTimeDelta();
  virtual float GetRealTime();
  virtual void SetEntityFrame(Entity* entity, uint32_t frame);
  virtual void SetEntityModel(Entity* entity, ConstAnim* model);
  virtual void SetEntityPosition(Entity* entity, const Vec3* position);
  virtual void SetEntityOrientation(Entity* entity, const Quat* q);
  virtual int GetZero(int ignored, int32_t* out);
  virtual float GetGroundHeight(float x, float z);
  virtual float GetSurfaceHeight(float x, float z);
  virtual float GetWaveHeight(float x, float z, float t);
  // GetWaveHeight over the n x n points (x0 + step i, z0 + step j), row j after row j - 1, into
  // out: the same values, with each term's sine taken once per column or row (n at most 16).
  void GetWaveHeights(float x0, float z0, float step, int n, float t, float* out);

  // The registry, newest first; freed by the data release.
  SoundRef* SoundRegistry() const;
  void FreeSoundRegistry();
};

EngineServices& theEngineServices();
// The shared placement record that the sound operations fill and the listener update writes.
SoundPosition& theSoundPosition();

// The largest component difference is above 0.00001.
bool HasQuatChanged(const Quat* a, const Quat* b);
// The largest component difference is above 0.01.
bool HasVec3Changed(const Vec3* a, const Vec3* b);
// Frames over which a frame change spreads the relighting at the given frame rate.
int RelightAllowance(int fps);
