/*
 * Gives game code one place to reach meshes, animations, sounds, clocks, entity changes and
 * terrain heights. Most calls pass on to the render, sound or terrain layer after guarding against
 * null. State shared between calls lies in function-local statics: the list of sound references
 * and the single position record that each placed sound overwrites. The entity setters also keep
 * lighting, pose, renderer and particle emitters in step with what they change.
 */
#include "core/EngineServices.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/DisplaySettings.h"
#include "core/RunFrame.h"
#include "objects/Entity.h"
#include "render/AnimPose.h"
#include "render/ConstAnim.h"
#include "render/ConstMesh.h"
#include "render/CrDevice.h"
#include "render/CrFrame.h"
#include "render/CrTexture.h"
#include "render/CrTextureCache.h"
#include "render/ObjectMeshRenderer.h"
#include "render/ParticleServices.h"
#include "scenario/GameOptions.h"
#include "scenario/UnitTemplate.h"
#include "screens/EntityRendering.h"
#include "services/FileLibrary.h"
#include "services/GameRandom.h"
#include "services/NumberUtils.h"
#include "sound/SoundManager.h"
#include "sound/SoundRef.h"
#include "terrain/Grid.h"

namespace {

// Head of a linked list that owns its sound references, newest first; GetSound adds to it and
// FreeSoundRegistry deletes it.
SoundRef*& RegistryHead() {
  static SoundRef* head = nullptr;
  return head;
}

// Moves world coordinates centred on zero to ones counted from the edge: x = -65536 becomes 0 and
// x = 1000 becomes 66536.
constexpr float kHalfWorld = 65536.0f;
constexpr int kEmitterNodeType = 259;

// Source fields and flags of the shared record for a world point.
SoundPosition* PlaceSound(float x, float z, uint32_t flags) {
  // There is just one record, so the returned pointer describes this sound only until the next
  // call.
  SoundPosition& pos = theSoundPosition();
  pos.flags = flags;
  pos.sourceX = x + kHalfWorld;
  pos.sourceZ = z + kHalfWorld;
  return &pos;
}

bool FileExists(const std::string& path) {
  FileLibrary& lib = theFileLibrary();
  int h = lib.Open(path.c_str(), 0);
  if (h == -1) return false;
  lib.Close(h);
  return true;
}

}  // namespace

EngineServices& theEngineServices() {
  static EngineServices s;
  return s;
}

SoundPosition& theSoundPosition() {
  static SoundPosition p;
  return p;
}

bool HasQuatChanged(const Quat* a, const Quat* b) {
  // The largest difference of a single component decides. A quaternion and its negative mean the
  // same rotation but count as changed.
  float d = std::max({std::fabs(a->x - b->x), std::fabs(a->y - b->y), std::fabs(a->z - b->z), std::fabs(a->w - b->w)});
  return d > 0.00001f;
}

bool HasVec3Changed(const Vec3* a, const Vec3* b) {
  float d = std::max({std::fabs(a->x - b->x), std::fabs(a->y - b->y), std::fabs(a->z - b->z)});
  return d > 0.01f;
}

// Integer division makes a jump at the limit: 60 gives 3 and 18 gives 1, while 17 gives 8 and 1
// gives 0.
int RelightAllowance(int fps) { return fps >= 18 ? fps / 16 : fps / 2; }

int EngineServices::GetTexture(const char* dir, const char* name) { return crTGet(dir, name, 1); }
int EngineServices::GetTexture2D(const char* dir, const char* name) { return crTGet(dir, name, 0x80000000u); }

ConstMesh* EngineServices::GetMesh(const char* dir, const char* name) {
  // A permanent mesh already loaded is used first, so the mission set does not get a second copy.
  if (ConstMesh* m = ConstMesh::find_permanent(dir, name)) return m;
  return ConstMesh::get_mission(dir, name);
}

ConstMesh* EngineServices::GetMeshSecondary(const char* dir, const char* name) {
  return ConstMesh::get_permanent(dir, name);
}

