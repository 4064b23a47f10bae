/*
 * Keeps surface pixels in two places: a client-memory copy in the surface's own format (shadow_)
 * and GL objects holding RGBA8. Lock hands out the copy, first refreshed from GL when GL may be
 * newer, and Unlock uploads it again or, for the primary, shows it in the window. Blits clear or
 * upload in GL for back buffers, and otherwise change the copy first. Init must succeed before a
 * surface that owns GL objects is used; lower mip levels borrow the top level's texture instead.
 * Code that changes GL state calls ctx->Touch() first, so that waiting draws still see the old
 * state and the device applies its own again.
 */
#include <algorithm>
#include <cstring>

#include "platform/d3d7/GlInternal.h"
#include "platform/d3d7/PixelConvert.h"

namespace d3d7::glimpl {

// The value means nothing; Own() compares the address, which tells this system's objects from
// those of another implementation.
const char kGlObjectTag = 0;

namespace {
Rect Whole(const SurfaceDesc& d) { return Rect{0, 0, int32_t(d.width), int32_t(d.height)}; }
int32_t W(const Rect& r) { return r.right - r.left; }
int32_t H(const Rect& r) { return r.bottom - r.top; }
}  // namespace

Surface::Surface(Context* c, const SurfacePlan& plan, uint32_t lvl, WindowHandle win)
    : ctx(c), kind(plan.kind), level(lvl), window(win) {
  desc.flags = sd::Caps | sd::Width | sd::Height | sd::Pitch | sd::PixelFormat;
  desc.width = plan.width;
  desc.height = plan.height;
  desc.pixelFormat = plan.format;
  desc.caps = plan.caps;
  // Levels below the top are marked as such, and each counts the levels from itself down: level 2
  // of a chain of 7 reports 5.
  if (lvl > 0) desc.caps.caps2 |= caps2::MipMapSubLevel;
  if (kind == SurfaceKind::Texture) {
    desc.flags |= sd::MipMapCount;
    desc.mipMapCount = plan.mipCount - lvl;
  }
  // Rows are rounded up to a multiple of 4 bytes: 3 pixels of 2 bytes take 6, so the pitch is 8.
  // Every access to shadow_ must step by the pitch, not by width times pixel size.
  desc.pitch = int32_t((plan.width * BytesPerPixel(plan.format) + 3) & ~3u);
  // A z-buffer has no client copy, which is why Lock and Blt refuse it.
  if (kind != SurfaceKind::ZBuffer) shadow_.assign(size_t(desc.pitch) * desc.height, 0);
}

// Sends the waiting draws before the GL objects they may use are deleted, then drops the reference
// held on each attached object. Releasing the top of a mip chain or flip chain thus lets go of the
// rest, level by level.
Surface::~Surface() {
  ctx->Touch();
  for (Object* o : {static_cast<Object*>(next), static_cast<Object*>(back),
                    static_cast<Object*>(z), static_cast<Object*>(clipper_)})
    if (o) o->Release();
  auto& gl = ctx->gl;
  if (fbo) gl.glDeleteFramebuffers(1, &fbo);
  if (colorTex) gl.glDeleteTextures(1, &colorTex);
  if (renderbuffer) gl.glDeleteRenderbuffers(1, &renderbuffer);
  // The levels share one Texture, so only level 0, which counted it in Init, takes it out of the
  // statistics. The sum must match the one in Init.
  if (kind == SurfaceKind::Texture && level == 0 && texture) {
    ctx->stats.texturing.numDestroys++;
    ctx->stats.liveTextures--;
    uint64_t bytes = 0;
    for (uint32_t i = 0; i < texture->levels; ++i)
      bytes += uint64_t(std::max(1u, texture->width >> i)) * std::max(1u, texture->height >> i) *
               BytesPerPixel(desc.pixelFormat);
    // The total is unsigned; the clamp keeps it from wrapping below zero.
    ctx->stats.textureBytes -= std::min(ctx->stats.textureBytes, bytes);
  }
}

// Creates what the kind needs in GL and leaves nothing bound. On failure the names already made
// stay in the members, and the destructor deletes them.
bool Surface::Init() {
  auto& gl = ctx->gl;
  ctx->Touch();
  if (kind == SurfaceKind::Texture && level == 0) {
    texture = std::make_shared<Texture>();
    texture->ctx = ctx;
    texture->width = desc.width;
    texture->height = desc.height;
    texture->levels = desc.mipMapCount;
    gl.glGenTextures(1, &texture->id);
    gl.glBindTexture(GL_TEXTURE_2D, texture->id);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // GL treats a mipmapped texture as complete only if each level up to the maximum exists, and
    // the default maximum is far above what is allocated here.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(texture->levels - 1));
    // Sized for level 0, so it also covers the smaller levels.
    std::vector<uint32_t> zeros(size_t(desc.width) * desc.height, 0);
    uint64_t bytes = 0;
    for (uint32_t i = 0; i < texture->levels; ++i) {
      uint32_t w = std::max(1u, desc.width >> i), h = std::max(1u, desc.height >> i);
      gl.glTexImage2D(GL_TEXTURE_2D, GLint(i), GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_BGRA,
                      GL_UNSIGNED_BYTE, zeros.data());
      // Counted in the surface's format, not as the RGBA8 storage: 4x4 with 3 levels at 2 bytes a
      // pixel gives 32 + 8 + 2 = 42.
      bytes += uint64_t(w) * h * BytesPerPixel(desc.pixelFormat);
    }
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    // Counted before the error check, because the destructor subtracts these also when Init has
    // failed.
    ctx->stats.texturing.numCreates++;
    ctx->stats.liveTextures++;
    ctx->stats.textureBytes += bytes;
    return gl.glGetError() == GL_NO_ERROR;
  }
  if (kind == SurfaceKind::BackBuffer) {
    gl.glGenTextures(1, &colorTex);
    gl.glBindTexture(GL_TEXTURE_2D, colorTex);
    // There is one level only; with GL's default mipmapping filter the texture would be
    // incomplete.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(desc.width), GLsizei(desc.height), 0,
                    GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glGenFramebuffers(1, &fbo);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTex, 0);
    bool ok = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // The storage starts undefined, so it is cleared. glClear obeys the scissor test and colour
    // mask, so whatever the last draw left there has to be reset first.
    if (ok) {
      gl.glDisable(GL_SCISSOR_TEST);
      gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      gl.glClearColor(0, 0, 0, 0);
      gl.glClear(GL_COLOR_BUFFER_BIT);
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return ok && gl.glGetError() == GL_NO_ERROR;
  }
  if (kind == SurfaceKind::ZBuffer) {
    // Remembered because it also picks the attachment point in AddAttachedSurface. Without
    // stencil, up to 16 bits get a 16-bit buffer and anything deeper gets 24.
    hasStencil = StencilBits(desc.pixelFormat) > 0;
    GLenum format = hasStencil ? GL_DEPTH24_STENCIL8
                    : ZBufferBits(desc.pixelFormat) <= 16 ? GL_DEPTH_COMPONENT16
                                                          : GL_DEPTH_COMPONENT24;
    gl.glGenRenderbuffers(1, &renderbuffer);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, format, GLsizei(desc.width), GLsizei(desc.height));
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return gl.glGetError() == GL_NO_ERROR;
  }
  // The primary and the lower mip levels end here: they own no GL objects.
  return true;
}

