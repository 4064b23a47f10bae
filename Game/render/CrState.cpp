// Render-state and texture-stage caches, texture binding, the state presets, viewport, clip
// planes, state blocks and the fade table. Every state goes through the caches so that nothing
// reaches the driver twice in a row.
#include <cmath>
#include <cstring>

#include "render/CrRenderer.h"
#include "render/CrTexture.h"
#include "services/CLogManager.h"

using namespace d3d7;

// Stays zero until crBuildFogTable fills it.
uint8_t crFadeTable[256];

namespace {
// No real state has this value, so the first set after a reset always reaches the device.
constexpr uint32_t kUnknownState = 0xFEFEFEFEu;
}  // namespace

// Marks both caches as unknown without touching the device. It has to run whenever the device may
// hold states the caches did not set, such as after a device change or an applied state block, or
// a set equal to the old cached value is skipped.
void crResetStateCaches() {
  CrRenderer& r = crR();
  for (uint32_t& v : r.renderStates) v = kUnknownState;
  for (uint32_t& v : r.stageStates) v = kUnknownState;
}

void crClearStateBlockTable() {
  // The blocks themselves belonged to the previous device.
  std::memset(crR().stateBlocks, 0, sizeof(crR().stateBlocks));
}

void crSetRenderState(uint32_t state, uint32_t value) {
  CrRenderer& r = crR();
  if (state >= rs::kCount) {
    if (r.device) r.device->SetRenderState(state, value);
    return;
  }
  if (r.renderStates[state] == value) return;
  if (r.device) r.device->SetRenderState(state, value);
  // Stored even with no device, so a device that arrives later needs crResetStateCaches first, or
  // equal values would be held back from it.
  r.renderStates[state] = value;
}

void crSetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
  CrRenderer& r = crR();
  if (stage >= tss::kStages || type >= tss::kCount) {
    if (r.device) r.device->SetTextureStageState(stage, type, value);
    return;
  }
  // The check on type above keeps a too large type from landing in the entries of the next stage.
  uint32_t& cached = r.stageStates[stage * tss::kCount + type];
  if (cached == value) return;
  if (r.device) r.device->SetTextureStageState(stage, type, value);
  cached = value;
}

// Returns true when the stage got a different surface. Surfaces are compared, not slots, so a slot
// refilled with another surface is bound again. An empty slot yields a null surface, which clears
// the stage.
bool crTBind(TextureSlot slot, int stage) {
  CrRenderer& r = crR();
  if (stage < 0 || stage >= int(tss::kStages)) return false;
  r.boundSlot[stage] = slot;
  Surface* surface = crTGetSurface(slot);
  if (surface == r.boundSurface[stage]) return false;
  r.boundSurface[stage] = surface;
  if (r.device) r.device->SetTexture(uint32_t(stage), surface);
  return true;
}

TextureSlot crTBound(int stage) {
  if (stage < 0 || stage >= int(tss::kStages)) return -1;
  return crR().boundSlot[stage];
}

void crSetTexAddress(uint32_t u, uint32_t v, uint32_t stage) {
  crSetTextureStageState(stage, tss::AddressU, u);
  crSetTextureStageState(stage, tss::AddressV, v);
}

void crSetBlend(uint32_t source, uint32_t destination) {
  // One and Zero compute source * 1 + frame * 0, a plain overwrite, so blending is switched off
  // for them as it is for source 0.
  if (source == 0 || (source == blend::One && destination == blend::Zero)) {
    crSetRenderState(rs::AlphaBlendEnable, 0);
    crSetRenderState(rs::SrcBlend, blend::One);
    crSetRenderState(rs::DestBlend, blend::Zero);
    return;
  }
  crSetRenderState(rs::AlphaBlendEnable, 1);
  crSetRenderState(rs::SrcBlend, source);
  crSetRenderState(rs::DestBlend, destination);
}

