/*
 * Answers the DirectDraw and Direct3D 7 interfaces in memory, with no graphics device behind them,
 * and keeps a log of calls for tests to inspect. CreateDirectDraw hands out the root object, which
 * makes surfaces, clippers and the Direct3D object; that one makes devices and vertex buffers. A
 * typical method gets its starting result from Enter, runs its checks and changes state only while
 * that is kOk, then logs the outcome, so failed calls appear in the log too. The objects share the
 * system's scripted failures, lost-device flag, format lists and the recording and drawing
 * switches.
 */
#include "platform/d3d7/RecordingSystem.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <map>
#include <sstream>

#include "platform/d3d7/SurfacePlan.h"

namespace d3d7 {

namespace {

// Marks the fake's objects so that calls can log the ids of the objects they are given.
struct FakeTag {
  virtual ~FakeTag() = default;
  // Set by the Fake constructor from the system's counter and read back through RecordingId.
  uint32_t fakeId = 0;
};

int64_t Id(const Object* o) { return RecordingId(o); }

// A null rectangle becomes four times -1, so the arguments after it keep their positions in the
// log whether or not a rectangle was passed.
std::vector<int64_t> RectArgs(const Rect* r) {
  if (!r) return {-1, -1, -1, -1};
  return {r->left, r->top, r->right, r->bottom};
}

// Joins one interface with the tag and the link to the system, so the concrete classes below hold
// just their own state and behaviour. Construction and destruction are reported to the system in
// pairs.
template <class Base>
class Fake : public Base, public FakeTag {
 protected:
  explicit Fake(RecordingSystem* sys) : sys_(sys) {
    fakeId = sys->NewObjectId();
    sys->ObjectCreated();
  }
  ~Fake() override { sys_->ObjectDestroyed(); }
  // Pass lossAffects for calls that must fail with kErrSurfaceLost while the device is lost.
  // Without it only a failure scripted through FailNext can stop the call here.
  HResult Enter(const char* method, bool lossAffects = false) {
    return sys_->Enter(method, fakeId, lossAffects);
  }
  // The arguments become a vector only when the system records: a silent system costs the
  // caller no allocation.
  HResult Rec(const char* method, std::initializer_list<int64_t> args, HResult hr) {
    // Calls with a braced list, even an empty one, choose this overload, so the vector is first
    // built inside the condition.
    if (sys_->recording()) sys_->Record(method, fakeId, std::vector<int64_t>(args), hr);
    return hr;
  }
  // For argument lists put together at run time. The callers test recording() themselves before
  // building a long one.
  HResult Rec(const char* method, std::vector<int64_t> args, HResult hr) {
    if (sys_->recording()) sys_->Record(method, fakeId, std::move(args), hr);
    return hr;
  }
  // Not owned. The destructor still calls through it, so the system must outlive every object,
  // including those kept alive by a leftover reference.
  RecordingSystem* sys_;
};

// ---------------------------------------------------------------------------------------------

class FakeClipper : public Fake<Clipper> {
 public:
  explicit FakeClipper(RecordingSystem* sys) : Fake(sys) {}
  HResult SetWindow(uint32_t flags, WindowHandle window) override {
    HResult hr = Enter("Clipper::SetWindow");
    if (hr == kOk) window_ = window;
    return Rec("Clipper::SetWindow", {flags, int64_t(reinterpret_cast<intptr_t>(window))}, hr);
  }
  WindowHandle window_ = nullptr;
};

// A surface backed by real bytes, so that Lock and Blt have something to read and write. It holds
// one counted reference each to the next mip level, back buffer, depth surface and clipper it has.
// CreateSurface fills in next_ and back_ directly, handing over the reference each new object
// starts with.
class FakeSurface : public Fake<Surface> {
 public:
  // The plan must already carry the size of this level; the level number only changes the caps and
  // the mip count.
  FakeSurface(RecordingSystem* sys, const SurfacePlan& plan, uint32_t level) : Fake(sys) {
    desc_.flags = sd::Caps | sd::Width | sd::Height | sd::Pitch | sd::PixelFormat;
    desc_.width = plan.width;
    desc_.height = plan.height;
    desc_.pixelFormat = plan.format;
    desc_.caps = plan.caps;
    if (level > 0) desc_.caps.caps2 |= caps2::MipMapSubLevel;
    if (plan.kind == SurfaceKind::Texture) {
      desc_.flags |= sd::MipMapCount;
      // Counts the levels from this one down: in a chain of 4, level 1 reports 3.
      desc_.mipMapCount = plan.mipCount - level;
    }
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 2 bytes take 10, and (10 + 3) & ~3
    // gives a pitch of 12. Row addresses must therefore use the pitch, not width times pixel size.
    desc_.pitch = int32_t((plan.width * BytesPerPixel(plan.format) + 3) & ~3u);
    pixels_.assign(size_t(desc_.pitch) * plan.height, 0);
  }
  ~FakeSurface() override {
    // Dropping next_ lets the level below drop its own in turn, so a mip chain goes down one level
    // at a time, stopping at a level somebody else still holds. The casts give the list one
    // element type.
    for (Object* o : {static_cast<Object*>(next_), static_cast<Object*>(back_),
                      static_cast<Object*>(z_), static_cast<Object*>(clipper_)})
      if (o) o->Release();
  }