HResult Surface::GetSurfaceDesc(SurfaceDesc* out) {
  if (!out) return kErrInvalidParams;
  *out = desc;
  // Only Lock gives out a pixel pointer.
  out->surface = nullptr;
  return kOk;
}

HResult Surface::GetPixelFormat(PixelFormat* out) {
  if (!out) return kErrInvalidParams;
  *out = desc.pixelFormat;
  return kOk;
}

// Right and bottom are exclusive, so right == width is inside, and empty rectangles pass. The sign
// and order tests come first: after them right and bottom cannot be negative, which the unsigned
// casts rely on.
bool Surface::InBounds(const Rect& r) const {
  return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom &&
         uint32_t(r.right) <= desc.width && uint32_t(r.bottom) <= desc.height;
}

// A texture gets its framebuffer on first use, and only level 0 with the Device3D cap qualifies.
// If the framebuffer is incomplete, the id goes back to 0, so the caller sees 0 and a later call
// tries again.
GLuint Surface::DrawFbo() {
  if (kind == SurfaceKind::BackBuffer) return fbo;
  if (kind == SurfaceKind::Texture && level == 0 && (desc.caps.caps & caps::Device3D) && texture) {
    if (!texture->fbo) {
      auto& gl = ctx->gl;
      ctx->Touch();
      gl.glGenFramebuffers(1, &texture->fbo);
      gl.glBindFramebuffer(GL_FRAMEBUFFER, texture->fbo);
      gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->id, 0);
      bool ok = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
      gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
      if (!ok) {
        gl.glDeleteFramebuffers(1, &texture->fbo);
        texture->fbo = 0;
      }
    }
    return texture->fbo;
  }
  return 0;
}

