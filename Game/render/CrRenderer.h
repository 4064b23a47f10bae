#pragma once
// The one renderer state behind the cr functions. Only the render layer includes this.
#include <cstdint>

#include "platform/d3d7/D3d7.h"
#include "render/CrDevice.h"
#include "render/CrFrame.h"

struct CrRenderer {
  d3d7::WindowHandle window = nullptr;
  // Objects of the enumeration (held only while it runs).
  d3d7::DirectDraw* enumDirectDraw = nullptr;
  d3d7::Direct3D* enumDirect3D = nullptr;
  // The open device.
  d3d7::DirectDraw* directDraw = nullptr;
  d3d7::Direct3D* direct3D = nullptr;
  d3d7::Surface* primary = nullptr;
  d3d7::Surface* backBuffer = nullptr;
  d3d7::Surface* zBuffer = nullptr;
  d3d7::Device* device = nullptr;

  DDDeviceInfo* deviceList = nullptr;
  DDDeviceInfo* selectedDriver = nullptr;
  D3DDeviceInfo* selectedDevice = nullptr;

  int screenWidth = 0;
  int screenHeight = 0;
  int windowed = 0;
  PixelFormatInfo zFormat = {};
  uint32_t stencilBits = 0;
  // Outer rectangle the window was given by crSetMode (left, top, right, bottom).
  int windowRect[4] = {};
  float sqrtTable[1025] = {};

  // Frames.
  uint32_t fpsWindowStart = 0;
  int fpsFrames = 0;
  float fps = 0.0f;
  int fpsRounded = 0;
  uint32_t lastTexStatsTime = 0;
  uint32_t clearColor = 0;
  int clearTarget = 1;
  int showStats = 0;
  char statsText[1024] = {};
  int viewport[4] = {};
  uint32_t renderStates[256] = {};
  uint32_t stageStates[8 * 32] = {};
  TextureSlot boundSlot[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  d3d7::Surface* boundSurface[8] = {};
  uint32_t stateBlocks[1024] = {};
  CrTickSource tickSource = nullptr;
};

CrRenderer& crR();

// Fills both caches with the never-valid value so that every first set reaches the device.
void crResetStateCaches();
void crClearStateBlockTable();
uint32_t crTicks();
// Marks the device lost after a failing call.
void crMarkLost();
// Shared system metrics of the window sizing and the windowed present.
enum { CR_SM_CXDLGFRAME = 3, CR_SM_CYDLGFRAME = 3, CR_SM_CYCAPTION = 19 };

// Frame statistics of a queued deferred batch.
void crCountDeferredBatch(uint32_t type, int count);
// Releases every vertex buffer and selects none.
void crFreeAllVertexBuffers();