  HResult GetSurfaceDesc(SurfaceDesc* out) override {
    if (!out) return kErrInvalidParams;
    *out = desc_;
    // The pixel pointer is given out by Lock alone, so a plain description carries null.
    out->surface = nullptr;
    return kOk;
  }
  HResult GetPixelFormat(PixelFormat* out) override {
    if (!out) return kErrInvalidParams;
    *out = desc_.pixelFormat;
    return kOk;
  }
  HResult Lock(const Rect* rect, SurfaceDesc* out, uint32_t flags) override {
    HResult hr = Enter("Surface::Lock", true);
    // Bad parameters are reported ahead of a busy surface, and nothing is written to the caller's
    // description on failure.
    if (hr == kOk && (!out || (rect && !InBounds(*rect)))) hr = kErrInvalidParams;
    // There is one lock for the whole surface, so a second Lock fails even when the two rectangles
    // don't overlap.
    if (hr == kOk && locked_) hr = kErrSurfaceBusy;
    if (hr == kOk) {
      locked_ = true;
      *out = desc_;
      out->flags |= sd::LpSurface;
      // Points at the rectangle's first pixel while the pitch stays that of the full surface. With
      // a pitch of 16 and 2-byte pixels, left 3 and top 2 give 2 * 16 + 3 * 2 = 38.
      size_t offset = rect ? size_t(rect->top) * desc_.pitch +
                                 size_t(rect->left) * BytesPerPixel(desc_.pixelFormat)
                           : 0;
      out->surface = pixels_.data() + offset;
    }
    // Leaves before the argument vector is built, so a silent system pays nothing for it.
    if (!sys_->recording()) return hr;
    std::vector<int64_t> args = RectArgs(rect);
    args.push_back(flags);
    return Rec("Surface::Lock", args, hr);
  }
  HResult Unlock(const Rect* rect) override {
    // Loss is not considered here, so a surface locked before the device was lost can still be
    // unlocked. The rectangle is logged but not compared with the locked one.
    HResult hr = Enter("Surface::Unlock");
    if (hr == kOk && !locked_) hr = kErrNotLocked;
    if (hr == kOk) locked_ = false;
    return Rec("Surface::Unlock", sys_->recording() ? RectArgs(rect) : std::vector<int64_t>(), hr);
  }
  // Either fills with a colour or copies from another surface. The checks run even when drawing is
  // switched off, so that switch changes the pixels but not the result codes.
  HResult Blt(const Rect* destRect, Surface* src, const Rect* srcRect, uint32_t flags,
              const BltFx* fx) override {
    HResult hr = Enter("Surface::Blt", true);
    // No rectangle means the whole surface.
    Rect d = destRect ? *destRect : Rect{0, 0, int32_t(desc_.width), int32_t(desc_.height)};
    if (hr == kOk && !InBounds(d)) hr = kErrInvalidParams;
    if (hr == kOk && (flags & blt::ColorFill)) {
      if (!fx) {
        hr = kErrInvalidParams;
      } else if (sys_->drawing()) {
        // The fill colour is taken as a raw pixel in this surface's own format: its first bpp
        // bytes are copied without conversion. The source surface plays no part in a fill.
        uint32_t bpp = BytesPerPixel(desc_.pixelFormat);
        for (int32_t y = d.top; y < d.bottom; ++y)
          for (int32_t x = d.left; x < d.right; ++x)
            std::memcpy(&pixels_[size_t(y) * desc_.pitch + size_t(x) * bpp], &fx->fillColor, bpp);
      }
    } else if (hr == kOk) {
      // Gives null both for a missing source and for a surface of another implementation, whose
      // pixels can't be reached from here.
      auto* s = dynamic_cast<FakeSurface*>(src);
      if (!s) {
        hr = kErrInvalidParams;
      } else {
        Rect r = srcRect ? *srcRect : Rect{0, 0, int32_t(s->desc_.width), int32_t(s->desc_.height)};
        uint32_t bpp = BytesPerPixel(desc_.pixelFormat);
        // Only the pixel sizes have to agree, since bytes are copied as they are; two different
        // 16-bit formats pass and keep their bit patterns. The source rectangle must not be empty,
        // while an empty destination is accepted.
        if (!s->InBounds(r) || bpp != BytesPerPixel(s->desc_.pixelFormat) || r.right <= r.left ||
            r.bottom <= r.top) {
          hr = kErrInvalidParams;
        } else if (sys_->drawing()) {  // nearest-pixel stretch
          // With an empty destination dw or dh is 0, but then the loop body never runs and the
          // divisions below are not reached.
          int32_t dw = d.right - d.left, dh = d.bottom - d.top;
          int32_t sw = r.right - r.left, sh = r.bottom - r.top;
          // Reads from a copy, so a blit from a surface onto itself sees the old pixels even where
          // the rectangles overlap.
          std::vector<uint8_t> from = s->pixels_;
          for (int32_t y = 0; y < dh; ++y)
            for (int32_t x = 0; x < dw; ++x) {
              // Scales by integer division, rounding down. Stretching 4 columns to 8 maps x = 5 to
              // 5 * 4 / 8 = 2; shrinking 8 to 4 maps x = 3 to 6. As x stays below dw, sx stays
              // below r.right.
              int32_t sx = r.left + x * sw / dw, sy = r.top + y * sh / dh;
              std::memcpy(&pixels_[size_t(d.top + y) * desc_.pitch + size_t(d.left + x) * bpp],
                          &from[size_t(sy) * s->desc_.pitch + size_t(sx) * bpp], bpp);
            }
        }
      }
    }
    if (!sys_->recording()) return hr;
    std::vector<int64_t> args = RectArgs(destRect);
    args.push_back(Id(src));
    for (int64_t v : RectArgs(srcRect)) args.push_back(v);
    args.push_back(flags);
    // The -1 marks a call without effects, which keeps it apart from a fill colour of 0.
    args.push_back(fx ? int64_t(fx->fillColor) : -1);
    return Rec("Surface::Blt", args, hr);
  }
  HResult Flip(Surface* target, uint32_t flags) override {
    HResult hr = Enter("Surface::Flip", true);
    // Only a surface that got a back buffer from CreateSurface can flip. No pixels are exchanged;
    // the call is checked and logged.
    if (hr == kOk && !back_) hr = kErrInvalidState;
    return Rec("Surface::Flip", {Id(target), flags}, hr);
  }
  HResult GetAttachedSurface(const SurfaceCaps& want, Surface** out) override {
    HResult hr = Enter("Surface::GetAttachedSurface");
    Surface* found = nullptr;
    if (hr == kOk) {
      // The first match wins, in the order mip level, back buffer, depth. The last mip level has
      // no next_, so a caller walking down the chain ends on kErrNotFound.
      if ((want.caps & caps::MipMap) || (want.caps2 & caps2::MipMapSubLevel))
        found = next_;
      else if (want.caps & caps::BackBuffer)
        found = back_;
      else if (want.caps & caps::ZBuffer)
        found = z_;
      // A null out is reported as a bad parameter even when the surface asked for is missing as
      // well.
      if (!found || !out) hr = out ? kErrNotFound : kErrInvalidParams;
    }
    if (hr == kOk) {
      // The caller receives its own reference and must release it.
      found->AddRef();
      *out = found;
    }
    return Rec("Surface::GetAttachedSurface", {want.caps, want.caps2}, hr);
  }
  HResult AddAttachedSurface(Surface* surface) override {
    HResult hr = Enter("Surface::AddAttachedSurface");
    auto* s = dynamic_cast<FakeSurface*>(surface);
    // Only one depth surface can be attached at a time; the old one has to be deleted first. Once
    // this line has passed, s is known to be non-null, which the next check relies on.
    if (hr == kOk && (!s || !(s->desc_.caps.caps & caps::ZBuffer) || z_)) hr = kErrInvalidParams;
    if (hr == kOk && (s->desc_.width != desc_.width || s->desc_.height != desc_.height))
      hr = kErrInvalidParams;
    if (hr == kOk) {
      // Released by DeleteAttachedSurface or, failing that, by the destructor.
      s->AddRef();
      z_ = s;
    }
    return Rec("Surface::AddAttachedSurface", {Id(surface)}, hr);
  }
  HResult DeleteAttachedSurface(uint32_t flags, Surface* surface) override {
    HResult hr = Enter("Surface::DeleteAttachedSurface");
    // A null surface detaches whatever depth surface is there; a given one must be the one
    // attached.
    if (hr == kOk && (!z_ || (surface && surface != z_))) hr = kErrNotFound;
    if (hr == kOk) {
      z_->Release();
      z_ = nullptr;
    }
    return Rec("Surface::DeleteAttachedSurface", {flags, Id(surface)}, hr);
  }
  HResult SetClipper(Clipper* clipper) override {
    HResult hr = Enter("Surface::SetClipper");
    if (hr == kOk) {
      // The new clipper is referenced before the old one is released, so setting the same clipper
      // again can't destroy it in between. Null just removes the current one.
      if (clipper) clipper->AddRef();
      if (clipper_) clipper_->Release();
      clipper_ = clipper;
    }
    return Rec("Surface::SetClipper", {Id(clipper)}, hr);
  }
  // Reads the lost flag directly instead of going through Enter, so a failure scripted for this
  // method has no effect.
  HResult IsLost() override { return Rec("Surface::IsLost", {}, sys_->lost() ? kErrSurfaceLost : kOk); }
  HResult Restore() override {
    HResult hr = Enter("Surface::Restore");
    // Only tells whether restoring is possible. The lost flag belongs to the system and is cleared
    // by RestoreAllSurfaces, not here.
    if (hr == kOk && sys_->lost() && !sys_->canRestore()) hr = kErrWrongMode;
    return Rec("Surface::Restore", {}, hr);
  }