// Brings the client copy up to date by reading GL's pixels and packing them into the surface's
// format. gpuNewer_ is cleared last because ReadArgb looks at it to decide whether a texture is
// read from GL or from the copy.
void Surface::ReadBackShadow() {
  std::vector<uint32_t> argb;
  Rect all = Whole(desc);
  ReadArgb(all, &argb);
  uint32_t bpp = BytesPerPixel(desc.pixelFormat);
  for (uint32_t y = 0; y < desc.height; ++y)
    for (uint32_t x = 0; x < desc.width; ++x)
      WriteRaw(&shadow_[size_t(y) * desc.pitch + size_t(x) * bpp], bpp,
               PackArgb(desc.pixelFormat, argb[size_t(y) * desc.width + x]));
  gpuNewer_ = false;
}

void Surface::ReadArgb(const Rect& r, std::vector<uint32_t>* out) {
  out->assign(size_t(W(r)) * H(r), 0);
  if (out->empty()) return;
  // A back buffer is always read from GL, a texture only when something was rendered into it since
  // the last read back. Everything else comes from the client copy.
  GLuint readFbo = kind == SurfaceKind::BackBuffer ? fbo : (gpuNewer_ ? DrawFbo() : 0);
  if (readFbo) {
    auto& gl = ctx->gl;
    ctx->Touch();
    gl.glBindFramebuffer(GL_FRAMEBUFFER, readFbo);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Surface row 0 is GL row 0, as uploads put it there, so no rows are flipped.
    gl.glReadPixels(r.left, r.top, W(r), H(r), GL_BGRA, GL_UNSIGNED_BYTE, out->data());
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The RGBA8 storage has alpha even when the surface's format has none; such pixels are
    // reported as opaque.
    if (!desc.pixelFormat.aMask)
      for (uint32_t& p : *out) p |= 0xFF000000u;
    return;
  }
  uint32_t bpp = BytesPerPixel(desc.pixelFormat);
  for (int32_t y = 0; y < H(r); ++y)
    for (int32_t x = 0; x < W(r); ++x)
      (*out)[size_t(y) * W(r) + x] = UnpackArgb(
          desc.pixelFormat,
          ReadRaw(&shadow_[size_t(r.top + y) * desc.pitch + size_t(r.left + x) * bpp], bpp));
}

void Surface::WriteArgb(const Rect& r, const uint32_t* argb) {
  if (W(r) <= 0 || H(r) <= 0) return;
  auto& gl = ctx->gl;
  // The client copy is skipped here: Lock reads a back buffer afresh each time, so a stale copy is
  // never handed out.
  if (kind == SurfaceKind::BackBuffer) {
    ctx->Touch();
    gl.glBindTexture(GL_TEXTURE_2D, colorTex);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, r.left, r.top, W(r), H(r), GL_BGRA, GL_UNSIGNED_BYTE, argb);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    return;
  }
  // Packing into the copy and uploading from it gives GL the same reduced colours that a later
  // Lock shows. For the primary only the copy changes, and the caller presents it.
  uint32_t bpp = BytesPerPixel(desc.pixelFormat);
  for (int32_t y = 0; y < H(r); ++y)
    for (int32_t x = 0; x < W(r); ++x)
      WriteRaw(&shadow_[size_t(r.top + y) * desc.pitch + size_t(r.left + x) * bpp], bpp,
               PackArgb(desc.pixelFormat, argb[size_t(y) * W(r) + x]));
  if (kind == SurfaceKind::Texture) UploadShadow(r);
}