void crSetAlphaTest(uint32_t function, uint32_t reference) {
  if (function == 0) {
    crSetRenderState(rs::AlphaTestEnable, 0);
    return;
  }
  crSetRenderState(rs::AlphaTestEnable, 1);
  crSetRenderState(rs::AlphaRef, reference);
  crSetRenderState(rs::AlphaFunc, function);
}

void crSetColorOp(uint32_t op, uint32_t arg1, uint32_t arg2, uint32_t stage) {
  crSetTextureStageState(stage, tss::ColorOp, op);
  crSetTextureStageState(stage, tss::ColorArg1, arg1);
  crSetTextureStageState(stage, tss::ColorArg2, arg2);
}

void crSetAlphaOp(uint32_t op, uint32_t arg1, uint32_t arg2, uint32_t stage) {
  crSetTextureStageState(stage, tss::AlphaOp, op);
  crSetTextureStageState(stage, tss::AlphaArg1, arg1);
  crSetTextureStageState(stage, tss::AlphaArg2, arg2);
}

namespace {
void DisableStage(uint32_t stage) {
  crSetColorOp(top::Disable, ta::Diffuse, ta::Diffuse, stage);
  crSetAlphaOp(top::Disable, ta::Diffuse, ta::Diffuse, stage);
}

// With alphaToo false, stage 0 keeps the alpha operation of an earlier call. Preset 0 can accept
// that because its blending and alpha test are off; preset 2 sets its own straight after.
void ModulateStage0(bool alphaToo) {
  crSetColorOp(top::Modulate, ta::Texture, ta::Diffuse, 0);
  if (alphaToo) crSetAlphaOp(top::Modulate, ta::Texture, ta::Diffuse, 0);
}
}  // namespace

// A preset sets just the states it names. Preset 3 turns depth, fog and specular off and no other
// preset turns them back on, so the caller has to. An unknown number changes the texture
// coordinate indices and nothing else.
void crSetRenderMode(int preset) {
  for (uint32_t stage = 0; stage < 3; ++stage)
    crSetTextureStageState(stage, tss::TexCoordIndex, stage);
  switch (preset) {
    case 0:  // opaque textured
      crSetBlend(blend::One, blend::Zero);
      crSetAlphaTest(0, 0);
      ModulateStage0(false);
      DisableStage(1);
      DisableStage(2);
      break;
    case 1:  // alpha blend
    case 3:  // screen overlay
      crSetBlend(blend::SrcAlpha, blend::InvSrcAlpha);
      crSetAlphaTest(cmp::Greater, 0);
      ModulateStage0(true);
      DisableStage(1);
      DisableStage(2);
      if (preset == 3) {
        crSetRenderState(rs::CullMode, cull::CCW);
        crSetRenderState(rs::ZWriteEnable, 0);
        crSetRenderState(rs::ZEnable, 0);
        crSetTexAddress(address::Clamp, address::Clamp, 0);
        crSetRenderState(rs::SpecularEnable, 0);
        crSetRenderState(rs::FogEnable, 0);
      }
      break;
    case 2:  // multiplicative
      // The result is the frame times the stage colour: 0.8 under 0.5 becomes 0.4, and white
      // leaves the frame as it is.
      crSetBlend(blend::Zero, blend::SrcColor);
      crSetAlphaTest(cmp::Greater, 0);
      ModulateStage0(false);
      crSetAlphaOp(top::SelectArg1, ta::Texture, ta::Diffuse, 0);
      DisableStage(1);
      DisableStage(2);
      break;
    case 4:  // two textures
      crSetBlend(blend::One, blend::Zero);
      crSetAlphaTest(0, 0);
      crSetColorOp(top::SelectArg1, ta::Texture, ta::Diffuse, 0);
      // A stage whose colour runs needs a defined alpha: pass it through rather than disable it.
      crSetAlphaOp(top::SelectArg1, ta::Texture, ta::Diffuse, 0);
      // Stage 0 delivers the first texture and this stage multiplies it by the second, so 0.5 and
      // 0.5 give 0.25. The vertex colour plays no part.
      crSetColorOp(top::Modulate, ta::Texture, ta::Current, 1);
      crSetAlphaOp(top::SelectArg2, ta::Texture, ta::Current, 1);
      DisableStage(2);
      break;
    default:
      break;
  }
}