  // Right and bottom are exclusive and may equal the size: {0, 0, 64, 64} fits a 64 by 64 surface.
  // Empty rectangles pass. The signed tests come first, so the casts to unsigned never see a
  // negative number.
  bool InBounds(const Rect& r) const {
    return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom &&
           uint32_t(r.right) <= desc_.width && uint32_t(r.bottom) <= desc_.height;
  }

  SurfaceDesc desc_;
  // Sized once in the constructor and never resized, so the pointer given out by Lock stays good
  // while the surface lives.
  std::vector<uint8_t> pixels_;
  bool locked_ = false;
  FakeSurface* next_ = nullptr;  // next mip level
  FakeSurface* back_ = nullptr;  // back buffer of a flip chain
  Surface* z_ = nullptr;
  Clipper* clipper_ = nullptr;
};

// ---------------------------------------------------------------------------------------------

class FakeVertexBuffer : public Fake<VertexBuffer> {
 public:
  // CreateVertexBuffer has already refused a vertex format of size zero and an empty buffer, so
  // there is at least one vertex of storage.
  FakeVertexBuffer(RecordingSystem* sys, const VertexBufferDesc& desc) : Fake(sys), desc_(desc) {
    data_.assign(size_t(FvfVertexSize(desc.fvf)) * desc.numVertices, 0);
  }
  // Hands out the whole buffer. Unlike a surface, it can be locked while the device is lost.
  HResult Lock(uint32_t flags, void** data, uint32_t* size) override {
    HResult hr = Enter("VertexBuffer::Lock");
    if (hr == kOk && !data) hr = kErrInvalidParams;
    if (hr == kOk && locked_) hr = kErrSurfaceBusy;
    if (hr == kOk) {
      locked_ = true;
      *data = data_.data();
      // The size is optional; callers that know it may pass null.
      if (size) *size = uint32_t(data_.size());
    }
    return Rec("VertexBuffer::Lock", {flags}, hr);
  }
  HResult Unlock() override {
    HResult hr = Enter("VertexBuffer::Unlock");
    if (hr == kOk && !locked_) hr = kErrNotLocked;
    if (hr == kOk) locked_ = false;
    return Rec("VertexBuffer::Unlock", {}, hr);
  }
  HResult GetDesc(VertexBufferDesc* out) override {
    if (!out) return kErrInvalidParams;
    *out = desc_;
    return kOk;
  }
  VertexBufferDesc desc_;
  std::vector<uint8_t> data_;
  // Also read by the device, which refuses to draw from a buffer that is still locked.
  bool locked_ = false;
};

// ---------------------------------------------------------------------------------------------

class FakeDevice : public Fake<Device> {
 public:
  // Starts from the default states with a viewport covering the whole target. Nothing is
  // rasterised: state is stored for the getters, and a draw copies its geometry into the log.
  FakeDevice(RecordingSystem* sys, const DeviceDesc7& caps, Surface* target)
      : Fake(sys), caps_(caps), target_(target) {
    // Held until SetRenderTarget replaces the target or the device goes away.
    target_->AddRef();
    DefaultRenderStates(rs_);
    DefaultStageStates(tss_);
    SurfaceDesc d;
    target->GetSurfaceDesc(&d);
    viewport_.width = d.width;
    viewport_.height = d.height;
  }
  ~FakeDevice() override {
    for (Surface* t : textures_)
      if (t) t->Release();
    target_->Release();
  }