ConstAnim* EngineServices::GetAnimation(const char* dir, const char* name) {
  if (ConstAnim* a = ConstAnim::find_permanent(dir, name)) return a;
  uint32_t scale = theDisplayOptions().objTexScale;
  // The shift is a global that texture loading reads, so it is set just around this load and put
  // back to -1 for others. A stored scale of 0 also means -1, while 2 passes through as 2. A
  // permanent animation has already returned above and is not affected.
  crTSizeShift = scale == 0 ? -1 : static_cast<int>(scale);
  ConstAnim* a = ConstAnim::get_mission(dir, name);
  crTSizeShift = -1;
  return a;
}

ConstAnim* EngineServices::GetAnimationSecondary(const char* dir, const char* name) {
  return ConstAnim::get_permanent(dir, name);
}

// Returns the one shared reference for a kind, directory and name, creating it at first use. The
// list owns it, so callers must not delete it.
SoundRef* EngineServices::GetSound(int kind, const char* dir, const char* name) {
  if (!dir || !name || !*dir || !*name) return nullptr;
  // Names compare without case, but the kind must match too: one file asked for under two kinds
  // gets two references.
  for (SoundRef* r = RegistryHead(); r; r = r->next)
    if (r->kind == kind && !r->file_name.empty() && strcasecmp(r->directory.c_str(), dir) == 0 &&
        strcasecmp(r->file_name.c_str(), name) == 0)
      return r;
  // Only whether the file exists matters; a missing file is asked for again next time.
  std::string path = std::string(dir) + "\\" + name;
  // The name may be given with or without its extension; the exact name is tried first.
  if (!FileExists(path) && !FileExists(path + ".wav")) return nullptr;
  SoundRef* r = new SoundRef();
  r->kind = kind;
  r->Set(dir, name);
  r->next = RegistryHead();
  RegistryHead() = r;
  return r;
}

SoundRef* EngineServices::SoundRegistry() const { return RegistryHead(); }

// Each pointer GetSound has handed out is invalid after this, so holders must drop theirs.
void EngineServices::FreeSoundRegistry() {
  SoundRef* r = RegistryHead();
  while (r) {
    // Read before the delete, since the link goes with the object.
    SoundRef* next = r->next;
    delete r;
    r = next;
  }
  RegistryHead() = nullptr;
  theFootstepLists().Clear();
}

int EngineServices::PlaySoundAt(const char* name, const char* dir, const Vec3* position) {
  // A null position is passed on as null, which plays the sound without a place in the world.
  SoundPosition* pos = position ? PlaceSound(position->x, position->z, 0) : nullptr;
  return theSoundManager().PlayEffect(name, 0, dir, pos);
}

void EngineServices::PlaySoundRefAt(const SoundRef* ref, const Vec3* position) {
  if (!ref) return;
  SoundPosition* pos = position ? PlaceSound(position->x, position->z, 0) : nullptr;
  theSoundManager().PlayEffect(ref->file_name.c_str(), 0, ref->directory.c_str(), pos);
}

int EngineServices::PlaySoundRefAtEntity(const SoundRef* ref, const Entity* entity) {
  if (!ref) return 0;
  SoundPosition* pos = entity ? PlaceSound(entity->props.anim_position.x, entity->props.anim_position.z, 0) : nullptr;
  return theSoundManager().PlayEffect(ref->file_name.c_str(), 0, ref->directory.c_str(), pos);
}

int EngineServices::PlaySoundAtEntity(const char* name, const char* dir, const Entity* entity) {
  // Without an entity the sound plays without a position.
  SoundPosition* pos = entity ? PlaceSound(entity->props.anim_position.x, entity->props.anim_position.z, 0) : nullptr;
  return theSoundManager().PlayEffect(name, 0, dir, pos);
}

void EngineServices::SetEntityLoopSound(Entity* entity, int loopKind) {
  theSoundManager().SetEntityLoop(loopKind, entity);
}