int crSetViewport(int x, int y, int width, int height) {
  CrRenderer& r = crR();
  // An x of -1 asks for the whole screen; the other three arguments are then ignored.
  if (x == -1) {
    x = 0;
    y = 0;
    width = r.screenWidth;
    height = r.screenHeight;
  }
  // Stored before the device is checked, so crGetViewport reports the last request even when this
  // call returns an error.
  r.viewport[0] = x;
  r.viewport[1] = y;
  r.viewport[2] = width;
  r.viewport[3] = height;
  if (!r.device) return kErrNoDevice;
  Viewport vp;
  vp.x = uint32_t(x);
  vp.y = uint32_t(y);
  vp.width = uint32_t(width);
  vp.height = uint32_t(height);
  vp.minZ = 0.0f;
  vp.maxZ = 1.0f;
  return r.device->SetViewport(vp);
}

void crGetViewport(int* x, int* y, int* width, int* height) {
  const CrRenderer& r = crR();
  *x = r.viewport[0];
  *y = r.viewport[1];
  *width = r.viewport[2];
  *height = r.viewport[3];
}

void crSetClearColor(uint32_t argb) {
  CrRenderer& r = crR();
  r.clearColor = argb;
  // The top byte acts as a switch: 0x00204060 gives 1, 0xFF204060 gives 0.
  r.clearTarget = (argb >> 24) == 0 ? 1 : 0;
}

int crSetClipPlane(int index, float a, float b, float c, float d) {
  CrRenderer& r = crR();
  if (!r.device || index < 0) return -1;
  const float plane[4] = {a, b, c, d};
  return Failed(r.device->SetClipPlane(uint32_t(index), plane)) ? -1 : 0;
}

int crEnableClipPlanes(uint32_t mask) {
  CrRenderer& r = crR();
  if (!r.device) return -1;
  // Calls the device directly and so can report its result, which crSetRenderState drops. Bit n of
  // the mask switches plane n.
  return Failed(r.device->SetRenderState(rs::ClipPlaneEnable, mask)) ? -1 : 0;
}

// The table falls from 255 towards 0, with fractions cut off. At entry 128, power 1 gives 127 and
// power 2 gives 0.75 * 255 = 191. The power must not be negative, since pow would then exceed 1
// and the product would leave the byte range.
void crBuildFogTable(float power) {
  for (int i = 0; i < 256; ++i)
    crFadeTable[i] = uint8_t((1.0f - std::pow(float(i) / 256.0f, power)) * 255.0f);
}

int crCreateStateBlock() {
  CrRenderer& r = crR();
  int index = -1;
  for (int i = 0; i < 1024; ++i) {
    if (r.stateBlocks[i] == 0) {
      index = i;
      break;
    }
  }
  if (index < 0) return -1;
  uint32_t handle = 0;
  // Handle 0 counts as a failure, because storing it would leave the entry looking free.
  if (!r.device || Failed(r.device->CreateStateBlock(sbt::All, &handle)) || handle == 0) return -2;
  r.stateBlocks[index] = handle;
  return index;
}

int crApplyStateBlock(int index) {
  CrRenderer& r = crR();
  if (index < 0 || index >= 1024 || r.stateBlocks[index] == 0) return -1;
  if (!r.device || Failed(r.device->ApplyStateBlock(r.stateBlocks[index]))) return -2;
  // The block changed states behind the caches' back.
  crResetStateCaches();
  return 0;
}

int crDeleteStateBlock(int index) {
  CrRenderer& r = crR();
  if (index < 0 || index >= 1024 || r.stateBlocks[index] == 0) return -1;
  if (!r.device || Failed(r.device->DeleteStateBlock(r.stateBlocks[index]))) return -2;
  // Cleared after the device has deleted the block, so after a -2 the index is still valid and the
  // delete can be tried again.
  r.stateBlocks[index] = 0;
  return 0;
}