  HResult GetCaps(DeviceDesc7* out) override {
    if (!out) return kErrInvalidParams;
    *out = caps_;
    return kOk;
  }
  HResult EnumTextureFormats(EnumPixelFormatCallback callback, void* context) override {
    HResult hr = Enter("Device::EnumTextureFormats");
    if (hr == kOk && !callback) hr = kErrInvalidParams;
    // A callback that stops the listing early is no error; the call still returns kOk.
    if (hr == kOk)
      for (const PixelFormat& f : sys_->textureFormats)
        if (callback(&f, context) == kEnumCancel) break;
    return Rec("Device::EnumTextureFormats", {}, hr);
  }
  HResult BeginScene() override {
    HResult hr = Enter("Device::BeginScene", true);
    // Scenes don't nest: a second BeginScene without an EndScene fails.
    if (hr == kOk && inScene_) hr = kErrInvalidState;
    if (hr == kOk) inScene_ = true;
    return Rec("Device::BeginScene", {}, hr);
  }
  HResult EndScene() override {
    HResult hr = Enter("Device::EndScene", true);
    if (hr == kOk && !inScene_) hr = kErrInvalidState;
    // The scene is over whatever the result. If EndScene fails because the device was lost, a
    // later BeginScene is not turned away for a scene left open.
    inScene_ = false;
    return Rec("Device::EndScene", {}, hr);
  }
  HResult Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t argb, float z,
                uint32_t stencil) override {
    HResult hr = Enter("Device::Clear", true);
    // Rectangles are needed only when the count says there are some.
    if (hr == kOk && count && !rects) hr = kErrInvalidParams;
    if (!sys_->recording()) return hr;
    Call& c = sys_->Record("Device::Clear", fakeId, {count, flags, argb, stencil}, hr);
    // Floats are attached after Record has built the text, so Dump shows only the integer
    // arguments. Tests have to look at floats for the depth value.
    c.floats = {z};
    return hr;
  }
  HResult SetViewport(const Viewport& v) override {
    HResult hr = Enter("Device::SetViewport");
    if (hr == kOk) viewport_ = v;
    if (!sys_->recording()) return hr;
    Call& c = sys_->Record("Device::SetViewport", fakeId, {v.x, v.y, v.width, v.height}, hr);
    c.floats = {v.minZ, v.maxZ};
    return hr;
  }
  HResult GetViewport(Viewport* out) override {
    if (!out) return kErrInvalidParams;
    *out = viewport_;
    return kOk;
  }
  HResult SetTransform(uint32_t type, const Matrix& m) override {
    HResult hr = Enter("Device::SetTransform");
    // Checked before the map is touched, so transforms_ holds valid types only.
    if (hr == kOk && !ValidTransform(type)) hr = kErrInvalidParams;
    if (hr == kOk) transforms_[type] = m;
    if (!sys_->recording()) return hr;
    Call& c = sys_->Record("Device::SetTransform", fakeId, {type}, hr);
    // Flattens the matrix row by row into 16 floats. This happens for refused calls too, so a test
    // can see what was passed.
    c.floats.assign(&m.m[0][0], &m.m[0][0] + 16);
    return hr;
  }
  HResult GetTransform(uint32_t type, Matrix* out) override {
    if (!out || !ValidTransform(type)) return kErrInvalidParams;
    // A type that was never set reads as a default-constructed Matrix, and asking for it adds no
    // entry.
    auto it = transforms_.find(type);
    *out = it == transforms_.end() ? Matrix() : it->second;
    return kOk;
  }
  HResult SetRenderState(uint32_t state, uint32_t value) override {
    HResult hr = Enter("Device::SetRenderState");
    // The state number indexes rs_ directly, so this bound must hold before the write below.
    if (hr == kOk && state >= rs::kCount) hr = kErrInvalidParams;
    if (hr == kOk) rs_[state] = value;
    return Rec("Device::SetRenderState", {state, value}, hr);
  }
  HResult GetRenderState(uint32_t state, uint32_t* value) override {
    if (!value || state >= rs::kCount) return kErrInvalidParams;
    *value = rs_[state];
    return kOk;
  }
  HResult SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override {
    HResult hr = Enter("Device::SetTextureStageState");
    // Both numbers index tss_ and are bounded here for the same reason as in SetRenderState.
    if (hr == kOk && (stage >= tss::kStages || type >= tss::kCount)) hr = kErrInvalidParams;
    if (hr == kOk) tss_[stage][type] = value;
    return Rec("Device::SetTextureStageState", {stage, type, value}, hr);
  }
  HResult GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) override {
    if (!value || stage >= tss::kStages || type >= tss::kCount) return kErrInvalidParams;
    *value = tss_[stage][type];
    return kOk;
  }
  HResult SetTexture(uint32_t stage, Surface* texture) override {
    HResult hr = Enter("Device::SetTexture");
    if (hr == kOk && stage >= tss::kStages) hr = kErrInvalidParams;
    if (hr == kOk) {
      // References the new texture first, so binding the texture that is already bound keeps it
      // alive. Null unbinds the stage.
      if (texture) texture->AddRef();
      if (textures_[stage]) textures_[stage]->Release();
      textures_[stage] = texture;
      // Counts successful calls, including those that unbind or repeat a texture; GetInfo reports
      // the total.
      ++numSet_;
    }
    return Rec("Device::SetTexture", {stage, Id(texture)}, hr);
  }
  HResult GetTexture(uint32_t stage, Surface** out) override {
    if (!out || stage >= tss::kStages) return kErrInvalidParams;
    *out = textures_[stage];
    // An empty stage gives null with kOk. Otherwise the caller owns a reference to release.
    if (*out) (*out)->AddRef();
    return kOk;
  }
  HResult SetClipPlane(uint32_t index, const float plane[4]) override {
    HResult hr = Enter("Device::SetClipPlane");
    if (hr == kOk && (index >= 6 || !plane)) hr = kErrInvalidParams;
    // The size has to come from the array row, four floats; plane is a pointer here, and its
    // sizeof would be that of an address.
    if (hr == kOk) std::memcpy(planes_[index], plane, sizeof(planes_[index]));
    if (!sys_->recording()) return hr;
    Call& c = sys_->Record("Device::SetClipPlane", fakeId, {index}, hr);
    // Refused calls are logged as well, so plane can still be null at this point.
    if (plane) c.floats.assign(plane, plane + 4);
    return hr;
  }
  HResult GetClipPlane(uint32_t index, float plane[4]) override {
    if (index >= 6 || !plane) return kErrInvalidParams;
    std::memcpy(plane, planes_[index], sizeof(planes_[index]));
    return kOk;
  }
  HResult DrawPrimitive(uint32_t type, uint32_t fvf, const void* vertices, uint32_t count,
                        uint32_t flags) override {
    HResult hr = Enter("Device::DrawPrimitive", true);
    uint32_t stride = FvfVertexSize(fvf);
    // A vertex format the size function can't measure has stride 0 and is refused.
    if (hr == kOk && (!ValidType(type) || !stride || !vertices || !count)) hr = kErrInvalidParams;
    if (!sys_->recording()) return hr;
    Call& c = sys_->Record("Device::DrawPrimitive", fakeId, {type, fvf, count, flags}, hr);
    if (hr == kOk) {
      // The bytes are copied because the caller may reuse its memory after the call. Only accepted
      // calls get here, so the pointer is non-null and the stride is not zero.
      auto* p = static_cast<const uint8_t*>(vertices);
      c.vertices.assign(p, p + size_t(stride) * count);
    }
    return hr;
  }
  HResult DrawIndexedPrimitive(uint32_t type, uint32_t fvf, const void* vertices, uint32_t count,
                               const uint16_t* indices, uint32_t indexCount,
                               uint32_t flags) override {
    HResult hr = Enter("Device::DrawIndexedPrimitive", true);
    uint32_t stride = FvfVertexSize(fvf);
    // Walking the index list costs time, so it is done only while recording; an index out of range
    // is reported only then.
    if (hr == kOk && (!ValidType(type) || !stride || !vertices || !count || !indices ||
                      !indexCount || (sys_->recording() && !IndicesBelow(indices, indexCount, count))))
      hr = kErrInvalidParams;
    if (!sys_->recording()) return hr;
    Call& c = sys_->Record("Device::DrawIndexedPrimitive", fakeId,
                           {type, fvf, count, indexCount, flags}, hr);
    if (hr == kOk) {
      auto* p = static_cast<const uint8_t*>(vertices);
      c.vertices.assign(p, p + size_t(stride) * count);
      c.indices.assign(indices, indices + indexCount);
    }
    return hr;
  }
  HResult DrawPrimitiveVB(uint32_t type, VertexBuffer* buffer, uint32_t start, uint32_t count,
                          uint32_t flags) override {
    HResult hr = Enter("Device::DrawPrimitiveVB", true);
    auto* vb = dynamic_cast<FakeVertexBuffer*>(buffer);
    // The sum is made in 64 bits because it could wrap in 32: a start of 4294967295 with a count
    // of 2 would come out as 1 and pass.
    if (hr == kOk && (!ValidType(type) || !vb || !count || vb->locked_ ||
                      uint64_t(start) + count > vb->desc_.numVertices))
      hr = kErrInvalidParams;
    if (!sys_->recording()) return hr;
    Call& c = sys_->Record("Device::DrawPrimitiveVB", fakeId, {type, Id(buffer), start, count, flags}, hr);
    if (hr == kOk) {
      uint32_t stride = FvfVertexSize(vb->desc_.fvf);
      // Logs just the vertices in the drawn range. With a stride of 24, start 4 and count 3 copy
      // bytes 96 up to 168.
      c.vertices.assign(vb->data_.begin() + size_t(start) * stride,
                        vb->data_.begin() + size_t(start + count) * stride);
    }
    return hr;
  }
  HResult DrawIndexedPrimitiveVB(uint32_t type, VertexBuffer* buffer, uint32_t start,
                                 uint32_t count, const uint16_t* indices, uint32_t indexCount,
                                 uint32_t flags) override {
    HResult hr = Enter("Device::DrawIndexedPrimitiveVB", true);
    auto* vb = dynamic_cast<FakeVertexBuffer*>(buffer);
    // Indices count from start, not from the beginning of the buffer, so they are held against
    // count. With start 10 and count 4, the valid indices are 0 to 3.
    if (hr == kOk && (!ValidType(type) || !vb || !count || vb->locked_ || !indices ||
                      !indexCount || uint64_t(start) + count > vb->desc_.numVertices ||
                      (sys_->recording() && !IndicesBelow(indices, indexCount, count))))
      hr = kErrInvalidParams;
    if (!sys_->recording()) return hr;
    Call& c = sys_->Record("Device::DrawIndexedPrimitiveVB", fakeId,
                           {type, Id(buffer), start, count, indexCount, flags}, hr);
    if (hr == kOk) {
      uint32_t stride = FvfVertexSize(vb->desc_.fvf);
      // Because the copy begins at start, the logged indices can be applied to the logged vertices
      // as they are.
      c.vertices.assign(vb->data_.begin() + size_t(start) * stride,
                        vb->data_.begin() + size_t(start + count) * stride);
      c.indices.assign(indices, indices + indexCount);
    }
    return hr;
  }
  HResult CreateStateBlock(uint32_t type, uint32_t* handle) override {
    HResult hr = Enter("Device::CreateStateBlock");
    if (hr == kOk && (!handle || type < sbt::All || type > sbt::VertexState)) hr = kErrInvalidParams;
    if (hr == kOk) {
      *handle = ++nextBlock_;
      blocks_[*handle] = Snapshot();
    }
    // The handle may be null when the call failed, so it is read only on success and logged as 0
    // otherwise.
    return Rec("Device::CreateStateBlock", {type, hr == kOk ? int64_t(*handle) : 0}, hr);
  }
  HResult ApplyStateBlock(uint32_t handle) override {
    HResult hr = Enter("Device::ApplyStateBlock");
    auto it = blocks_.find(handle);
    if (hr == kOk && it == blocks_.end()) hr = kErrInvalidParams;
    if (hr == kOk) {
      // Writes the saved arrays back directly, so the log shows one ApplyStateBlock and no
      // separate state calls.
      std::memcpy(rs_, it->second.rs, sizeof rs_);
      std::memcpy(tss_, it->second.tss, sizeof tss_);
    }
    return Rec("Device::ApplyStateBlock", {handle}, hr);
  }
  HResult CaptureStateBlock(uint32_t handle) override {
    HResult hr = Enter("Device::CaptureStateBlock");
    auto it = blocks_.find(handle);
    if (hr == kOk && it == blocks_.end()) hr = kErrInvalidParams;
    // Replaces the contents under the same handle; to get a new handle, use CreateStateBlock.
    if (hr == kOk) it->second = Snapshot();
    return Rec("Device::CaptureStateBlock", {handle}, hr);
  }
  HResult DeleteStateBlock(uint32_t handle) override {
    HResult hr = Enter("Device::DeleteStateBlock");
    // The erase runs only if the call was not failed by script, so a scripted failure leaves the
    // block in place. An unknown handle erases nothing and is refused.
    if (hr == kOk && blocks_.erase(handle) == 0) hr = kErrInvalidParams;
    return Rec("Device::DeleteStateBlock", {handle}, hr);
  }
  HResult SetRenderTarget(Surface* target, uint32_t flags) override {
    HResult hr = Enter("Device::SetRenderTarget");
    if (hr == kOk && !dynamic_cast<FakeSurface*>(target)) hr = kErrInvalidParams;
    if (hr == kOk) {
      // Same order as in SetTexture: the target may be set to itself without losing its last
      // reference.
      target->AddRef();
      target_->Release();
      target_ = target;
    }
    return Rec("Device::SetRenderTarget", {Id(target), flags}, hr);
  }
  HResult GetRenderTarget(Surface** out) override {
    if (!out) return kErrInvalidParams;
    // No null test is needed, as the device always has a target. The caller must release what it
    // gets.
    target_->AddRef();
    *out = target_;
    return kOk;
  }
  HResult PreLoad(Surface* texture) override {
    HResult hr = Enter("Device::PreLoad");
    if (hr == kOk && !texture) hr = kErrInvalidParams;
    return Rec("Device::PreLoad", {Id(texture)}, hr);
  }
  HResult GetInfo(uint32_t id, void* data, uint32_t size) override {
    HResult hr = Enter("Device::GetInfo");
    if (hr == kOk) {
      // The size must match the structure exactly, which protects the caller's memory from the
      // write below. An unknown id ends in the error branch.
      if (id == devinfo::TextureManager && size == sizeof(TextureManagerInfo) && data) {
        *static_cast<TextureManagerInfo*>(data) = TextureManagerInfo();
      } else if (id == devinfo::Texturing && size == sizeof(TexturingInfo) && data) {
        TexturingInfo t;
        t.numSet = numSet_;
        *static_cast<TexturingInfo*>(data) = t;
      } else {
        hr = kErrInvalidParams;
      }
    }
    return Rec("Device::GetInfo", {id, size}, hr);
  }