int EngineServices::PlayRandomSound(SoundRef* const* list, unsigned count, const Entity* entity) {
  if (count == 0 || !list) return 0;
  unsigned r = static_cast<unsigned>(korv::rand());
  // A null slot in the list is allowed and means silence for that draw. The random number is used
  // up either way.
  const SoundRef* ref = list[r % count];
  if (!ref) return 0;
  SoundPosition* pos = entity ? PlaceSound(entity->props.anim_position.x, entity->props.anim_position.z, 1) : nullptr;
  return theSoundManager().PlayEffect(ref->file_name.c_str(), 0, ref->directory.c_str(), pos);
}

void EngineServices::PlayUnitSound(int kind, const Entity* entity) {
  // The kind is checked before it indexes the template's array.
  if (!entity || !entity->tmpl || kind < 0 || kind >= kVoiceKinds) return;
  int k = entity->tmpl->voice_lists[kind];
  // -1 marks a unit without a voice for this kind. With unit messages switched off nothing is
  // drawn from the random generator.
  if (!theGameOptions().unitMessages || k == -1) return;
  // The number comes from template data: it must name a loaded list.
  const UnitVoiceLists& lists = theUnitVoiceLists();
  if (k < 0 || k >= lists.count || k >= kMaxUnitVoiceLists) return;
  const StringList& files = lists.entries[k].files;
  int c = files.GetCount();
  // An empty list would make the remainder below divide by zero.
  if (c <= 0) return;
  int r = korv::rand();
  const char* file = files.Get(r % c);
  const Vec3& at = entity->props.anim_position;
  theSoundManager().PlayEffect(file, 0, "data\\sounds\\units", PlaceSound(at.x, at.z, 1));
}

float EngineServices::GetGameTime() { return theFrameClock().gameTime; }
float EngineServices::GetGameTimeDelta() { return theFrameClock().gameDelta; }
float EngineServices::GetRealTime() { return theFrameClock().realTime; }

// Only nodes whose matrix differs between the two frames get their light invalidated, so still
// parts of a model cost nothing. The same frame again returns at once.
void EngineServices::SetEntityFrame(Entity* entity, uint32_t frame) {
  if (!entity || !entity->props.mesh || !entity->renderer || frame == entity->props.frame) return;
  const ConstAnim* anim = entity->props.mesh;
  int allowance = RelightAllowance(crGetFps());
  int current = static_cast<int>(entity->props.frame), next = static_cast<int>(frame);
  for (int i = 0; i < anim->node_count(); ++i)
    if (anim->matrix_index(i, current) != anim->matrix_index(i, next)) entity->renderer->invalidate_light(i, allowance);
  entity->props.frame = frame;
}

// Swaps the model in a fixed order: everything built on the old mesh is taken down while that mesh
// is still set, then the new mesh goes in and pose, renderer and node links are built from it.
// Giving the present model again does nothing, so running emitters survive.
void EngineServices::SetEntityModel(Entity* entity, ConstAnim* model) {
  if (!entity || !model || model == entity->props.mesh) return;
  entity->UnbindMeshNodes();
  EntityProps& p = entity->props;
  if (!p.node_effects.empty()) {
    // Slots hold emitter ids, with -1 for none. They must be stopped before the list is cleared,
    // or their ids would be lost.
    for (int id : p.node_effects)
      if (id != -1) StopParticleEmitter(id);
    p.node_effects.clear();
  }
  if (p.pose) {
    // The pose belongs to the entity: free releases what it holds, then the object itself is
    // deleted.
    p.pose->free();
    delete p.pose;
    p.pose = nullptr;
  }
  DestroyEntityRenderer(entity);
  p.mesh = model;
  p.pose = new AnimPose();
  p.pose->init(model);
  CreateEntityRenderer(entity);
  int n = model->node_count();
  bool emitters = false;
  for (int i = 0; i < n && !emitters; ++i) emitters = model->node_type(i) == kEmitterNodeType;
  // One slot per node, so the node number is the index. Models without emitter nodes keep the list
  // empty.
  if (n > 0 && emitters) p.node_effects.assign(static_cast<size_t>(n), -1);
  entity->BindMeshNodes();
}