void Surface::UploadShadow(const Rect& r) {
  if (W(r) <= 0 || H(r) <= 0) return;
  // The context's scratch: an upload allocates nothing once the largest has been seen.
  std::vector<uint32_t>& argb = ctx->pixels;
  // Only ever grown, so it may be larger than this rectangle; rows are packed at the rectangle's
  // width from the start.
  if (argb.size() < size_t(W(r)) * H(r)) argb.resize(size_t(W(r)) * H(r));
  uint32_t bpp = BytesPerPixel(desc.pixelFormat);
  for (int32_t y = 0; y < H(r); ++y)
    for (int32_t x = 0; x < W(r); ++x)
      argb[size_t(y) * W(r) + x] = UnpackArgb(
          desc.pixelFormat,
          ReadRaw(&shadow_[size_t(r.top + y) * desc.pitch + size_t(r.left + x) * bpp], bpp));
  auto& gl = ctx->gl;
  // Must come before the upload: waiting draws that use this texture were issued with the old
  // pixels.
  ctx->Touch();
  gl.glBindTexture(GL_TEXTURE_2D, kind == SurfaceKind::BackBuffer ? colorTex : texture->id);
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl.glTexSubImage2D(GL_TEXTURE_2D, GLint(kind == SurfaceKind::BackBuffer ? 0 : level), r.left,
                     r.top, W(r), H(r), GL_BGRA, GL_UNSIGNED_BYTE, argb.data());
  gl.glBindTexture(GL_TEXTURE_2D, 0);
  if (kind == SurfaceKind::Texture) ctx->stats.texturing.numLoads++;
}

// Only one lock at a time is allowed. The rectangle just moves the returned pointer; the whole
// surface is made current and, on Unlock, uploaded.
HResult Surface::Lock(const Rect* rect, SurfaceDesc* out, uint32_t flags) {
  if (!out || (rect && !InBounds(*rect))) return kErrInvalidParams;
  if (kind == SurfaceKind::ZBuffer) return kErrUnsupported;
  if (locked_) return kErrSurfaceBusy;
  if (kind == SurfaceKind::BackBuffer || gpuNewer_) ReadBackShadow();
  locked_ = true;
  lockFlags_ = flags;
  *out = desc;
  out->flags |= sd::LpSurface;
  // With a pitch of 128 and 2-byte pixels, left 10 and top 2 give 2 * 128 + 10 * 2 = 276.
  size_t offset =
      rect ? size_t(rect->top) * desc.pitch + size_t(rect->left) * BytesPerPixel(desc.pixelFormat) : 0;
  out->surface = shadow_.data() + offset;
  if (kind == SurfaceKind::Texture) ctx->stats.texturing.numLocks++;
  return kOk;
}

HResult Surface::Unlock(const Rect*) {
  if (!locked_) return kErrNotLocked;
  locked_ = false;
  // The flags come from Lock; a read-only lock changed nothing, so the upload or present is saved.
  if (lockFlags_ & lock::ReadOnly) return kOk;
  Rect all = Whole(desc);
  if (kind == SurfaceKind::Texture || kind == SurfaceKind::BackBuffer) UploadShadow(all);
  if (kind == SurfaceKind::Primary) PresentImage(all, this);
  return kOk;
}

// Shows an image in this surface's window, not in that of src. A whole back buffer is presented
// straight from its framebuffer; a part of one, or client pixels, is first copied into a temporary
// texture, which lives until Present returns.
void Surface::PresentImage(const Rect& srcRect, Surface* src) {
  if (src->kind == SurfaceKind::BackBuffer && srcRect.left == 0 && srcRect.top == 0 &&
      uint32_t(srcRect.right) == src->desc.width && uint32_t(srcRect.bottom) == src->desc.height) {
    ctx->Present(window, src->fbo, src->desc.width, src->desc.height);
    return;
  }
  // Any other image goes through a temporary framebuffer.
  std::vector<uint32_t> argb;
  src->ReadArgb(srcRect, &argb);
  auto& gl = ctx->gl;
  ctx->Touch();
  GLuint tex = 0, tmp = 0;
  gl.glGenTextures(1, &tex);
  gl.glBindTexture(GL_TEXTURE_2D, tex);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W(srcRect), H(srcRect), 0, GL_BGRA,
                  GL_UNSIGNED_BYTE, argb.data());
  gl.glBindTexture(GL_TEXTURE_2D, 0);
  gl.glGenFramebuffers(1, &tmp);
  gl.glBindFramebuffer(GL_FRAMEBUFFER, tmp);
  gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  ctx->Present(window, tmp, uint32_t(W(srcRect)), uint32_t(H(srcRect)));
  gl.glDeleteFramebuffers(1, &tmp);
  gl.glDeleteTextures(1, &tex);
}