 private:
  // The array sizes must stay equal to those of rs_ and tss_: Snapshot and ApplyStateBlock copy
  // whole arrays by the size of the device's own, and a smaller one here would be overrun.
  struct Block {
    uint32_t rs[256];
    uint32_t tss[8][32];
  };
  Block Snapshot() const {
    Block b;
    std::memcpy(b.rs, rs_, sizeof rs_);
    std::memcpy(b.tss, tss_, sizeof tss_);
    return b;
  }
  // Relies on the primitive types being numbered without gaps from PointList to TriangleFan.
  static bool ValidType(uint32_t t) { return t >= prim::PointList && t <= prim::TriangleFan; }
  // Accepts two separate runs of values, the world range and the eight texture matrices, and
  // refuses what lies between them.
  static bool ValidTransform(uint32_t t) {
    return (t >= ts::World && t <= ts::World3) || (t >= ts::Texture0 && t <= ts::Texture7);
  }
  // The limit is the number of vertices, so with 4 of them index 3 passes and index 4 does not.
  static bool IndicesBelow(const uint16_t* idx, uint32_t n, uint32_t limit) {
    for (uint32_t i = 0; i < n; ++i)
      if (idx[i] >= limit) return false;
    return true;
  }

  DeviceDesc7 caps_;
  // Never null: CreateDevice and SetRenderTarget both refuse a null surface.
  Surface* target_;
  uint32_t rs_[256];
  uint32_t tss_[8][32];
  Surface* textures_[8] = {};
  std::map<uint32_t, Matrix> transforms_;
  Viewport viewport_;
  float planes_[6][4] = {};
  std::map<uint32_t, Block> blocks_;
  // Incremented before use, so the first handle is 1. Deleted handles are not given out again by
  // counting back.
  uint32_t nextBlock_ = 0;
  uint32_t numSet_ = 0;
  bool inScene_ = false;
};

