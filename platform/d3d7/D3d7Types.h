#pragma once
// Numbers and records of the DirectDraw 7 / Direct3D 7 stand-in. The values are the ones the
// render layer uses and stores in data (blend factors, state numbers, vertex formats, lock flags),
// so they keep their meaning; record sizes that the device cache file writes are fixed.
// No SDL, GL or EGL here: game code sees only this header and D3d7.h.
#include <cstddef>
#include <cstdint>

namespace d3d7 {

using HResult = int32_t;
constexpr HResult kOk = 0;
constexpr HResult kFalse = 1;  // success, nothing done
// Failures are negative.
constexpr HResult kErrGeneric = int32_t(0x80004005u);
constexpr HResult kErrOutOfMemory = int32_t(0x8007000Eu);
constexpr HResult kErrInvalidParams = int32_t(0x80070057u);
constexpr HResult kErrUnsupported = int32_t(0x80004001u);
constexpr HResult kErrSurfaceLost = int32_t(0x887601C2u);
constexpr HResult kErrWrongMode = int32_t(0x8876024Bu);
constexpr HResult kErrNoExclusiveMode = int32_t(0x887600E1u);
constexpr HResult kErrInvalidCaps = int32_t(0x88760064u);
constexpr HResult kErrNotLocked = int32_t(0x887602E6u);
constexpr HResult kErrSurfaceBusy = int32_t(0x887601AEu);
constexpr HResult kErrNotFound = int32_t(0x887600FFu);
constexpr HResult kErrInvalidState = int32_t(0x887602EAu);
constexpr HResult kErrNoDevice = int32_t(0x887602F0u);
inline bool Failed(HResult hr) { return hr < 0; }
inline const char* ErrorName(HResult hr) {
  switch (hr) {
    case kOk: return "ok";
    case kFalse: return "false";
    case kErrOutOfMemory: return "out of memory";
    case kErrInvalidParams: return "invalid parameters";
    case kErrUnsupported: return "unsupported";
    case kErrSurfaceLost: return "surface lost";
    case kErrWrongMode: return "wrong mode";
    case kErrNoExclusiveMode: return "no exclusive mode";
    case kErrInvalidCaps: return "invalid caps";
    case kErrNotLocked: return "not locked";
    case kErrSurfaceBusy: return "surface busy";
    case kErrNotFound: return "not found";
    case kErrInvalidState: return "invalid state";
    case kErrNoDevice: return "no device";
    default: return "failed";
  }
}

// Enumeration callbacks answer these.
constexpr int kEnumCancel = 0;
constexpr int kEnumContinue = 1;

// Render states (numbering of the render layer's data).
namespace rs {
constexpr uint32_t ZEnable = 7, FillMode = 8, ShadeMode = 9, ZWriteEnable = 14,
                   AlphaTestEnable = 15, LastPixel = 16, SrcBlend = 19, DestBlend = 20,
                   CullMode = 22, ZFunc = 23, AlphaRef = 24, AlphaFunc = 25, DitherEnable = 26,
                   AlphaBlendEnable = 27, FogEnable = 28, SpecularEnable = 29, FogColor = 34,
                   FogTableMode = 35, FogStart = 36, FogEnd = 37, FogDensity = 38,
                   ColorKeyEnable = 41, ZBias = 47, RangeFogEnable = 48, StencilEnable = 52,
                   StencilFail = 53, StencilZFail = 54, StencilPass = 55, StencilFunc = 56,
                   StencilRef = 57, StencilMask = 58, StencilWriteMask = 59, TextureFactor = 60,
                   Wrap0 = 128, Clipping = 136, Lighting = 137, Ambient = 139,
                   FogVertexMode = 140, ColorVertex = 141, LocalViewer = 142,
                   NormalizeNormals = 143, ClipPlaneEnable = 152;
constexpr uint32_t kCount = 256;
}  // namespace rs

// Texture-stage states.
namespace tss {
constexpr uint32_t ColorOp = 1, ColorArg1 = 2, ColorArg2 = 3, AlphaOp = 4, AlphaArg1 = 5,
                   AlphaArg2 = 6, BumpEnvMat00 = 7, BumpEnvMat01 = 8, BumpEnvMat10 = 9,
                   BumpEnvMat11 = 10, TexCoordIndex = 11, AddressU = 13, AddressV = 14,
                   BorderColor = 15, MagFilter = 16, MinFilter = 17, MipFilter = 18,
                   MipMapLodBias = 19, MaxMipLevel = 20, MaxAnisotropy = 21, BumpEnvLScale = 22,
                   BumpEnvLOffset = 23, TextureTransformFlags = 24;
constexpr uint32_t kCount = 32;
constexpr uint32_t kStages = 8;
}  // namespace tss

// Texture operations (COLOROP / ALPHAOP values).
namespace top {
constexpr uint32_t Disable = 1, SelectArg1 = 2, SelectArg2 = 3, Modulate = 4, Modulate2x = 5,
                   Modulate4x = 6, Add = 7, AddSigned = 8, AddSigned2x = 9, Subtract = 10,
                   AddSmooth = 11, BlendDiffuseAlpha = 12, BlendTextureAlpha = 13,
                   BlendFactorAlpha = 14, BlendTextureAlphaPm = 15, BlendCurrentAlpha = 16,
                   PreModulate = 17, ModulateAlphaAddColor = 18, ModulateColorAddAlpha = 19,
                   ModulateInvAlphaAddColor = 20, ModulateInvColorAddAlpha = 21, BumpEnvMap = 22,
                   BumpEnvMapLuminance = 23, DotProduct3 = 24;
}  // namespace top

// Texture arguments: a source in the low bits plus modifiers.
namespace ta {
constexpr uint32_t Diffuse = 0, Current = 1, Texture = 2, TFactor = 3, Specular = 4,
                   SelectMask = 0x0F, Complement = 0x10, AlphaReplicate = 0x20;
}  // namespace ta

// Blend factors (SRCBLEND / DESTBLEND). Data files store these numbers.
namespace blend {
constexpr uint32_t Zero = 1, One = 2, SrcColor = 3, InvSrcColor = 4, SrcAlpha = 5,
                   InvSrcAlpha = 6, DestAlpha = 7, InvDestAlpha = 8, DestColor = 9,
                   InvDestColor = 10, SrcAlphaSat = 11, BothSrcAlpha = 12, BothInvSrcAlpha = 13;
}  // namespace blend

// Comparison functions (ZFUNC, ALPHAFUNC, STENCILFUNC).
namespace cmp {
constexpr uint32_t Never = 1, Less = 2, Equal = 3, LessEqual = 4, Greater = 5, NotEqual = 6,
                   GreaterEqual = 7, Always = 8;
}  // namespace cmp

namespace cull { constexpr uint32_t None = 1, CW = 2, CCW = 3; }
namespace fogmode { constexpr uint32_t None = 0, Exp = 1, Exp2 = 2, Linear = 3; }
namespace zbuf { constexpr uint32_t False = 0, True = 1, UseW = 2; }
namespace fill { constexpr uint32_t Point = 1, Wireframe = 2, Solid = 3; }
namespace shade { constexpr uint32_t Flat = 1, Gouraud = 2, Phong = 3; }
namespace stencilop {
constexpr uint32_t Keep = 1, Zero = 2, Replace = 3, IncrSat = 4, DecrSat = 5, Invert = 6,
                   Incr = 7, Decr = 8;
}  // namespace stencilop
// MAGFILTER / MINFILTER values; MIPFILTER has its own.
namespace texfilter { constexpr uint32_t Point = 1, Linear = 2, Anisotropic = 3; }
namespace mipfilter { constexpr uint32_t None = 1, Point = 2, Linear = 3; }
namespace address { constexpr uint32_t Wrap = 1, Mirror = 2, Clamp = 3, Border = 4; }

// Primitive types.
namespace prim {
constexpr uint32_t PointList = 1, LineList = 2, LineStrip = 3, TriangleList = 4,
                   TriangleStrip = 5, TriangleFan = 6;
}  // namespace prim

// Transform states.
namespace ts {
constexpr uint32_t World = 1, View = 2, Projection = 3, World1 = 4, World2 = 5, World3 = 6,
                   Texture0 = 16, Texture7 = 23;
}  // namespace ts

// Flexible vertex format bits.
namespace fvf {
constexpr uint32_t PositionMask = 0x00E, Xyz = 0x002, XyzRhw = 0x004, XyzB1 = 0x006,
                   Normal = 0x010, Diffuse = 0x040, Specular = 0x080, TexCountMask = 0xF00,
                   TexCountShift = 8, Tex1 = 0x100, Tex2 = 0x200;
constexpr uint32_t StdVertex = 0x1C2, TerrainVertex = 0x242, ScreenVertex = 0x1C4;
}  // namespace fvf
// Bytes per vertex of a format (0 for an unknown position type).
uint32_t FvfVertexSize(uint32_t format);

// Lock flags (surfaces and vertex buffers).
namespace lock {
constexpr uint32_t Wait = 0x1, ReadOnly = 0x10, WriteOnly = 0x20, NoSysLock = 0x800,
                   NoOverwrite = 0x1000, DiscardContents = 0x2000, DoNotWait = 0x4000;
}  // namespace lock

// Surface capabilities, first word.
namespace caps {
constexpr uint32_t BackBuffer = 0x4, Complex = 0x8, Flip = 0x10, OffscreenPlain = 0x40,
                   PrimarySurface = 0x200, SystemMemory = 0x800, Texture = 0x1000,
                   Device3D = 0x2000, VideoMemory = 0x4000, ZBuffer = 0x20000,
                   MipMap = 0x400000, LocalVidMem = 0x10000000;
}  // namespace caps
// Surface capabilities, second word.
namespace caps2 {
constexpr uint32_t HintDynamic = 0x4, HintStatic = 0x8, TextureManage = 0x10, CubeMap = 0x200,
                   CubeMapPositiveX = 0x400, CubeMapNegativeX = 0x800,
                   CubeMapPositiveY = 0x1000, CubeMapNegativeY = 0x2000,
                   CubeMapPositiveZ = 0x4000, CubeMapNegativeZ = 0x8000,
                   CubeMapAllFaces = 0xFC00, MipMapSubLevel = 0x10000;
}  // namespace caps2
// Which fields of a SurfaceDesc are valid.
namespace sd {
constexpr uint32_t Caps = 0x1, Height = 0x2, Width = 0x4, Pitch = 0x8, BackBufferCount = 0x20,
                   LpSurface = 0x800, PixelFormat = 0x1000, MipMapCount = 0x20000,
                   RefreshRate = 0x40000, TextureStage = 0x100000;
}  // namespace sd
// Pixel format flags.
namespace pf {
constexpr uint32_t AlphaPixels = 0x1, Alpha = 0x2, FourCC = 0x4, Rgb = 0x40, ZBuffer = 0x400,
                   StencilBuffer = 0x4000, Luminance = 0x20000, BumpLuminance = 0x40000,
                   BumpDuDv = 0x80000;
}  // namespace pf
// Cooperative levels.
namespace coop {
constexpr uint32_t FullScreen = 0x1, AllowReboot = 0x2, NoWindowChanges = 0x4, Normal = 0x8,
                   Exclusive = 0x10, AllowModeX = 0x40, Multithreaded = 0x400, FpuSetup = 0x200,
                   FpuPreserve = 0x1000;
}  // namespace coop
namespace clear { constexpr uint32_t Target = 0x1, ZBuffer = 0x2, Stencil = 0x4; }
namespace blt { constexpr uint32_t ColorFill = 0x400, Wait = 0x1000000, DoNotWait = 0x8000000; }
namespace flip { constexpr uint32_t Wait = 0x1; }
// DirectDrawEnumerateEx flags.
namespace enumex {
constexpr uint32_t AttachedSecondaryDevices = 0x1, DetachedSecondaryDevices = 0x2,
                   NonDisplayDevices = 0x4;
}  // namespace enumex
// EnumDisplayModes flags.
namespace edm { constexpr uint32_t RefreshRates = 0x1, StandardVgaModes = 0x2; }
// Device capabilities (DeviceDesc7::devCaps).
namespace devcaps {
constexpr uint32_t FloatTlVertex = 0x100, TlVertexSystemMemory = 0x40,
                   TexturesFromVideoMemory = 0x200, DrawPrimitives2 = 0x2000,
                   HwTransformAndLight = 0x10000, HwRasterization = 0x80000;
}  // namespace devcaps
// Triangle texture capabilities (PrimCaps::textureCaps).
namespace texcaps {
constexpr uint32_t Perspective = 0x1, Pow2 = 0x2, Alpha = 0x4, Transparency = 0x8,
                   SquareOnly = 0x20, CubeMap = 0x800;
}  // namespace texcaps
// Texture operation capabilities (DeviceDesc7::textureOpCaps): bit (op - 1).
namespace texopcaps {
constexpr uint32_t Bit(uint32_t op) { return 1u << (op - 1); }
constexpr uint32_t BumpEnvMap = 0x200000, BumpEnvMapLuminance = 0x400000;
}  // namespace texopcaps
// Vertex buffer capabilities.
namespace vbcaps {
constexpr uint32_t DoNotClip = 0x1, SystemMemory = 0x800, WriteOnly = 0x10000;
}  // namespace vbcaps
// State block types.
namespace sbt { constexpr uint32_t All = 1, PixelState = 2, VertexState = 3; }
// GetInfo identifiers.
namespace devinfo { constexpr uint32_t TextureManager = 1, Texturing = 3; }

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0, data3 = 0;
  uint8_t data4[8] = {};
};
static_assert(sizeof(Guid) == 16);
bool operator==(const Guid& a, const Guid& b);