// Fills a rectangle or copies one with scaling. Back buffers are filled by a GL clear and other
// kinds in the client copy, while copies go through ARGB so that the two formats may differ.
HResult Surface::Blt(const Rect* destRect, d3d7::Surface* src, const Rect* srcRect,
                     uint32_t flags, const BltFx* fx) {
  Rect d = destRect ? *destRect : Whole(desc);
  if (!InBounds(d) || locked_) return locked_ ? kErrSurfaceBusy : kErrInvalidParams;
  if (kind == SurfaceKind::ZBuffer) return kErrUnsupported;
  if (flags & blt::ColorFill) {
    if (!fx) return kErrInvalidParams;
    if (W(d) == 0 || H(d) == 0) return kOk;
    if (kind == SurfaceKind::BackBuffer) {
      uint32_t argb = UnpackArgb(desc.pixelFormat, fx->fillColor);
      auto& gl = ctx->gl;
      ctx->Touch();
      gl.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
      gl.glEnable(GL_SCISSOR_TEST);
      // glClear ignores the viewport but obeys the scissor, which limits the fill to the
      // rectangle.
      gl.glScissor(d.left, d.top, W(d), H(d));
      gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      // Splits ARGB into GL's 0 to 1 floats: 0xFF804000 gives red 128/255, green 64/255, blue 0
      // and alpha 1.
      gl.glClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f,
                      (argb & 0xFF) / 255.0f, (argb >> 24) / 255.0f);
      gl.glClear(GL_COLOR_BUFFER_BIT);
      gl.glDisable(GL_SCISSOR_TEST);
      gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
      return kOk;
    }
    uint32_t bpp = BytesPerPixel(desc.pixelFormat);
    // The fill colour is already in the surface's format, so it is written without conversion.
    for (int32_t y = d.top; y < d.bottom; ++y)
      for (int32_t x = d.left; x < d.right; ++x)
        WriteRaw(&shadow_[size_t(y) * desc.pitch + size_t(x) * bpp], bpp, fx->fillColor);
    if (kind == SurfaceKind::Texture) UploadShadow(d);
    if (kind == SurfaceKind::Primary) PresentImage(d, this);
    return kOk;
  }
  auto* s = Surface::Own(src);
  if (!s || s->kind == SurfaceKind::ZBuffer || s->locked_) return kErrInvalidParams;
  Rect r = srcRect ? *srcRect : Whole(s->desc);
  if (!s->InBounds(r) || W(r) == 0 || H(r) == 0) return kErrInvalidParams;
  if (kind == SurfaceKind::Primary && s->kind == SurfaceKind::BackBuffer) {
    // The window shows the rendered image scaled to its client area; the rectangle's place on the
    // desktop carries no meaning here.
    PresentImage(r, s);
    return kOk;
  }
  if (W(d) == 0 || H(d) == 0) return kOk;
  std::vector<uint32_t> from, to(size_t(W(d)) * H(d));
  // The source is read completely before anything is written, so a surface can be copied onto an
  // overlapping part of itself.
  s->ReadArgb(r, &from);
  // Nearest-pixel scaling, rounding down: from 4 to 8 columns, x = 5 reads 5 * 4 / 8 = 2. The
  // result stays below the source size, and the empty check above keeps the divisors from being
  // zero.
  for (int32_t y = 0; y < H(d); ++y)
    for (int32_t x = 0; x < W(d); ++x)
      to[size_t(y) * W(d) + x] = from[size_t(y * H(r) / H(d)) * W(r) + x * W(r) / W(d)];
  WriteArgb(d, to.data());
  // Any other picture (a video frame) lands in the primary's pixels, which the window then shows.
  if (kind == SurfaceKind::Primary) PresentImage(Whole(desc), this);
  return kOk;
}