// ---------------------------------------------------------------------------------------------

class FakeDirect3D : public Fake<Direct3D> {
 public:
  explicit FakeDirect3D(RecordingSystem* sys) : Fake(sys) {}
  HResult EnumDevices(EnumDeviceCallback callback, void* context) override {
    HResult hr = Enter("Direct3D::EnumDevices");
    if (hr == kOk && !callback) hr = kErrInvalidParams;
    if (hr == kOk)
      for (const auto& d : sys_->devices)
        if (callback(d.description.c_str(), d.name.c_str(), &d.desc, context) == kEnumCancel) break;
    return Rec("Direct3D::EnumDevices", {}, hr);
  }
  HResult EnumZBufferFormats(const Guid& device, EnumPixelFormatCallback callback,
                             void* context) override {
    HResult hr = Enter("Direct3D::EnumZBufferFormats");
    // The device must be one of those listed, but the formats offered are the same for each.
    if (hr == kOk && (!callback || !Find(device))) hr = kErrInvalidParams;
    if (hr == kOk)
      for (const PixelFormat& f : sys_->zBufferFormats)
        if (callback(&f, context) == kEnumCancel) break;
    return Rec("Direct3D::EnumZBufferFormats", {device.data1}, hr);
  }
  HResult CreateDevice(const Guid& device, Surface* target, Device** out) override {
    HResult hr = Enter("Direct3D::CreateDevice");
    auto* s = dynamic_cast<FakeSurface*>(target);
    const RecordingSystem::Device3D* d = Find(device);
    // The target must be a surface of this fake that was created with the Device3D capability. The
    // test for s comes before its description is read.
    if (hr == kOk && (!out || !d || !s || !(s->desc_.caps.caps & caps::Device3D)))
      hr = kErrInvalidParams;
    if (hr == kOk) *out = new FakeDevice(sys_, d->desc, target);
    // Of the GUID only the first field goes into the log, enough to tell apart devices that differ
    // there.
    return Rec("Direct3D::CreateDevice", {device.data1, Id(target), hr == kOk ? Id(*out) : 0}, hr);
  }
  HResult CreateVertexBuffer(const VertexBufferDesc& desc, VertexBuffer** out,
                             uint32_t flags) override {
    HResult hr = Enter("Direct3D::CreateVertexBuffer");
    if (hr == kOk && (!out || !FvfVertexSize(desc.fvf) || desc.numVertices == 0 ||
                      desc.numVertices > 65536 || (desc.fvf & fvf::XyzRhw) == fvf::XyzRhw))
      hr = kErrInvalidParams;
    if (hr == kOk) *out = new FakeVertexBuffer(sys_, desc);
    return Rec("Direct3D::CreateVertexBuffer",
               {desc.caps, desc.fvf, desc.numVertices, flags, hr == kOk ? Id(*out) : 0}, hr);
  }

 private:
  // The pointer leads into the system's list, so it is good only while that list is unchanged.
  // CreateDevice uses it at once and the new device keeps a copy of the description.
  const RecordingSystem::Device3D* Find(const Guid& g) const {
    for (const auto& d : sys_->devices)
      if (d.desc.deviceGuid == g) return &d;
    return nullptr;
  }
};

// ---------------------------------------------------------------------------------------------