// 32 bytes. For a z-buffer format bitCount is the z depth and rMask the stencil depth (the words
// at offsets 12 and 16), gMask the z mask and bMask the stencil mask.
struct PixelFormat {
  uint32_t size = sizeof(PixelFormat);
  uint32_t flags = 0;
  uint32_t fourCC = 0;
  uint32_t bitCount = 0;
  uint32_t rMask = 0, gMask = 0, bMask = 0, aMask = 0;
};
static_assert(sizeof(PixelFormat) == 32);
inline uint32_t ZBufferBits(const PixelFormat& p) { return p.bitCount; }
inline uint32_t StencilBits(const PixelFormat& p) { return p.rMask; }

struct SurfaceCaps {
  uint32_t caps = 0, caps2 = 0, caps3 = 0, caps4 = 0;
};

struct SurfaceDesc {
  uint32_t size = sizeof(SurfaceDesc);
  uint32_t flags = 0;  // sd::
  uint32_t height = 0, width = 0;
  int32_t pitch = 0;  // bytes per row
  uint32_t backBufferCount = 0;
  uint32_t mipMapCount = 0;
  uint32_t refreshRate = 0;
  void* surface = nullptr;  // locked pixels
  PixelFormat pixelFormat;
  SurfaceCaps caps;
  uint32_t textureStage = 0;
};

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct BltFx {
  uint32_t size = sizeof(BltFx);
  uint32_t fillColor = 0;  // in the destination's pixel format
};

