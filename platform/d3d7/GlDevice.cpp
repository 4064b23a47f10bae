// The Direct3D 7 device over fixed-function OpenGL. Render states are kept as given and applied
// to GL before a draw when something changed. Direct3D conventions kept here:
// - clip-space depth 0..1 (glClipControl, or folded into the projection);
// - pixel centres at integer coordinates (a half-pixel shift folded into the projection);
// - rows of every surface run top-down (the framebuffer's row 0 is the top of the picture);
// - vertex fog from the specular colour's alpha (255 none, 0 all fog colour);
// - a stage without texture samples opaque white; COLOROP DISABLE ends the stages.
// Draws in a row under the same state and of the same kind (triangles, lines or points) go to GL
// as one draw: llvmpipe pays for each draw far more than for its vertices.
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "platform/d3d7/GlInternal.h"

namespace d3d7::glimpl {

namespace {

// Vectors are rows here, so the product applies a first and then b.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

// Render states carry floats as their bit patterns: 0x3F800000 comes back as 1.0. Copying the
// bytes avoids the undefined behaviour of reading through a cast pointer.
float AsFloat(uint32_t v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

GLenum CompareFunc(uint32_t f) {
  switch (f) {
    case cmp::Never: return GL_NEVER;
    case cmp::Less: return GL_LESS;
    case cmp::Equal: return GL_EQUAL;
    case cmp::LessEqual: return GL_LEQUAL;
    case cmp::Greater: return GL_GREATER;
    case cmp::NotEqual: return GL_NOTEQUAL;
    case cmp::GreaterEqual: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

// The two Both... source values have no GL counterpart and are resolved in ApplyState before this
// is called. Unknown values become GL_ONE.
GLenum BlendFactor(uint32_t f) {
  switch (f) {
    case blend::Zero: return GL_ZERO;
    case blend::One: return GL_ONE;
    case blend::SrcColor: return GL_SRC_COLOR;
    case blend::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case blend::SrcAlpha: return GL_SRC_ALPHA;
    case blend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case blend::DestAlpha: return GL_DST_ALPHA;
    case blend::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case blend::DestColor: return GL_DST_COLOR;
    case blend::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case blend::SrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
  }
}

// GL's plain INCR and DECR stop at the ends of the range, and the WRAP forms roll over: with 8
// bits, Incr takes 255 to 0 while IncrSat leaves it at 255.
GLenum StencilOp(uint32_t op) {
  switch (op) {
    case stencilop::Zero: return GL_ZERO;
    case stencilop::Replace: return GL_REPLACE;
    case stencilop::IncrSat: return GL_INCR;
    case stencilop::DecrSat: return GL_DECR;
    case stencilop::Invert: return GL_INVERT;
    case stencilop::Incr: return GL_INCR_WRAP;
    case stencilop::Decr: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

GLenum AddressMode(uint32_t a) {
  switch (a) {
    case address::Mirror: return GL_MIRRORED_REPEAT;
    case address::Clamp: return GL_CLAMP_TO_EDGE;
    case address::Border: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
  }
}

GLenum PrimitiveMode(uint32_t type) {
  switch (type) {
    case prim::PointList: return GL_POINTS;
    case prim::LineList: return GL_LINES;
    case prim::LineStrip: return GL_LINE_STRIP;
    case prim::TriangleList: return GL_TRIANGLES;
    case prim::TriangleStrip: return GL_TRIANGLE_STRIP;
    case prim::TriangleFan: return GL_TRIANGLE_FAN;
    default: return 0;
  }
}

// A snapshot of the device's state. The arrays have the same sizes as the device's own, so they
// are copied whole, and each non-null texture carries a reference that the block owns.
struct Block {
  uint32_t rs[256];
  uint32_t tss[8][32];
  std::array<d3d7::Surface*, 8> textures;
  std::array<Matrix, 24> transforms;
  Viewport viewport;
  float planes[6][4];
};

// The setters only record values and raise dirty_ or matricesDirty_. Draw checks its input,
// flushes the waiting draws if the new one cannot join them, brings GL up to date through
// ApplyState, and converts the vertices into the queue arrays. FlushDraws later copies the queue
// into the context's stream and issues one GL draw. Several devices may share a context: its
// generation counter tells each whether GL still holds the state it applied.
class GlDevice : public d3d7::Device, public DrawQueue {
 public:
  // The target must not be null. The device takes its own reference and starts with a viewport
  // over the whole surface.
  GlDevice(Context* ctx, Surface* target, uint16_t simultaneous)
      : ctx_(ctx), gl_(ctx->gl), target_(target), simultaneous_(simultaneous) {
    target_->AddRef();
    DefaultRenderStates(rs_);
    DefaultStageStates(tss_);
    textures_.fill(nullptr);
    viewport_.width = target->desc.width;
    viewport_.height = target->desc.height;
    std::memset(planes_, 0, sizeof planes_);
    Log("d3d7: device on OpenGL renderer \"%s\", version \"%s\"%s\n", ctx->info.renderer.c_str(),
        ctx->info.version.c_str(), ctx->UseClipControl() ? "" : " (no clip control)");
  }
  ~GlDevice() override {
    // Waiting draws still need the bound textures and the target, so they go out before those
    // references are dropped.
    if (ctx_->queued == this) ctx_->FlushDraws();
    for (auto& [handle, b] : blocks_) ReleaseTextures(b.textures);
    ReleaseTextures(textures_);
    target_->Release();
    // Moves the generation on, so any other device on this context applies its state again before
    // drawing.
    ++ctx_->generation;
    // Software GL's worker threads can hang when the display closes (SDL_Quit) with drawing still
    // queued, which a window destroyed without a present leaves behind.
    ctx_->Finish();
  }

  HResult GetCaps(DeviceDesc7* out) override {
    if (!out) return kErrInvalidParams;
    *out = standard::HalDeviceDesc(simultaneous_);
    return kOk;
  }
  HResult EnumTextureFormats(EnumPixelFormatCallback callback, void* context) override {
    if (!callback) return kErrInvalidParams;
    // A callback that cancels ends the list early, and the call still succeeds.
    for (const PixelFormat& f : standard::TextureFormats())
      if (callback(&f, context) == kEnumCancel) break;
    return kOk;
  }
  HResult BeginScene() override {
    if (inScene_) return kErrInvalidState;
    inScene_ = true;
    return kOk;
  }
  HResult EndScene() override {
    if (!inScene_) return kErrInvalidState;
    inScene_ = false;
    // Queued draws have not reached GL yet, so they are sent first. glFlush then starts GL on them
    // without waiting for the result.
    ctx_->FlushDraws();
    gl_.glFlush();
    return kOk;
  }
  // Clears the listed rectangles, each cut to the viewport, or the whole viewport when count is 0.
  // Asking for depth or stencil without a depth surface is an error, while stencil on a depth
  // surface that has none is dropped.
  HResult Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t argb, float z,
                uint32_t stencil) override {
    if (count && !rects) return kErrInvalidParams;
    if ((flags & (clear::ZBuffer | clear::Stencil)) && !target_->z) return kErrInvalidParams;
    GLbitfield bits = 0;
    if (flags & clear::Target) bits |= GL_COLOR_BUFFER_BIT;
    if (flags & clear::ZBuffer) bits |= GL_DEPTH_BUFFER_BIT;
    if ((flags & clear::Stencil) && target_->z->hasStencil) bits |= GL_STENCIL_BUFFER_BIT;
    if (!bits) return kOk;
    ctx_->Touch();
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, target_->DrawFbo());
    // glClear obeys the write masks, so all of them are opened here whatever the render states
    // say.
    gl_.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_.glDepthMask(GL_TRUE);
    gl_.glStencilMask(0xFFFFFFFFu);
    // The colour is packed as 0xAARRGGBB: 0xFF8040C0 clears to red 128/255, green 64/255, blue
    // 192/255 and alpha 1.
    gl_.glClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f,
                     (argb & 0xFF) / 255.0f, (argb >> 24) / 255.0f);
    gl_.glClearDepth(std::clamp(z, 0.0f, 1.0f));
    gl_.glClearStencil(GLint(stencil));
    // glClear ignores the GL viewport but obeys the scissor, which therefore does the limiting.
    gl_.glEnable(GL_SCISSOR_TEST);
    Rect vp{int32_t(viewport_.x), int32_t(viewport_.y), int32_t(viewport_.x + viewport_.width),
            int32_t(viewport_.y + viewport_.height)};
    // The maximum with 1 gives one pass over the viewport when there are no rectangles.
    for (uint32_t i = 0; i < std::max(count, 1u); ++i) {
      Rect r = vp;
      if (count) {
        r.left = std::max(r.left, rects[i].left);
        r.top = std::max(r.top, rects[i].top);
        r.right = std::min(r.right, rects[i].right);
        r.bottom = std::min(r.bottom, rects[i].bottom);
      }
      // GL rejects negative scissor sizes, so a rectangle that misses the viewport is skipped.
      // With a viewport of 0,0 to 640,480, a rectangle from -10,-10 to 100,100 clears 0,0 to
      // 100,100.
      if (r.right <= r.left || r.bottom <= r.top) continue;
      // Framebuffer row 0 is the top of the picture, so the top coordinate serves as GL's lower
      // edge without a flip.
      gl_.glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
      gl_.glClear(bits);
    }
    gl_.glDisable(GL_SCISSOR_TEST);
    target_->MarkGpuNewer();
    return kOk;
  }
  HResult SetViewport(const Viewport& v) override {
    // The sums are taken in 64 bits: x = 0xFFFFFFFF with width 2 would wrap to 1 in 32 bits and
    // pass as inside the target.
    if (v.width == 0 || v.height == 0 || uint64_t(v.x) + v.width > target_->desc.width ||
        uint64_t(v.y) + v.height > target_->desc.height || v.minZ < 0 || v.maxZ > 1 ||
        v.minZ > v.maxZ)
      return kErrInvalidParams;
    // Setting the same value leaves dirty_ alone, which lets the next draw join the waiting ones.
    // The other setters do the same.
    if (std::memcmp(&viewport_, &v, sizeof v) == 0) return kOk;
    viewport_ = v;
    dirty_ = true;
    return kOk;
  }
  HResult GetViewport(Viewport* out) override {
    if (!out) return kErrInvalidParams;
    *out = viewport_;
    return kOk;
  }
  HResult SetTransform(uint32_t type, const Matrix& m) override {
    if (!ValidTransform(type)) return kErrInvalidParams;
    if (std::memcmp(&transforms_[type], &m, sizeof m) == 0) return kOk;
    transforms_[type] = m;  // world1-3 and texture matrices are kept and not used
    // Only world, view and projection reach GL. Their separate flag lets ApplyState reload just
    // the matrices, which is cheaper than the full pass.
    if (type <= ts::Projection) matricesDirty_ = true;
    return kOk;
  }
  HResult GetTransform(uint32_t type, Matrix* out) override {
    if (!out || !ValidTransform(type)) return kErrInvalidParams;
    *out = transforms_[type];
    return kOk;
  }
  HResult SetRenderState(uint32_t state, uint32_t value) override {
    // Only the index is checked. Values are kept as given, and the translation functions choose a
    // default for those they do not know.
    if (state >= rs::kCount) return kErrInvalidParams;
    if (rs_[state] == value) return kOk;
    rs_[state] = value;
    dirty_ = true;
    return kOk;
  }
  HResult GetRenderState(uint32_t state, uint32_t* value) override {
    if (!value || state >= rs::kCount) return kErrInvalidParams;
    *value = rs_[state];
    return kOk;
  }
  HResult SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override {
    if (stage >= tss::kStages || type >= tss::kCount) return kErrInvalidParams;
    if (tss_[stage][type] == value) return kOk;
    tss_[stage][type] = value;
    dirty_ = true;
    return kOk;
  }
  HResult GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) override {
    if (!value || stage >= tss::kStages || type >= tss::kCount) return kErrInvalidParams;
    *value = tss_[stage][type];
    return kOk;
  }
  // Accepts null, to clear the stage, or the top level of one of this backend's own textures. The
  // stage holds a reference until it is replaced.
  HResult SetTexture(uint32_t stage, d3d7::Surface* texture) override {
    if (stage >= tss::kStages) return kErrInvalidParams;
    auto* s = Surface::Own(texture);
    if (texture && (!s || s->kind != SurfaceKind::Texture || s->level != 0)) return kErrInvalidParams;
    // Counts each accepted call, including one that sets the texture already there.
    ctx_->stats.texturing.numSet++;
    if (textures_[stage] == texture) return kOk;
    // The new reference is taken before the old one is given up, so dropping the old texture
    // cannot take the new one with it.
    if (texture) texture->AddRef();
    if (textures_[stage]) textures_[stage]->Release();
    textures_[stage] = texture;
    dirty_ = true;
    return kOk;
  }
  HResult GetTexture(uint32_t stage, d3d7::Surface** out) override {
    if (!out || stage >= tss::kStages) return kErrInvalidParams;
    *out = textures_[stage];
    // The caller receives its own reference and must release it. An empty stage gives null and
    // still succeeds.
    if (*out) (*out)->AddRef();
    return kOk;
  }
  // The plane is in world space and is turned into GL's form in ApplyState, under the view matrix.
  HResult SetClipPlane(uint32_t index, const float plane[4]) override {
    if (index >= 6 || !plane) return kErrInvalidParams;
    if (std::memcmp(planes_[index], plane, sizeof planes_[index]) == 0) return kOk;
    std::memcpy(planes_[index], plane, sizeof planes_[index]);
    dirty_ = true;
    return kOk;
  }
  HResult GetClipPlane(uint32_t index, float plane[4]) override {
    if (index >= 6 || !plane) return kErrInvalidParams;
    std::memcpy(plane, planes_[index], sizeof planes_[index]);
    return kOk;
  }

  // All four draw calls end in Draw. This one passes null for the indices, which Draw takes to
  // mean the vertices in order.
  HResult DrawPrimitive(uint32_t type, uint32_t fvf, const void* vertices, uint32_t count,
                        uint32_t) override {
    if (!vertices) return kErrInvalidParams;
    return Draw(type, fvf, static_cast<const uint8_t*>(vertices), count, nullptr, 0);
  }
  HResult DrawIndexedPrimitive(uint32_t type, uint32_t fvf, const void* vertices, uint32_t count,
                               const uint16_t* indices, uint32_t indexCount, uint32_t) override {
    if (!vertices || !indices) return kErrInvalidParams;
    return Draw(type, fvf, static_cast<const uint8_t*>(vertices), count, indices, indexCount);
  }
  HResult DrawPrimitiveVB(uint32_t type, d3d7::VertexBuffer* buffer, uint32_t start,
                          uint32_t count, uint32_t) override {
    auto* vb = VertexBuffer::Own(buffer);
    // The 64-bit sum keeps a large start from wrapping past the range check.
    if (!vb || uint64_t(start) + count > vb->desc.numVertices) return kErrInvalidParams;
    // Draw reads the vertices straight from the buffer's memory, so a buffer still locked for
    // writing is refused.
    if (vb->locked) return kErrSurfaceBusy;
    uint32_t stride = FvfVertexSize(vb->desc.fvf);
    return Draw(type, vb->desc.fvf, vb->data.data() + size_t(start) * stride, count, nullptr, 0);
  }
  HResult DrawIndexedPrimitiveVB(uint32_t type, d3d7::VertexBuffer* buffer, uint32_t start,
                                 uint32_t count, const uint16_t* indices, uint32_t indexCount,
                                 uint32_t) override {
    auto* vb = VertexBuffer::Own(buffer);
    if (!vb || !indices || uint64_t(start) + count > vb->desc.numVertices) return kErrInvalidParams;
    if (vb->locked) return kErrSurfaceBusy;
    uint32_t stride = FvfVertexSize(vb->desc.fvf);
    // The data pointer is moved to `start`, so the indices count from there: index 0 is vertex
    // `start`, and Draw checks each index against `count`.
    return Draw(type, vb->desc.fvf, vb->data.data() + size_t(start) * stride, count, indices,
                indexCount);
  }

  // Handles count up from 1, so 0 is not the first one given out.
  HResult CreateStateBlock(uint32_t type, uint32_t* handle) override {
    if (!handle || type < sbt::All || type > sbt::VertexState) return kErrInvalidParams;
    *handle = ++nextBlock_;
    Block& b = blocks_[*handle];
    b.textures.fill(nullptr);
    // Capture releases whatever the block held before, so its entries must be null or owned, as
    // the fill above ensures.
    Capture(&b);
    return kOk;
  }
  // Restores everything the block holds. The block keeps its own references and can be applied
  // again.
  HResult ApplyStateBlock(uint32_t handle) override {
    auto it = blocks_.find(handle);
    if (it == blocks_.end()) return kErrInvalidParams;
    const Block& b = it->second;
    std::memcpy(rs_, b.rs, sizeof rs_);
    std::memcpy(tss_, b.tss, sizeof tss_);
    // Going through SetTexture keeps the reference counts right and clears the stages the block
    // has empty. These calls also add to the texture-set statistics.
    for (uint32_t i = 0; i < 8; ++i) SetTexture(i, b.textures[i]);
    transforms_ = b.transforms;
    viewport_ = b.viewport;
    std::memcpy(planes_, b.planes, sizeof planes_);
    // Forces the full pass in ApplyState, which reloads the matrices as well, so matricesDirty_
    // need not be set.
    dirty_ = true;
    return kOk;
  }
  HResult CaptureStateBlock(uint32_t handle) override {
    auto it = blocks_.find(handle);
    if (it == blocks_.end()) return kErrInvalidParams;
    Capture(&it->second);
    return kOk;
  }
  HResult DeleteStateBlock(uint32_t handle) override {
    auto it = blocks_.find(handle);
    if (it == blocks_.end()) return kErrInvalidParams;
    ReleaseTextures(it->second.textures);
    blocks_.erase(it);
    return kOk;
  }
  HResult SetRenderTarget(d3d7::Surface* target, uint32_t) override {
    auto* s = Surface::Own(target);
    if (!s || !s->DrawFbo()) return kErrInvalidParams;
    // Taken before the release below, so setting the current target again does not drop its last
    // reference.
    s->AddRef();
    target_->Release();
    target_ = s;
    // A new target resets the viewport to its whole area, since the old one might reach outside
    // it.
    viewport_ = Viewport();
    viewport_.width = s->desc.width;
    viewport_.height = s->desc.height;
    dirty_ = true;
    return kOk;
  }
  HResult GetRenderTarget(d3d7::Surface** out) override {
    if (!out) return kErrInvalidParams;
    target_->AddRef();
    *out = target_;
    return kOk;
  }
  HResult PreLoad(d3d7::Surface* texture) override {
    if (!texture) return kErrInvalidParams;
    ctx_->stats.texturing.numPreLoads++;
    return kOk;
  }
  // Answers two queries, each only when `size` matches its structure exactly. Anything else is an
  // invalid parameter.
  HResult GetInfo(uint32_t id, void* data, uint32_t size) override {
    if (!data) return kErrInvalidParams;
    if (id == devinfo::TextureManager && size == sizeof(TextureManagerInfo)) {
      TextureManagerInfo t;
      t.numTexturesUsed = t.numUsedTexInVid = t.workingSet = t.totalManaged = ctx_->stats.liveTextures;
      // The counter is wider than the reply, so a total beyond 32 bits is reported as 0xFFFFFFFF
      // instead of wrapping to a small number.
      uint32_t bytes = uint32_t(std::min<uint64_t>(ctx_->stats.textureBytes, 0xFFFFFFFFu));
      t.workingSetBytes = t.totalBytes = bytes;
      *static_cast<TextureManagerInfo*>(data) = t;
      return kOk;
    }
    if (id == devinfo::Texturing && size == sizeof(TexturingInfo)) {
      *static_cast<TexturingInfo*>(data) = ctx_->stats.texturing;
      return kOk;
    }
    return kErrInvalidParams;
  }

 private:
  // The accepted values index transforms_ directly, so this check is also what keeps the accesses
  // within the array.
  static bool ValidTransform(uint32_t t) {
    return (t >= ts::World && t <= ts::World3) || (t >= ts::Texture0 && t <= ts::Texture7);
  }
  static void ReleaseTextures(std::array<d3d7::Surface*, 8>& t) {
    for (auto*& s : t)
      if (s) {
        s->Release();
        // Nulling each entry makes a second call on the same array harmless.
        s = nullptr;
      }
  }
  void Capture(Block* b) {
    std::memcpy(b->rs, rs_, sizeof rs_);
    std::memcpy(b->tss, tss_, sizeof tss_);
    // Releasing first cannot destroy a texture about to be captured, because textures_ holds its
    // own reference to it.
    ReleaseTextures(b->textures);
    b->textures = textures_;
    for (auto* s : b->textures)
      if (s) s->AddRef();
    b->transforms = transforms_;
    b->viewport = viewport_;
    std::memcpy(b->planes, planes_, sizeof planes_);
  }

  // Maps Direct3D's clip space (after the projection) to GL's: half-pixel shift so that pixel
  // centres lie on integer coordinates, and, without glClipControl, the row flip and the depth
  // fold from 0..1 to -1..1.
  Matrix FixMatrix() const {
    // Only the elements that differ from identity are written below, so this relies on a default
    // Matrix being the identity. The same goes for ScreenMatrix.
    Matrix f;
    bool cc = ctx_->UseClipControl();
    // A little less than half a pixel, so that pixel centres never fall exactly on an edge
    // that lay on an integer coordinate: Direct3D's top-left rule then holds whatever rule GL
    // applies to ties.
    const float shift = 0.5f - 1.0f / 64.0f;
    f.m[3][0] = 2.0f * shift / float(viewport_.width);
    f.m[1][1] = cc ? 1.0f : -1.0f;
    f.m[3][1] = (cc ? -2.0f : 2.0f) * shift / float(viewport_.height);
    // Without clip control z becomes 2z - w, so after the division a depth of 0 gives -1, 0.25
    // gives -0.5 and 1 gives 1.
    f.m[2][2] = cc ? 1.0f : 2.0f;
    f.m[3][2] = cc ? 0.0f : -1.0f;
    return f;
  }

  // Pre-transformed vertices: screen pixels of the render target to Direct3D's clip space of the
  // current viewport.
  Matrix ScreenMatrix() const {
    Matrix s;
    float w = float(viewport_.width), h = float(viewport_.height);
    // For a 640x480 viewport at the origin, x = 0 maps to -1, 320 to 0 and 640 to 1, while y = 0
    // maps to 1 and 480 to -1. The offsets in the fourth row work because Assemble has already
    // multiplied x, y and z by w.
    s.m[0][0] = 2.0f / w;
    s.m[3][0] = -2.0f * float(viewport_.x) / w - 1.0f;
    s.m[1][1] = -2.0f / h;
    s.m[3][1] = 2.0f * float(viewport_.y) / h + 1.0f;
    // z passes through, but the viewport's depth range maps it again; undo that
    float range = viewport_.maxZ - viewport_.minZ;
    // With a depth range of 0 to 0.5, a z of 0.25 becomes 0.5 here, and glDepthRange brings it
    // back to 0.25. An empty range would divide by zero, so z is passed through then.
    s.m[2][2] = range > 0 ? 1.0f / range : 1.0f;
    s.m[3][2] = range > 0 ? -viewport_.minZ / range : 0.0f;
    return s;
  }

  void Enable(GLenum cap, bool on) { on ? gl_.glEnable(cap) : gl_.glDisable(cap); }

  // True when GL still holds exactly what this device would apply. Draw uses it to decide whether
  // a draw may join the queue, and ApplyState to return early.
  bool StateApplied(bool screenSpace) const {
    return !dirty_ && !matricesDirty_ && appliedGeneration_ == ctx_->generation &&
           appliedScreen_ == int(screenSpace);
  }

  // Direct3D's row-vector matrices have the same memory layout as GL's column-vector ones, so they
  // load without a transpose. The fix is multiplied last because it works on finished clip
  // coordinates. GL_PROJECTION is left as the matrix mode.
  void ApplyMatrices(bool screenSpace) {
    Matrix fix = FixMatrix();
    gl_.glMatrixMode(GL_MODELVIEW);
    Matrix modelView = screenSpace ? Matrix() : Multiply(transforms_[ts::World], transforms_[ts::View]);
    gl_.glLoadMatrixf(&modelView.m[0][0]);
    Matrix projection = Multiply(screenSpace ? ScreenMatrix() : transforms_[ts::Projection], fix);
    gl_.glMatrixMode(GL_PROJECTION);
    gl_.glLoadMatrixf(&projection.m[0][0]);
  }

  // Brings GL in line with the recorded state in one of three ways: nothing to do, matrices only,
  // or everything. Afterwards StateApplied is true for the same kind of vertices.
  void ApplyState(bool screenSpace) {
    if (StateApplied(screenSpace)) return;
    // Waiting draws were queued under the state GL has now, so they must go out before any of it
    // changes.
    ctx_->FlushDraws();
    matricesDirty_ = false;
    // The usual case is a new world matrix between two objects: no other state is touched, and the
    // generation stays as it is.
    if (!dirty_ && appliedGeneration_ == ctx_->generation && appliedScreen_ == int(screenSpace)) {
      // Only the world, view or projection changed: the clip planes, given under the view
      // matrix, are specified again only when one is on.
      if (!screenSpace && (rs_[rs::ClipPlaneEnable] & 0x3F)) {
        dirty_ = true;
      } else {
        ApplyMatrices(screenSpace);
        return;
      }
    }
    dirty_ = false;
    // The new number is this device's mark on the context. Other devices compare theirs with it,
    // find a mismatch and apply their state again.
    ++ctx_->generation;
    appliedGeneration_ = ctx_->generation;
    appliedScreen_ = int(screenSpace);

    gl_.glBindFramebuffer(GL_FRAMEBUFFER, target_->DrawFbo());
    // Called whenever GL has the function, even when its use is switched off, so that the GL
    // defaults are put back in that case.
    if (ctx_->info.clipControl) {
      bool cc = ctx_->UseClipControl();
      ctx_->gl.glClipControl(cc ? GL_UPPER_LEFT : GL_LOWER_LEFT,
                             cc ? GL_ZERO_TO_ONE : GL_NEGATIVE_ONE_TO_ONE);
    }
    gl_.glDisable(GL_SCISSOR_TEST);
    gl_.glViewport(GLint(viewport_.x), GLint(viewport_.y), GLsizei(viewport_.width),
                   GLsizei(viewport_.height));
    gl_.glDepthRange(viewport_.minZ, viewport_.maxZ);

    // Transforms; user clip planes are given in world space, so they are specified under the
    // view matrix alone.
    gl_.glMatrixMode(GL_MODELVIEW);
    // Pre-transformed vertices are not in world space, so the user planes are turned off for them.
    uint32_t planes = screenSpace ? 0 : rs_[rs::ClipPlaneEnable];
    // glClipPlane transforms the equation by the modelview matrix loaded at the time of the call.
    // The view matrix must therefore be in place before the loop, and ApplyMatrices, which loads
    // world times view, must come after it.
    if (planes & 0x3F) gl_.glLoadMatrixf(&transforms_[ts::View].m[0][0]);
    for (uint32_t i = 0; i < 6; ++i) {
      if (planes & (1u << i)) {
        const GLdouble eq[4] = {planes_[i][0], planes_[i][1], planes_[i][2], planes_[i][3]};
        gl_.glClipPlane(GL_CLIP_PLANE0 + i, eq);
      }
      Enable(GL_CLIP_PLANE0 + i, planes & (1u << i));
    }
    ApplyMatrices(screenSpace);

    // Depth and stencil.
    bool hasZ = target_->z != nullptr;
    // A target without a depth surface draws with depth and stencil off, whatever the states ask.
    Enable(GL_DEPTH_TEST, hasZ && rs_[rs::ZEnable] != zbuf::False);
    gl_.glDepthFunc(CompareFunc(rs_[rs::ZFunc]));
    gl_.glDepthMask(rs_[rs::ZWriteEnable] ? GL_TRUE : GL_FALSE);
    if (rs_[rs::ZBias]) {
      gl_.glEnable(GL_POLYGON_OFFSET_FILL);
      // GL adds the offset to the depth, so the negative sign pulls a surface with a larger bias
      // nearer to the viewer. The slope factor of 0 makes the offset the same for every angle.
      gl_.glPolygonOffset(0.0f, -float(rs_[rs::ZBias]));
    } else {
      gl_.glDisable(GL_POLYGON_OFFSET_FILL);
    }
    bool stencil = hasZ && target_->z->hasStencil && rs_[rs::StencilEnable];
    Enable(GL_STENCIL_TEST, stencil);
    gl_.glStencilFunc(CompareFunc(rs_[rs::StencilFunc]), GLint(rs_[rs::StencilRef]),
                      rs_[rs::StencilMask]);
    gl_.glStencilOp(StencilOp(rs_[rs::StencilFail]), StencilOp(rs_[rs::StencilZFail]),
                    StencilOp(rs_[rs::StencilPass]));
    gl_.glStencilMask(rs_[rs::StencilWriteMask]);
    gl_.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    // Alpha test and blending.
    Enable(GL_ALPHA_TEST, rs_[rs::AlphaTestEnable]);
    // Only the low byte of the reference counts: 0x80 gives 128/255, about 0.502.
    gl_.glAlphaFunc(CompareFunc(rs_[rs::AlphaFunc]), float(rs_[rs::AlphaRef] & 0xFF) / 255.0f);
    Enable(GL_BLEND, rs_[rs::AlphaBlendEnable]);
    uint32_t src = rs_[rs::SrcBlend], dst = rs_[rs::DestBlend];
    // These two source values fix both factors, and the DestBlend state is ignored.
    if (src == blend::BothSrcAlpha) {
      src = blend::SrcAlpha;
      dst = blend::InvSrcAlpha;
    } else if (src == blend::BothInvSrcAlpha) {
      src = blend::InvSrcAlpha;
      dst = blend::SrcAlpha;
    }
    gl_.glBlendFunc(BlendFactor(src), BlendFactor(dst));

    // Culling: without clip control a triangle that runs clockwise on screen (y down) has a
    // positive area in GL's window coordinates, which GL calls counter-clockwise; the upper-left
    // origin of clip control turns that around.
    uint32_t cullMode = rs_[rs::CullMode];
    Enable(GL_CULL_FACE, cullMode == cull::CW || cullMode == cull::CCW);
    gl_.glFrontFace(ctx_->UseClipControl() ? GL_CCW : GL_CW);
    gl_.glCullFace(cullMode == cull::CW ? GL_BACK : GL_FRONT);

    gl_.glPolygonMode(GL_FRONT_AND_BACK, rs_[rs::FillMode] == fill::Point       ? GL_POINT
                                         : rs_[rs::FillMode] == fill::Wireframe ? GL_LINE
                                                                                : GL_FILL);
    gl_.glShadeModel(rs_[rs::ShadeMode] == shade::Flat ? GL_FLAT : GL_SMOOTH);
    Enable(GL_DITHER, rs_[rs::DitherEnable]);
    // Adds the secondary colour after texturing. Its alpha is not part of that sum, which leaves
    // the specular alpha free to carry fog.
    Enable(GL_COLOR_SUM, rs_[rs::SpecularEnable]);
    gl_.glDisable(GL_LIGHTING);

    // Fog: per vertex from the specular alpha, or per pixel by depth when a table mode is set.
    Enable(GL_FOG, rs_[rs::FogEnable]);
    uint32_t fc = rs_[rs::FogColor];
    const GLfloat fogColor[4] = {((fc >> 16) & 0xFF) / 255.0f, ((fc >> 8) & 0xFF) / 255.0f,
                                 (fc & 0xFF) / 255.0f, 1.0f};
    gl_.glFogfv(GL_FOG_COLOR, fogColor);
    uint32_t table = rs_[rs::FogTableMode];
    if (table == fogmode::None) {
      // With start 0 and end 1, GL's linear fog factor is 1 minus the co-ordinate. Assemble stores
      // 1 - alpha/255, so the factor comes out as alpha/255: an alpha of 51 gives 0.8 and a factor
      // of 0.2, which is 80 percent fog colour.
      gl_.glFogi(GL_FOG_COORD_SRC, GL_FOG_COORD);
      gl_.glFogi(GL_FOG_MODE, GL_LINEAR);
      gl_.glFogf(GL_FOG_START, 0.0f);
      gl_.glFogf(GL_FOG_END, 1.0f);
    } else {
      gl_.glFogi(GL_FOG_COORD_SRC, GL_FRAGMENT_DEPTH);
      gl_.glFogi(GL_FOG_MODE, table == fogmode::Exp ? GL_EXP : table == fogmode::Exp2 ? GL_EXP2 : GL_LINEAR);
      // Start, end and density are stored as float bit patterns, hence AsFloat and not a
      // conversion.
      gl_.glFogf(GL_FOG_START, AsFloat(rs_[rs::FogStart]));
      gl_.glFogf(GL_FOG_END, AsFloat(rs_[rs::FogEnd]));
      gl_.glFogf(GL_FOG_DENSITY, AsFloat(rs_[rs::FogDensity]));
    }

    // Comes last and also sets activeStages_, which Assemble and FlushDraws use for the vertex
    // layout.
    ApplyStages();
  }

  // Nothing comes before stage 0, so its current colour is the vertex's diffuse colour.
  GLenum Source(uint32_t arg, uint32_t stage) const {
    switch (arg & ta::SelectMask) {
      case ta::Texture: return GL_TEXTURE;
      case ta::TFactor: return GL_CONSTANT;
      case ta::Current: return stage == 0 ? GL_PRIMARY_COLOR : GL_PREVIOUS;
      default: return GL_PRIMARY_COLOR;  // diffuse; specular is not a combiner input here
    }
  }

  // Sets one input of a combiner: which value it reads and how. `slot` runs from 0 to 2. The alpha
  // combiner accepts only alpha operands, so AlphaReplicate makes a difference for colour alone.
  void SetArg(bool alpha, int slot, uint32_t arg, uint32_t stage) {
    static const GLenum rgbSrc[3] = {GL_SOURCE0_RGB, GL_SOURCE1_RGB, GL_SOURCE2_RGB};
    static const GLenum rgbOp[3] = {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB};
    static const GLenum aSrc[3] = {GL_SOURCE0_ALPHA, GL_SOURCE1_ALPHA, GL_SOURCE2_ALPHA};
    static const GLenum aOp[3] = {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA};
    bool inv = arg & ta::Complement;
    GLenum operand;
    if (alpha)
      operand = inv ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    else if (arg & ta::AlphaReplicate)
      operand = inv ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    else
      operand = inv ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
    gl_.glTexEnvi(GL_TEXTURE_ENV, alpha ? aSrc[slot] : rgbSrc[slot], GLint(Source(arg, stage)));
    gl_.glTexEnvi(GL_TEXTURE_ENV, alpha ? aOp[slot] : rgbOp[slot], GLint(operand));
  }

  // One combiner (colour or alpha) of a stage.
  void Combine(bool alpha, uint32_t op, uint32_t arg1, uint32_t arg2, uint32_t stage) {
    GLenum mode = GL_MODULATE;
    float scale = 1.0f;
    int args = 2;
    uint32_t blendArg = 0;
    switch (op) {
      case top::Disable:  // alpha left alone: pass the current value on
      case top::BumpEnvMap:
      case top::BumpEnvMapLuminance:
        mode = GL_REPLACE;
        arg1 = ta::Current;
        args = 1;
        break;
      case top::SelectArg1: mode = GL_REPLACE; args = 1; break;
      // GL_REPLACE reads only the first input, so the second argument is moved there.
      case top::SelectArg2: mode = GL_REPLACE; arg1 = arg2; args = 1; break;
      case top::Modulate2x: scale = 2.0f; break;
      case top::Modulate4x: scale = 4.0f; break;
      case top::Add: case top::AddSmooth: mode = GL_ADD; break;
      case top::AddSigned: mode = GL_ADD_SIGNED; break;
      case top::AddSigned2x: mode = GL_ADD_SIGNED; scale = 2.0f; break;
      case top::Subtract: mode = GL_SUBTRACT; break;
      // GL_INTERPOLATE gives arg1 * f + arg2 * (1 - f), with f in the third input. For arg1 0.8,
      // arg2 0.4 and f 0.25 the result is 0.2 + 0.3 = 0.5.
      case top::BlendDiffuseAlpha: mode = GL_INTERPOLATE; blendArg = ta::Diffuse; args = 3; break;
      case top::BlendTextureAlpha:
      case top::BlendTextureAlphaPm: mode = GL_INTERPOLATE; blendArg = ta::Texture; args = 3; break;
      case top::BlendFactorAlpha: mode = GL_INTERPOLATE; blendArg = ta::TFactor; args = 3; break;
      case top::BlendCurrentAlpha: mode = GL_INTERPOLATE; blendArg = ta::Current; args = 3; break;
      // GL's dot product mode used here exists for colour only, so the alpha combiner multiplies
      // instead.
      case top::DotProduct3: mode = alpha ? GL_MODULATE : GL_DOT3_RGB; break;
      default: break;  // modulate and the rarer modulate-add forms
    }
    gl_.glTexEnvi(GL_TEXTURE_ENV, alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB, GLint(mode));
    // The scale is written every time because the unit keeps it: a Modulate2x from an earlier
    // state would otherwise go on doubling.
    gl_.glTexEnvf(GL_TEXTURE_ENV, alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE, scale);
    SetArg(alpha, 0, arg1, stage);
    if (args >= 2) SetArg(alpha, 1, arg2, stage);
    // The blend factor is an alpha value, so the colour combiner has to read the alpha of that
    // source.
    if (args == 3) SetArg(alpha, 2, blendArg | ta::AlphaReplicate, stage);
  }

  // Direct3D keeps filters and addressing per stage, GL in the texture object. The texture must
  // already be bound on the active unit. Its fields remember what was last set, so only
  // differences cost a GL call.
  void ApplySampler(Texture* t, uint32_t stage) {
    const uint32_t* s = tss_[stage];
    GLint wrapS = GLint(AddressMode(s[tss::AddressU])), wrapT = GLint(AddressMode(s[tss::AddressV]));
    // Filter values above Linear are treated as linear.
    bool linearMin = s[tss::MinFilter] >= texfilter::Linear;
    GLint mag = s[tss::MagFilter] >= texfilter::Linear ? GL_LINEAR : GL_NEAREST;
    GLint min;
    switch (s[tss::MipFilter]) {
      case mipfilter::Point: min = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST; break;
      case mipfilter::Linear: min = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR; break;
      default: min = linearMin ? GL_LINEAR : GL_NEAREST; break;
    }
    // MaxMipLevel names the largest level to use. With 5 levels, a setting of 7 is held at 4, the
    // last one. The subtraction relies on a texture having at least one level.
    GLint base = GLint(std::min(s[tss::MaxMipLevel], t->levels - 1));
    if (t->wrapS != wrapS) gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, t->wrapS = wrapS);
    if (t->wrapT != wrapT) gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, t->wrapT = wrapT);
    if (t->magFilter != mag) gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t->magFilter = mag);
    if (t->minFilter != min) gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, t->minFilter = min);
    if (t->baseLevel != base) gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, t->baseLevel = base);
  }

  // Whether a stage without texture (opaque white) gives colour and alpha on as they came.
  bool PassesOn(uint32_t stage) const {
    auto current = [stage](uint32_t arg, bool alpha) {
      if (arg & ta::Complement) return false;
      // Spreading alpha over the colour channels changes the colour, so it does not count as
      // passing it on.
      if (!alpha && (arg & ta::AlphaReplicate)) return false;
      uint32_t sel = arg & ta::SelectMask;
      // In stage 0 the diffuse colour and the current colour are the same thing.
      return sel == ta::Current || (stage == 0 && sel == ta::Diffuse);
    };
    auto white = [](uint32_t arg) {
      return (arg & ta::SelectMask) == ta::Texture && !(arg & ta::Complement);
    };
    auto passes = [&](uint32_t op, uint32_t a1, uint32_t a2, bool alpha) {
      switch (op) {
        // Disable on the alpha side leaves alpha as it was. On the colour side it would end the
        // stages instead, so it does not count there.
        case top::Disable: return alpha;
        case top::SelectArg1: return current(a1, alpha);
        case top::SelectArg2: return current(a2, alpha);
        case top::Modulate: return (white(a1) && current(a2, alpha)) || (current(a1, alpha) && white(a2));
        default: return false;
      }
    };
    const uint32_t* t = tss_[stage];
    return passes(t[tss::ColorOp], t[tss::ColorArg1], t[tss::ColorArg2], false) &&
           passes(t[tss::AlphaOp], t[tss::AlphaArg1], t[tss::AlphaArg2], true);
  }

  // Active stages run from 0 to the first with a disabled colour operation, or to the last texture
  // unit. Stages after that point have no effect, whatever they are set to.
  void ApplyStages() {
    activeStages_ = 0;
    while (activeStages_ < uint32_t(ctx_->textureUnits) &&
           tss_[activeStages_][tss::ColorOp] != top::Disable)
      ++activeStages_;
    uint32_t tf = rs_[rs::TextureFactor];
    const GLfloat factor[4] = {((tf >> 16) & 0xFF) / 255.0f, ((tf >> 8) & 0xFF) / 255.0f,
                               (tf & 0xFF) / 255.0f, (tf >> 24) / 255.0f};
    for (uint32_t i = 0; i < uint32_t(ctx_->textureUnits); ++i) {
      gl_.glActiveTexture(GL_TEXTURE0 + i);
      if (i >= activeStages_) {
        // GL keeps unit state between draws, so units beyond the active stages must be turned off
        // explicitly.
        gl_.glDisable(GL_TEXTURE_2D);
        continue;
      }
      auto* s = static_cast<Surface*>(textures_[i]);
      // The stage still counts as active, so its texture co-ordinates are still queued and sent. A
      // unit that is off hands its input on to the next one.
      if (!(s && s->texture) && PassesOn(i)) {
        // White would be sampled only to give the colour on unchanged: the unit stays off.
        gl_.glDisable(GL_TEXTURE_2D);
        continue;
      }
      gl_.glEnable(GL_TEXTURE_2D);
      if (s && s->texture) {
        gl_.glBindTexture(GL_TEXTURE_2D, s->texture->id);
        ApplySampler(s->texture.get(), i);
      } else {
        gl_.glBindTexture(GL_TEXTURE_2D, ctx_->whiteTexture);
      }
      const uint32_t* t = tss_[i];
      gl_.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      // The constant colour belongs to the unit in GL, while Direct3D has one factor for all
      // stages, so it is written to each.
      gl_.glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
      Combine(false, t[tss::ColorOp], t[tss::ColorArg1], t[tss::ColorArg2], i);
      Combine(true, t[tss::AlphaOp], t[tss::AlphaArg1], t[tss::AlphaArg2], i);
    }
    // Leaves unit 0 active, so that code binding textures elsewhere works on a known unit.
    gl_.glActiveTexture(GL_TEXTURE0);
  }

  // The elements of a list do not depend on their neighbours, so lists can be placed one after
  // another. Joining two strips would draw extra shapes between them.
  static bool IsList(GLenum mode) {
    return mode == GL_TRIANGLES || mode == GL_LINES || mode == GL_POINTS;
  }

  // Checks the input, decides whether the draw can join the queue, applies state and appends the
  // converted vertices and indices. The caller's data is copied before returning, so it may be
  // reused at once.
  HResult Draw(uint32_t type, uint32_t fvf, const uint8_t* data, uint32_t count,
               const uint16_t* indices, uint32_t indexCount) {
    GLenum mode = PrimitiveMode(type);
    uint32_t stride = FvfVertexSize(fvf);
    if (!mode || !stride || count == 0 || (indices && indexCount == 0)) return kErrInvalidParams;
    // Each index is checked before anything is queued, so GL cannot be sent an index beyond the
    // vertices given.
    for (uint32_t i = 0; i < (indices ? indexCount : 0); ++i)
      if (indices[i] >= count) return kErrInvalidParams;
    bool screen = (fvf & fvf::PositionMask) == fvf::XyzRhw;

    // Fans and strips go as indexed lists, which join the draws around them: the same triangles
    // (lines) in the same order, each with the same winding and the same last vertex, the one
    // flat shading takes. A strip too long for 16-bit indices goes alone.
    const uint32_t given = indices ? indexCount : count;
    GLenum listMode = mode;
    uint32_t primitives = 0, corners = 0;
    if (mode == GL_TRIANGLE_FAN || mode == GL_TRIANGLE_STRIP) {
      listMode = GL_TRIANGLES;
      // Six corners make four triangles and so twelve indices. Fewer than three make none, and the
      // subtraction is guarded because it would wrap.
      primitives = given >= 3 ? given - 2 : 0;
      corners = 3;
    } else if (mode == GL_LINE_STRIP) {
      listMode = GL_LINES;
      primitives = given >= 2 ? given - 1 : 0;
      corners = 2;
    }
    // 0x10000 vertices have 0xFFFF as their highest index, the largest that fits. Given indices
    // are 16-bit already, so those strips can always be converted.
    const bool convert = listMode != mode && (indices || count <= 0x10000);
    if (!convert) listMode = mode;
    // The limit below works on sums: 60000 vertices waiting and 6000 new ones make 66000, above
    // 65536, so the queue is flushed first if either side has indices.
    const bool indexed = indices || convert;

    // A list joins the waiting draws when nothing changed since them; together they must stay
    // within 16-bit indices once one of them has indices.
    if (queuedVertices_ &&
        (!StateApplied(screen) || listMode != queuedMode_ || !IsList(listMode) ||
         ((indexed || queuedIndexed_) && queuedVertices_ + uint64_t(count) > 0x10000)))
      FlushDraws();
    // Must follow the flush, so the old draws keep their state, and precede Assemble, which needs
    // the activeStages_ set in here.
    ApplyState(screen);

    // The new vertices start here in the queue, and their indices are raised by this amount.
    const uint32_t first = queuedVertices_;
    const size_t n = size_t(first) + count;
    // The vertex arrays are grown together, so the size of posQ_ speaks for all of them.
    if (posQ_.size() < n * 4) {
      // Grown to the largest run seen and kept, so that queueing allocates nothing per frame.
      size_t want = std::max(n, size_t(4096));
      posQ_.resize(want * 4);
      colorQ_.resize(want);
      specQ_.resize(want);
      fogQ_.resize(want);
      for (auto& uv : uvQ_) uv.resize(want * 2);
    }
    Assemble(fvf, stride, data, count, first);
    // The waiting vertices were drawn in sequence, so 0, 1, 2 and so on stand for the same draw.
    // With 6 of them waiting, the new draw's indices follow after 0 to 5 and start from 6.
    if (indexed && !queuedIndexed_ && first) {
      // Draws without indices already waiting get their own, in order.
      if (indexQ_.size() < first) indexQ_.resize(std::max<size_t>(first, 8192));
      for (uint32_t i = 0; i < first; ++i) indexQ_[i] = uint16_t(i);
      queuedIndices_ = first;
    }
    if (indexed || queuedIndexed_) {
      const uint32_t add = convert ? primitives * corners : given;
      if (indexQ_.size() < size_t(queuedIndices_) + add)
        indexQ_.resize(std::max<size_t>(size_t(queuedIndices_) + add, 8192));
      uint16_t* out = indexQ_.data() + queuedIndices_;
      // Turns the draw's corner k into a queue index, through the caller's indices if there are
      // any. It also serves a plain list that joins a queue already using indices.
      auto at = [&](uint32_t k) { return uint16_t(first + (indices ? indices[k] : k)); };
      if (!convert) {
        for (uint32_t i = 0; i < add; ++i) out[i] = at(i);
      } else if (mode == GL_TRIANGLE_FAN) {
        // Every triangle shares the first corner: 0,1,2 then 0,2,3 then 0,3,4.
        for (uint32_t t = 0; t < primitives; ++t, out += 3) {
          out[0] = at(0);
          out[1] = at(t + 1);
          out[2] = at(t + 2);
        }
      } else if (mode == GL_TRIANGLE_STRIP) {
        // Every second triangle of a strip runs the other way, so its first two corners are
        // swapped: 0,1,2 then 2,1,3 then 2,3,4.
        for (uint32_t t = 0; t < primitives; ++t, out += 3) {
          out[0] = at(t + (t & 1));
          out[1] = at(t + 1 - (t & 1));
          out[2] = at(t + 2);
        }
      } else {
        for (uint32_t t = 0; t < primitives; ++t, out += 2) {
          out[0] = at(t);
          out[1] = at(t + 1);
        }
      }
      queuedIndices_ += add;
      queuedIndexed_ = true;
    }
    queuedVertices_ = uint32_t(n);
    queuedMode_ = listMode;
    // Lets the context reach this queue when something else needs the draws sent first.
    ctx_->queued = this;
    target_->MarkGpuNewer();
    // A strip or fan that was not converted cannot be joined, so it goes out at once.
    if (!IsList(listMode)) FlushDraws();
    return kOk;
  }

  // Sends the waiting draws as one: positions, colours, specular colours, fog, the active stages'
  // texture co-ordinates, then the indices, in one block of the stream.
  void FlushDraws() override {
    // Cleared even when the queue is empty, so the context does not keep pointing at this device.
    if (ctx_->queued == this) ctx_->queued = nullptr;
    if (!queuedVertices_) return;
    const size_t n = queuedVertices_;
    // Each array is packed behind the previous one. For 100 vertices and two stages, positions
    // start at 0, colours at 1600, specular at 2000, fog at 2400, texture co-ordinates at 2800 and
    // indices at 4400.
    const size_t colorAt = n * 16, specAt = colorAt + n * 4, fogAt = specAt + n * 4, texAt = fogAt + n * 4;
    const size_t indexAt = texAt + n * 8 * activeStages_;
    uint8_t* block = ctx_->StreamBegin(indexAt + size_t(queuedIndices_) * 2);
    std::memcpy(block, posQ_.data(), n * 16);
    std::memcpy(block + colorAt, colorQ_.data(), n * 4);
    std::memcpy(block + specAt, specQ_.data(), n * 4);
    std::memcpy(block + fogAt, fogQ_.data(), n * 4);
    for (uint32_t i = 0; i < activeStages_; ++i)
      std::memcpy(block + texAt + n * 8 * i, uvQ_[i].data(), n * 8);
    if (queuedIndexed_) std::memcpy(block + indexAt, indexQ_.data(), size_t(queuedIndices_) * 2);
    // Unmaps the buffer, which GL requires before drawing from it. The pointers below are formed
    // from this base and not from `block`, which may no longer be mapped.
    const uint8_t* base = ctx_->StreamEnd();

    gl_.glEnableClientState(GL_VERTEX_ARRAY);
    gl_.glVertexPointer(4, GL_FLOAT, 0, base);
    gl_.glEnableClientState(GL_COLOR_ARRAY);
    gl_.glColorPointer(4, GL_UNSIGNED_BYTE, 0, base + colorAt);
    gl_.glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
    // Three components are read from each four-byte entry, and the fourth byte is padding.
    gl_.glSecondaryColorPointer(3, GL_UNSIGNED_BYTE, 4, base + specAt);
    gl_.glEnableClientState(GL_FOG_COORD_ARRAY);
    gl_.glFogCoordPointer(GL_FLOAT, 0, base + fogAt);
    // Goes over all units because an array left enabled from an earlier draw would still be read,
    // through a pointer that no longer fits.
    for (uint32_t i = 0; i < uint32_t(ctx_->textureUnits); ++i) {
      gl_.glClientActiveTexture(GL_TEXTURE0 + i);
      if (i < activeStages_) {
        gl_.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        gl_.glTexCoordPointer(2, GL_FLOAT, 0, base + texAt + n * 8 * i);
      } else {
        gl_.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      }
    }
    gl_.glClientActiveTexture(GL_TEXTURE0);
    if (queuedIndexed_)
      gl_.glDrawElements(queuedMode_, GLsizei(queuedIndices_), GL_UNSIGNED_SHORT, base + indexAt);
    else
      gl_.glDrawArrays(queuedMode_, 0, GLsizei(n));
    queuedVertices_ = queuedIndices_ = 0;
    queuedIndexed_ = false;
  }

  // Converts the vertices into GL's arrays in the queue, from vertex `first` on.
  void Assemble(uint32_t fvf, uint32_t stride, const uint8_t* data, uint32_t count, uint32_t first) {
    uint32_t posType = fvf & fvf::PositionMask;
    // Position types with blend weights have one extra float per step of 2: type 6 gives 12 + 4 =
    // 16 bytes and type 8 gives 20. The weights are stepped over, as are the normals below.
    uint32_t offset = posType == fvf::XyzRhw ? 16 : posType == fvf::Xyz ? 12 : 12 + 4 * ((posType - 4) / 2);
    if (fvf & fvf::Normal) offset += 12;
    int32_t diffuse = -1, specular = -1;
    if (fvf & fvf::Diffuse) {
      diffuse = int32_t(offset);
      offset += 4;
    }
    if (fvf & fvf::Specular) {
      specular = int32_t(offset);
      offset += 4;
    }
    uint32_t sets = (fvf & fvf::TexCountMask) >> fvf::TexCountShift;
    // Where each active stage reads its co-ordinates in a vertex; -1 none (0, 0).
    int32_t uvAt[8];
    for (uint32_t i = 0; i < activeStages_; ++i) {
      uint32_t set = tss_[i][tss::TexCoordIndex] & 0xFFFF;
      // A stage asking for a set the vertex lacks gets the last one: with one set, index 1 reads
      // set 0. The step of 8 bytes is two floats per set.
      uvAt[i] = sets ? int32_t(offset + 8 * std::min(set, sets - 1)) : -1;
    }
    const bool rhw = posType == fvf::XyzRhw;
    float* pos = posQ_.data() + size_t(first) * 4;
    uint8_t* color = colorQ_.data()->data() + size_t(first) * 4;
    uint8_t* specs = specQ_.data()->data() + size_t(first) * 4;
    float* fog = fogQ_.data() + first;
    for (uint32_t v = 0; v < count; ++v) {
      const uint8_t* p = data + size_t(v) * stride;
      float xyzw[4] = {0, 0, 0, 1};
      std::memcpy(xyzw, p, rhw ? 16 : 12);
      if (rhw) {
        // The fourth value is 1/w. For x = 320 and 0.5, w is 2 and x becomes 640, which GL's
        // division by w turns back into 320. A value of 0 is taken as w = 1 to avoid dividing by
        // zero.
        float w = xyzw[3] != 0.0f ? 1.0f / xyzw[3] : 1.0f;  // keeps texturing perspective-correct
        xyzw[0] *= w;
        xyzw[1] *= w;
        xyzw[2] *= w;
        xyzw[3] = w;
      } else {
        xyzw[3] = 1.0f;
      }
      std::memcpy(pos + size_t(v) * 4, xyzw, 16);
      // Vertices without a diffuse colour count as opaque white.
      uint32_t argb = 0xFFFFFFFFu, spec = 0xFF000000u;  // no specular: no fog
      if (diffuse >= 0) std::memcpy(&argb, p + diffuse, 4);
      if (specular >= 0) std::memcpy(&spec, p + specular, 4);
      uint8_t* c = color + size_t(v) * 4;
      // The packed 0xAARRGGBB value is taken apart by shifts into the red, green, blue, alpha byte
      // order that GL reads.
      c[0] = uint8_t(argb >> 16);
      c[1] = uint8_t(argb >> 8);
      c[2] = uint8_t(argb);
      c[3] = uint8_t(argb >> 24);
      uint8_t* s = specs + size_t(v) * 4;
      s[0] = uint8_t(spec >> 16);
      s[1] = uint8_t(spec >> 8);
      s[2] = uint8_t(spec);
      s[3] = 0;
      // An alpha of 255 is stored as 0, meaning no fog, and 0 as 1, meaning full fog, to match the
      // range set in ApplyState.
      fog[v] = 1.0f - float(spec >> 24) / 255.0f;
      for (uint32_t i = 0; i < activeStages_; ++i) {
        float uv[2] = {0, 0};
        if (uvAt[i] >= 0) std::memcpy(uv, p + uvAt[i], 8);
        std::memcpy(uvQ_[i].data() + (size_t(first) + v) * 2, uv, 8);
      }
    }
  }

  Context* ctx_;
  gl::Funcs& gl_;
  // Holds a reference from the constructor or SetRenderTarget until it is replaced or the device
  // is destroyed.
  Surface* target_;
  uint16_t simultaneous_;
  uint32_t rs_[256];
  uint32_t tss_[8][32];
  // Each non-null entry holds one reference.
  std::array<d3d7::Surface*, 8> textures_;
  std::array<Matrix, 24> transforms_;
  Viewport viewport_;
  float planes_[6][4];
  std::map<uint32_t, Block> blocks_;
  uint32_t nextBlock_ = 0;
  bool inScene_ = false;
  // Starts true so that the first draw applies everything.
  bool dirty_ = true;
  // The context's generation when this device last did a full pass. A different number there means
  // GL may hold other state.
  uint32_t appliedGeneration_ = 0;
  // Whether the applied matrices were for pre-transformed vertices, as 0 or 1. The initial -1
  // matches neither.
  int appliedScreen_ = -1;
  // Set by ApplyStages, and fixes how many texture co-ordinate arrays are filled and sent. It must
  // not change while draws are waiting.
  uint32_t activeStages_ = 0;
  bool matricesDirty_ = true;
  // The draws waiting to go to GL as one, converted; the arrays only grow.
  uint32_t queuedVertices_ = 0, queuedIndices_ = 0;
  // Once true, it covers the whole queue: later draws without indices are given some until the
  // next flush.
  bool queuedIndexed_ = false;
  GLenum queuedMode_ = GL_TRIANGLES;
  std::vector<float> posQ_, fogQ_;
  std::vector<std::array<uint8_t, 4>> colorQ_, specQ_;
  // One array per stage and not per set in the vertex, so two stages that read the same set each
  // get a copy.
  std::array<std::vector<float>, 8> uvQ_;
  std::vector<uint16_t> indexQ_;
};

}  // namespace

// The target is used at once by the constructor and must not be null.
d3d7::Device* CreateDevice(Context* ctx, Surface* target, uint16_t simultaneous) {
  return new GlDevice(ctx, target, simultaneous);
}

}  // namespace d3d7::glimpl