class FakeDirectDraw : public Fake<DirectDraw> {
 public:
  // Keeps its own copy of the driver entry, so later changes to the system's driver list don't
  // reach this object.
  FakeDirectDraw(RecordingSystem* sys, const RecordingSystem::Driver& driver)
      : Fake(sys), driver_(driver) {}
  HResult QueryDirect3D(Direct3D** out) override {
    HResult hr = Enter("DirectDraw::QueryDirect3D");
    if (hr == kOk && !out) hr = kErrInvalidParams;
    if (hr == kOk) *out = new FakeDirect3D(sys_);
    return Rec("DirectDraw::QueryDirect3D", {hr == kOk ? Id(*out) : 0}, hr);
  }
  HResult GetCaps(DriverCaps* driver, DriverCaps* emulation) override {
    HResult hr = Enter("DirectDraw::GetCaps");
    // The caller must fill in the size field of each structure it passes. Either pointer may be
    // null when that half is not wanted.
    if (hr == kOk && ((driver && driver->size != sizeof(DriverCaps)) ||
                      (emulation && emulation->size != sizeof(DriverCaps))))
      hr = kErrInvalidParams;
    if (hr == kOk && driver) {
      *driver = DriverCaps();
      // Reports 256 << 20 = 268435456 bytes of video memory, all of it free.
      driver->vidMemTotal = driver->vidMemFree = 256u << 20;
    }
    if (hr == kOk && emulation) *emulation = DriverCaps();
    return Rec("DirectDraw::GetCaps", {driver ? 1 : 0, emulation ? 1 : 0}, hr);
  }
  HResult GetDeviceIdentifier(DeviceIdentifier* out, uint32_t flags) override {
    HResult hr = Enter("DirectDraw::GetDeviceIdentifier");
    if (hr == kOk && !out) hr = kErrInvalidParams;
    if (hr == kOk) *out = driver_.identifier;
    return Rec("DirectDraw::GetDeviceIdentifier", {flags}, hr);
  }
  HResult EnumDisplayModes(uint32_t flags, const SurfaceDesc* filter, EnumModeCallback callback,
                           void* context) override {
    HResult hr = Enter("DirectDraw::EnumDisplayModes");
    if (hr == kOk && !callback) hr = kErrInvalidParams;
    if (hr == kOk)
      for (const auto& m : sys_->displayModes) {
        // A filter field counts only if its flag is set, so a filter without flags lets every mode
        // through.
        if (filter && (filter->flags & sd::Width) && filter->width != m.width) continue;
        if (filter && (filter->flags & sd::Height) && filter->height != m.height) continue;
        SurfaceDesc d = standard::ModeDesc(m);
        // The refresh rate is blanked, flag and value together, unless the caller asked for rates.
        if (!(flags & edm::RefreshRates)) {
          d.flags &= ~sd::RefreshRate;
          d.refreshRate = 0;
        }
        if (callback(&d, context) == kEnumCancel) break;
      }
    return Rec("DirectDraw::EnumDisplayModes", {flags}, hr);
  }
  HResult GetDisplayMode(SurfaceDesc* out) override {
    if (!out) return kErrInvalidParams;
    *out = standard::ModeDesc(mode_);
    return kOk;
  }
  HResult SetCooperativeLevel(WindowHandle window, uint32_t flags) override {
    HResult hr = Enter("DirectDraw::SetCooperativeLevel");
    bool normal = flags & coop::Normal;
    bool exclusive = (flags & coop::FullScreen) && (flags & coop::Exclusive);
    // Exactly one of the two must hold. Asking for both is refused, and so is FullScreen without
    // Exclusive when Normal is missing, since then both are false.
    if (hr == kOk && normal == exclusive) hr = kErrInvalidParams;
    if (hr == kOk && exclusive && !window) hr = kErrInvalidParams;
    // SetDisplayMode and flip chains depend on this flag; a refused call leaves it as it was.
    if (hr == kOk) exclusive_ = exclusive;
    return Rec("DirectDraw::SetCooperativeLevel",
               {int64_t(reinterpret_cast<intptr_t>(window)), flags}, hr);
  }
  HResult SetDisplayMode(uint32_t width, uint32_t height, uint32_t bpp, uint32_t refresh,
                         uint32_t flags) override {
    HResult hr = Enter("DirectDraw::SetDisplayMode");
    if (hr == kOk && !exclusive_) hr = kErrNoExclusiveMode;
    if (hr == kOk) {
      // A refresh rate of 0 accepts any rate, and the first mode in list order that fits is taken.
      auto it = std::find_if(sys_->displayModes.begin(), sys_->displayModes.end(), [&](auto& m) {
        return m.width == width && m.height == height && m.bpp == bpp &&
               (refresh == 0 || m.refresh == refresh);
      });
      if (it == sys_->displayModes.end())
        hr = kErrInvalidParams;
      else
        mode_ = *it;
    }
    return Rec("DirectDraw::SetDisplayMode", {width, height, bpp, refresh, flags}, hr);
  }
  HResult RestoreDisplayMode() override {
    // Must stay the same as the starting value of mode_. This method skips Enter, so it can't be
    // made to fail by script.
    mode_ = {640, 480, 32, 60};
    return Rec("DirectDraw::RestoreDisplayMode", {}, kOk);
  }
  HResult CreateSurface(const SurfaceDesc& desc, Surface** out) override {
    HResult hr = Enter("DirectDraw::CreateSurface");
    SurfacePlan plan;
    if (hr == kOk && !out) hr = kErrInvalidParams;
    // PlanSurface checks the description and fills in the plan, working from the current display
    // mode as well as the description.
    if (hr == kOk) hr = PlanSurface(desc, mode_.width, mode_.height, mode_.bpp, &plan);
    if (hr == kOk && plan.backBuffers && !exclusive_) hr = kErrNoExclusiveMode;
    if (hr == kOk) {
      // The caller gets the reference this object starts with. Lower mip levels and the back
      // buffer belong to the object above them and need no release by the caller unless fetched.
      auto* top = new FakeSurface(sys_, plan, 0);
      FakeSurface* level = top;
      for (uint32_t i = 1; i < plan.mipCount; ++i) {
        SurfacePlan p = plan;
        // Each level halves the size but never goes below 1. From 64 by 16, level 4 is 4 by 1 and
        // level 5 is 2 by 1, where 16 >> 5 alone would give 0.
        p.width = std::max(1u, plan.width >> i);
        p.height = std::max(1u, plan.height >> i);
        level->next_ = new FakeSurface(sys_, p, i);
        level = level->next_;
      }
      if (plan.backBuffers) {
        SurfacePlan p = plan;
        // The back buffer gets caps of its own and takes over only the VideoMemory bit from the
        // front. Device3D is there so that CreateDevice accepts it as a target.
        p.caps.caps = caps::BackBuffer | caps::Device3D | (plan.caps.caps & caps::VideoMemory);
        top->back_ = new FakeSurface(sys_, p, 0);
      }
      *out = top;
    }
    std::vector<int64_t> args = {desc.flags, desc.caps.caps, desc.caps.caps2, desc.width,
                                 desc.height, desc.mipMapCount, desc.pixelFormat.bitCount,
                                 hr == kOk ? Id(*out) : 0};
    return Rec("DirectDraw::CreateSurface", args, hr);
  }
  HResult CreateClipper(uint32_t flags, Clipper** out) override {
    HResult hr = Enter("DirectDraw::CreateClipper");
    if (hr == kOk && !out) hr = kErrInvalidParams;
    if (hr == kOk) *out = new FakeClipper(sys_);
    return Rec("DirectDraw::CreateClipper", {flags, hr == kOk ? Id(*out) : 0}, hr);
  }
  HResult TestCooperativeLevel() override {
    HResult hr = Enter("DirectDraw::TestCooperativeLevel");
    // A lost device that can be restored answers kOk, which tells the application that it may go
    // on to RestoreAllSurfaces.
    if (hr == kOk && sys_->lost() && !sys_->canRestore()) hr = kErrNoExclusiveMode;
    return Rec("DirectDraw::TestCooperativeLevel", {}, hr);
  }
  HResult RestoreAllSurfaces() override {
    HResult hr = Enter("DirectDraw::RestoreAllSurfaces");
    // The one call through which an application clears the lost state. Stored pixels are not
    // touched by losing or restoring the device.
    if (hr == kOk) hr = sys_->Restore();
    return Rec("DirectDraw::RestoreAllSurfaces", {}, hr);
  }