struct Viewport {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  float minZ = 0.0f, maxZ = 1.0f;
};

// Row vectors: a point is multiplied from the left, the translation is row 3.
struct Matrix {
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

struct VertexBufferDesc {
  uint32_t size = sizeof(VertexBufferDesc);
  uint32_t caps = 0;  // vbcaps::
  uint32_t fvf = 0;
  uint32_t numVertices = 0;
};
static_assert(sizeof(VertexBufferDesc) == 16);

// Driver capabilities: 380 bytes, size first. Only a few words carry meaning here.
struct DriverCaps {
  uint32_t size = sizeof(DriverCaps);
  uint32_t caps = 0, caps2 = 0;
  uint32_t vidMemTotal = 0, vidMemFree = 0;
  uint8_t reserved[360] = {};
};
static_assert(sizeof(DriverCaps) == 380);

struct PrimCaps {
  uint32_t size = sizeof(PrimCaps);
  uint32_t miscCaps = 0, rasterCaps = 0, zCmpCaps = 0, srcBlendCaps = 0, destBlendCaps = 0,
           alphaCmpCaps = 0, shadeCaps = 0, textureCaps = 0, textureFilterCaps = 0,
           textureBlendCaps = 0, textureAddressCaps = 0, stippleWidth = 0, stippleHeight = 0;
};
static_assert(sizeof(PrimCaps) == 56);

// A 3D device's description: 236 bytes, the device GUID at offset 196.
struct DeviceDesc7 {
  uint32_t devCaps = 0;  // devcaps::
  PrimCaps lineCaps;
  PrimCaps triCaps;
  uint32_t renderBitDepth = 0, zBufferBitDepth = 0;
  uint32_t minTextureWidth = 0, minTextureHeight = 0, maxTextureWidth = 0, maxTextureHeight = 0;
  uint32_t maxTextureRepeat = 0, maxTextureAspectRatio = 0, maxAnisotropy = 0;
  float guardBandLeft = 0, guardBandTop = 0, guardBandRight = 0, guardBandBottom = 0;
  float extentsAdjust = 0;
  uint32_t stencilCaps = 0, fvfCaps = 0, textureOpCaps = 0;
  uint16_t maxTextureBlendStages = 0, maxSimultaneousTextures = 0;
  uint32_t maxActiveLights = 0;
  float maxVertexW = 0;
  Guid deviceGuid;
  uint16_t maxUserClipPlanes = 0, maxVertexBlendMatrices = 0;
  uint32_t vertexProcessingCaps = 0;
  uint32_t reserved[4] = {};
};
static_assert(sizeof(DeviceDesc7) == 236);
static_assert(offsetof(DeviceDesc7, deviceGuid) == 196);

// Identifies a driver and its version: 1072 bytes. A change of any byte makes a device cache
// stale.
struct DeviceIdentifier {
  char driver[512] = {};
  char description[512] = {};
  uint64_t driverVersion = 0;
  uint32_t vendorId = 0, deviceId = 0, subSysId = 0, revision = 0;
  Guid deviceIdentifier;
  uint32_t whqlLevel = 0;
};
static_assert(sizeof(DeviceIdentifier) == 1072);

// GetInfo records: 44 and 40 bytes.
struct TextureManagerInfo {
  uint32_t thrashing = 0, approxBytesDownloaded = 0, numEvicts = 0, numVidCreates = 0,
           lastPri = 0, numTexturesUsed = 0, numUsedTexInVid = 0, workingSet = 0,
           workingSetBytes = 0, totalManaged = 0, totalBytes = 0;
};
static_assert(sizeof(TextureManagerInfo) == 44);
struct TexturingInfo {
  uint32_t numLoads = 0, approxBytesLoaded = 0, numPreLoads = 0, numSet = 0, numCreates = 0,
           numDestroys = 0, numSetPriorities = 0, numSetLods = 0, numLocks = 0, numGetDcs = 0;
};
static_assert(sizeof(TexturingInfo) == 40);

}  // namespace d3d7