void EngineServices::SetEntityPosition(Entity* entity, const Vec3* position) {
  if (!entity || !position) return;
  entity->props.anim_position.x = position->x;
  entity->props.anim_position.y = position->y;
  entity->props.anim_position.z = position->z;
}

void EngineServices::SetEntityOrientation(Entity* entity, const Quat* q) {
  // The test is against the stored orientation, not the last one asked for, so tiny turns are
  // dropped one by one but a slow turn still takes effect once its sum passes the limit.
  if (!entity || !q || !HasQuatChanged(&entity->props.orientation, q)) return;
  entity->props.orientation = *q;
  entity->RelightAllNodes();
}

int EngineServices::GetZero(int, int32_t* out) {
  if (out) *out = 0;
  return 0;
}

float EngineServices::GetGroundHeight(float x, float z) { return theGrid ? theGrid->ground_height_at(x, z) : 0.0f; }
float EngineServices::GetSurfaceHeight(float x, float z) {
  // Without a grid the surface is at sea level, whereas the ground height above falls back to 0.
  return theGrid ? theGrid->height_at(x, z) : static_cast<float>(kSeaLevel);
}

namespace {
// The wave's table sine of an angle in radians.
float WaveSine(float angle) {
  // Table steps per radian, about 163, so an angle of 1.0 lands on entry 162. The mask wraps whole
  // turns and negative indices: 1024 becomes 0 and -1 becomes 1023.
  const float s = 1024.0f / 6.2831855f;
  return crSinTable[static_cast<uint32_t>(TruncWrap(angle * s)) & 1023u];
}
}  // namespace

float EngineServices::GetWaveHeight(float x, float z, float t) {
  if (!theGrid) return 0.0f;
  const float* w = theGrid->get_wave_params();
  const float a1 = w[0], a2 = w[1], k1 = w[2], k2 = w[3], w1 = w[4], w2 = w[5];
  float t1 = w1 * t, t2 = w2 * t;
  // The sum of two waves, each the product of a sine along x and one along z. The first two
  // parameters are heights, the next two scale the position and the last two scale the time.
  return a1 * WaveSine(k1 * x + t1) * WaveSine(k1 * z + t1) + a2 * WaveSine(k2 * x + t2) * WaveSine(k2 * z + t2);
}

// Fills an n by n grid with the values GetWaveHeight would give, but takes the sines once per
// column and row: for n = 16 that is 64 table reads instead of 1024.
void EngineServices::GetWaveHeights(float x0, float z0, float step, int n, float t, float* out) {
  constexpr int kMax = 16;
  // Outside 1 to 16 nothing is written, so the caller's buffer keeps its old contents. The limit
  // is the size of the arrays below.
  if (n <= 0 || n > kMax) return;
  if (!theGrid) {
    std::fill(out, out + n * n, 0.0f);
    return;
  }
  const float* w = theGrid->get_wave_params();
  const float a1 = w[0], a2 = w[1], k1 = w[2], k2 = w[3], w1 = w[4], w2 = w[5];
  float t1 = w1 * t, t2 = w2 * t;
  float sx1[kMax], sx2[kMax], sz1[kMax], sz2[kMax];
  for (int i = 0; i < n; ++i) {
    const float x = x0 + step * static_cast<float>(i), z = z0 + step * static_cast<float>(i);
    sx1[i] = WaveSine(k1 * x + t1);
    sx2[i] = WaveSine(k2 * x + t2);
    sz1[i] = WaveSine(k1 * z + t1);
    sz2[i] = WaveSine(k2 * z + t2);
  }
  // Rows run along z and columns along x: with n = 4, out[6] is j = 1, i = 2, the point x0 + 2
  // steps, z0 + 1 step.
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) out[j * n + i] = a1 * sx1[i] * sz1[j] + a2 * sx2[i] * sz2[j];
}