 private:
  RecordingSystem::Driver driver_;
  standard::DisplayMode mode_{640, 480, 32, 60};
  bool exclusive_ = false;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

RecordingSystem::RecordingSystem() {
  // Fills the lists with one driver, one device and the standard formats and modes. Devices,
  // formats and modes are read anew at each call, so a test may change them at any time between
  // calls.
  Driver d;
  std::snprintf(d.identifier.driver, sizeof d.identifier.driver, "recording");
  std::snprintf(d.identifier.description, sizeof d.identifier.description, "Recording device");
  d.identifier.driverVersion = 1;
  drivers.push_back(d);
  devices.push_back(Device3D());
  zBufferFormats = standard::ZBufferFormats();
  textureFormats = standard::TextureFormats();
  displayModes = standard::BaseDisplayModes();
}

RecordingSystem::~RecordingSystem() = default;

// Counts refused calls as well as successful ones.
size_t RecordingSystem::Count(const std::string& method) const {
  return size_t(std::count_if(calls_.begin(), calls_.end(),
                              [&](const Call& c) { return c.method == method; }));
}

// Returns pointers to the log's own entries, oldest first, rather than copies.
std::vector<const Call*> RecordingSystem::Find(const std::string& method) const {
  std::vector<const Call*> out;
  for (const Call& c : calls_)
    if (c.method == method) out.push_back(&c);
  return out;
}

// Searches from the newest entry back; null when the method was never logged.
const Call* RecordingSystem::Last(const std::string& method) const {
  for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
    if (it->method == method) return &*it;
  return nullptr;
}

std::string RecordingSystem::Dump() const {
  std::string out;
  for (const Call& c : calls_) out += c.text + "\n";
  return out;
}

// Entries add up rather than replace each other, and the oldest one that matches is used first. A
// count of 2 fails the next two calls and lets the third through; a negative count never runs out.
void RecordingSystem::FailNext(const std::string& method, HResult code, int count) {
  failures_.push_back({method, code, count});
}

void RecordingSystem::LoseDevice(bool canRestore) {
  // The flag stays until Restore succeeds. After a loss with canRestore false, that takes another
  // LoseDevice with true first.
  lost_ = true;
  canRestore_ = canRestore;
}

HResult RecordingSystem::Restore() {
  if (!lost_) return kOk;
  if (!canRestore_) return kErrWrongMode;
  lost_ = false;
  return kOk;
}

// Decides how a call starts out. A scripted failure outranks a lost device, so a test can choose
// the exact code even during a loss.
HResult RecordingSystem::Enter(const char* method, uint32_t, bool lossAffects) {
  // The usual case has no scripted failures and needs no string comparisons.
  if (failures_.empty()) return lossAffects && lost_ ? kErrSurfaceLost : kOk;
  for (auto it = failures_.begin(); it != failures_.end(); ++it) {
    if (it->method != method || it->count == 0) continue;
    // The code is copied first, because the erase below destroys the entry it came from.
    HResult code = it->code;
    if (it->count > 0 && --it->count == 0) failures_.erase(it);
    return code;
  }
  if (lossAffects && lost_) return kErrSurfaceLost;
  return kOk;
}

// Appends one entry and returns it, so that draws and float-carrying calls can add their vertices,
// indices or floats to it.
Call& RecordingSystem::Record(const std::string& method, uint32_t object,
                              std::vector<int64_t> args, HResult result) {
  Call c;
  c.method = method;
  c.object = object;
  c.result = result;
  std::ostringstream text;
  text << method << "(";
  // The text must be finished before the arguments are moved into the entry below; afterwards args
  // is no longer usable.
  for (size_t i = 0; i < args.size(); ++i) text << (i ? ", " : "") << args[i];
  text << ") = " << result;
  c.text = text.str();
  c.args = std::move(args);
  calls_.push_back(std::move(c));
  return calls_.back();
}

HResult RecordingSystem::EnumerateDrivers(EnumDriverCallback callback, void* context,
                                          uint32_t flags) {
  HResult hr = Enter("System::EnumerateDrivers", 0, false);
  if (hr == kOk && !callback) hr = kErrInvalidParams;
  if (hr == kOk)
    for (const Driver& d : drivers)
      if (callback(d.hasGuid ? &d.guid : nullptr, d.description.c_str(), d.name.c_str(),
                   context) == kEnumCancel)
        break;
  Record("System::EnumerateDrivers", 0, {flags}, hr);
  return hr;
}

HResult RecordingSystem::CreateDirectDraw(const Guid* driver, DirectDraw** out) {
  HResult hr = Enter("System::CreateDirectDraw", 0, false);
  const Driver* found = nullptr;
  // No driver given means the entry without a GUID. The loop runs to the end, so of several
  // matches the last one counts.
  for (const Driver& d : drivers)
    if (driver ? (d.hasGuid && d.guid == *driver) : !d.hasGuid) found = &d;
  if (hr == kOk && (!found || !out)) hr = kErrNoDevice;
  if (hr == kOk) *out = new FakeDirectDraw(this, *found);
  Record("System::CreateDirectDraw", 0, {driver ? int64_t(driver->data1) : 0,
                                          hr == kOk ? Id(*out) : 0}, hr);
  return hr;
}

// Installs the system and remembers the one it replaces. Nested scopes must end in reverse order,
// or the wrong system is put back.
ScopedSystem::ScopedSystem(System* system) : previous_(SetSystem(system)) {}
ScopedSystem::~ScopedSystem() { SetSystem(previous_); }

uint32_t RecordingId(const Object* object) {
  // Crosses from the interface to the tag beside it in Fake. Null and objects of other
  // implementations both come out as 0.
  auto* tag = dynamic_cast<const FakeTag*>(object);
  return tag ? tag->fakeId : 0;
}

}  // namespace d3d7