// Nothing changes places: the one back buffer is shown and stays the target for the next frame.
HResult Surface::Flip(d3d7::Surface*, uint32_t) {
  if (kind != SurfaceKind::Primary || !back) return kErrInvalidCaps;
  ctx->Present(window, back->fbo, back->desc.width, back->desc.height);
  return kOk;
}

// The caller owns a reference to the result and must release it. Asking each returned level for
// the next one walks a mip chain until kErrNotFound.
HResult Surface::GetAttachedSurface(const SurfaceCaps& want, d3d7::Surface** out) {
  if (!out) return kErrInvalidParams;
  Surface* found = nullptr;
  if ((want.caps & caps::MipMap) || (want.caps2 & caps2::MipMapSubLevel))
    found = next;
  else if (want.caps & caps::BackBuffer)
    found = back;
  else if (want.caps & caps::ZBuffer)
    found = z;
  if (!found) return kErrNotFound;
  found->AddRef();
  *out = found;
  return kOk;
}

// Accepts one z-buffer of the same size, on a back buffer only. The reference is taken only once
// the framebuffer is complete; otherwise the z-buffer is detached again and the back buffer stays
// usable without it.
HResult Surface::AddAttachedSurface(d3d7::Surface* surface) {
  auto* s = Surface::Own(surface);
  if (!s || s->kind != SurfaceKind::ZBuffer || kind != SurfaceKind::BackBuffer || z)
    return kErrInvalidParams;
  if (s->desc.width != desc.width || s->desc.height != desc.height) return kErrInvalidParams;
  auto& gl = ctx->gl;
  ctx->Touch();
  gl.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                               s->hasStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                               GL_RENDERBUFFER, s->renderbuffer);
  bool ok = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (!ok)
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                                 s->hasStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                 GL_RENDERBUFFER, 0);
  gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!ok) return kErrGeneric;
  s->AddRef();
  z = s;
  return kOk;
}

// A null surface means whichever z-buffer is attached.
HResult Surface::DeleteAttachedSurface(uint32_t, d3d7::Surface* surface) {
  if (!z || (surface && surface != z)) return kErrNotFound;
  auto& gl = ctx->gl;
  ctx->Touch();
  gl.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  // Detached before the release, because deleting a renderbuffer removes it only from the
  // framebuffer bound at that moment.
  gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                               z->hasStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                               GL_RENDERBUFFER, 0);
  gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  z->Release();
  z = nullptr;
  return kOk;
}

namespace {
// Carries a window to SetClipper and does no clipping itself.
class GlClipper : public Clipper {
 public:
  HResult SetWindow(uint32_t, WindowHandle w) override {
    window = w;
    return kOk;
  }
  WindowHandle window = nullptr;
};
}  // namespace

Clipper* NewClipper() { return new GlClipper(); }

HResult Surface::SetClipper(Clipper* clipper) {
  // Taken before the old one is released, so that setting the same clipper again cannot destroy
  // it.
  if (clipper) clipper->AddRef();
  if (clipper_) clipper_->Release();
  clipper_ = clipper;
  // The window is copied now: a later SetWindow on the clipper does not reach this surface, and
  // removing the clipper leaves the window as it was.
  if (auto* c = dynamic_cast<GlClipper*>(clipper); c && c->window) window = c->window;
  return kOk;
}

// ---------------------------------------------------------------------------------------------

VertexBuffer::VertexBuffer(const VertexBufferDesc& d) : desc(d) {
  // The vertices live in client memory, zeroed, with no GL object behind them: 100 vertices of 32
  // bytes take 3200.
  data.assign(size_t(FvfVertexSize(d.fvf)) * d.numVertices, 0);
}

// Hands out the storage itself, whole and without a copy; the size is optional. The flags make no
// difference.
HResult VertexBuffer::Lock(uint32_t, void** out, uint32_t* size) {
  if (!out) return kErrInvalidParams;
  if (locked) return kErrSurfaceBusy;
  locked = true;
  *out = data.data();
  if (size) *size = uint32_t(data.size());
  return kOk;
}

HResult VertexBuffer::Unlock() {
  if (!locked) return kErrNotLocked;
  locked = false;
  return kOk;
}

HResult VertexBuffer::GetDesc(VertexBufferDesc* out) {
  if (!out) return kErrInvalidParams;
  *out = desc;
  return kOk;
}

}  // namespace d3d7::glimpl
