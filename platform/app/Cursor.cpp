/*
 * Turns the bytes of a .cur file into a 32-bit image and, where a real display is up, into an SDL
 * colour cursor. ReadCurFile picks one directory entry and passes its bytes to the PNG or the DIB
 * decoder; CreateCursorFromCur keeps the result in a heap object that DestroyCursor deletes. The
 * selected cursor and the show counter sit in one shared state that has no lock. Without a display
 * that state is still kept and the SDL cursor calls are left out.
 */
#include "platform/app/Cursor.h"

#include <SDL2/SDL.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>


namespace papp {

struct Cursor {
  CursorImage image;
  // Stays null when no display was up at creation or SDL refused the image; the cursor can still
  // be selected and queried.
  SDL_Cursor* sdl = nullptr;
};

namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The top byte is cast before its shift: as a promoted int, a value from 0x80 up would be shifted
// into the sign bit.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

bool DecodePng(const uint8_t* data, size_t size, CursorImage* out, std::string* error) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  // libpng checks this version, and it needs the rest of the structure zeroed before the read
  // begins.
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, data, size)) return Fail(error, "unreadable PNG entry");
  // The size is checked before the pixel buffer is allocated, so a header cannot ask for more than
  // 256 x 256.
  if (img.width == 0 || img.height == 0 || img.width > 256 || img.height > 256) {
    png_image_free(&img);
    return Fail(error, "PNG entry size out of range");
  }
  img.format = PNG_FORMAT_BGRA;  // little-endian 0xAARRGGBB words
  out->width = static_cast<int>(img.width);
  out->height = static_cast<int>(img.height);
  out->pixels.assign(static_cast<size_t>(out->width) * static_cast<size_t>(out->height), 0);
  // A row stride of 0 means tightly packed rows, which is how the pixel vector is laid out.
  if (!png_image_finish_read(&img, nullptr, out->pixels.data(), 0, nullptr)) {
    png_image_free(&img);
    return Fail(error, "broken PNG entry");
  }
  return true;
}

// A DIB of a cursor entry: BITMAPINFOHEADER, palette, XOR rows bottom-up, AND mask rows.
bool DecodeDib(const uint8_t* data, size_t size, CursorImage* out, std::string* error) {
  // The fixed fields read below end at byte 36, so this check covers them all.
  if (size < 40) return Fail(error, "bitmap header cut short");
  const uint32_t headerSize = U32(data);
  const int32_t width = static_cast<int32_t>(U32(data + 4));
  const int32_t doubled = static_cast<int32_t>(U32(data + 8));
  const uint16_t bits = U16(data + 14);
  const uint32_t compression = U32(data + 16);
  uint32_t colours = U32(data + 32);
  if (headerSize < 40 || headerSize > size) return Fail(error, "bad bitmap header size");
  // The height field counts the XOR and the AND rows together: 64 means a picture 32 rows high,
  // and an odd value could not be halved.
  if (width <= 0 || width > 256 || doubled <= 0 || doubled > 512 || doubled % 2)
    return Fail(error, "bitmap size out of range");
  if (compression != 0) return Fail(error, "compressed bitmap");
  if (bits != 32 && bits != 1) return Fail(error, "only 32-bit and 1-bit cursors are read");
  const int height = doubled / 2;
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  size_t pos = headerSize;
  uint32_t palette[2] = {0xff000000u, 0xffffffffu};
  if (bits == 1) {
    // A count of 0 means the full palette of the depth, two entries here. With a count of 1, entry
    // 1 keeps its white default.
    if (colours == 0) colours = 2;
    if (colours > 2) return Fail(error, "bad palette size");
    if (size - pos < colours * 4) return Fail(error, "palette cut short");
    // An entry is stored blue, green, red, reserved, so the little-endian read gives 0x00RRGGBB;
    // the reserved byte gives way to full alpha.
    for (uint32_t i = 0; i < colours; ++i) palette[i] = 0xff000000u | (U32(data + pos + i * 4) & 0xffffff);
    pos += colours * 4;
  }
  const size_t xorStride = bits == 32 ? w * 4 : ((w + 31) / 32) * 4;
  // Mask rows are padded to 32 bits: a width of 48 gives (48 + 31) / 32 = 2 words, so 8 bytes.
  const size_t andStride = ((w + 31) / 32) * 4;
  if (size - pos < xorStride * h) return Fail(error, "pixels cut short");
  const uint8_t* xorRows = data + pos;
  pos += xorStride * h;
  // A 32-bit image may come without a mask, as its alpha can carry the transparency; a 1-bit image
  // has no other source for it.
  const bool haveMask = size - pos >= andStride * h;
  if (!haveMask && bits == 1) return Fail(error, "mask cut short");
  const uint8_t* andRows = haveMask ? data + pos : nullptr;

  out->width = width;
  out->height = height;
  out->pixels.assign(w * h, 0);
  bool anyAlpha = false;
  for (size_t y = 0; y < h; ++y) {
    // Rows are flipped to top-down: with h = 32, output row 0 reads stored row 31.
    const uint8_t* xr = xorRows + (h - 1 - y) * xorStride;
    const uint8_t* ar = andRows ? andRows + (h - 1 - y) * andStride : nullptr;
    for (size_t x = 0; x < w; ++x) {
      // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1.
      const bool transparent = ar && (ar[x / 8] >> (7 - x % 8) & 1);
      uint32_t px;
      if (bits == 32) {
        px = U32(xr + x * 4);
        if (px >> 24) anyAlpha = true;
      } else {
        const bool set = xr[x / 8] >> (7 - x % 8) & 1;
        // A mask bit over a set pixel inverts the screen there; a colour cursor cannot, black
        // keeps the shape visible.
        px = transparent ? (set ? 0xff000000u : 0u) : palette[set ? 1 : 0];
      }
      out->pixels[y * w + x] = px;
    }
  }
  // Old 32-bit cursors leave the alpha at 0 and say everything with the mask.
  if (bits == 32 && !anyAlpha) {
    // This needs a second pass, since only after the last pixel is it known that no alpha was set.
    // Without a mask every pixel becomes opaque.
    for (size_t y = 0; y < h; ++y) {
      const uint8_t* ar = andRows ? andRows + (h - 1 - y) * andStride : nullptr;
      for (size_t x = 0; x < w; ++x) {
        const bool transparent = ar && (ar[x / 8] >> (7 - x % 8) & 1);
        uint32_t& px = out->pixels[y * w + x];
        px = transparent ? 0u : (px | 0xff000000u);
      }
    }
  }
  return true;
}

// A display that shows cursors; the off-screen driver has none.
bool VideoUp() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

struct CursorState {
  int counter = 0;
  // Borrowed, not owned; DestroyCursor clears it when that cursor goes.
  Cursor* current = nullptr;
};
CursorState& CS() {
  static CursorState s;
  return s;
}

}  // namespace

bool ReadCurFile(const uint8_t* data, size_t size, CursorImage* out, std::string* error) {
  *out = CursorImage();
  if (!data || size < 6) return Fail(error, "file cut short");
  if (U16(data) != 0 || U16(data + 2) != 2) return Fail(error, "not a cursor file");
  const size_t count = U16(data + 4);
  if (count == 0) return Fail(error, "no images");
  // Each directory entry takes 16 bytes after the 6-byte header, so 38 bytes hold at most two.
  if ((size - 6) / 16 < count) return Fail(error, "directory cut short");
  // The entry nearest 32 pixels wide; the first of equals.
  size_t best = 0;
  int bestDistance = 1 << 30;
  for (size_t i = 0; i < count; ++i) {
    // A width byte of 0 stands for 256. Widths 16, 48 and 0 give distances 16, 16 and 224, and the
    // 16-pixel entry wins as the first.
    const int w = data[6 + i * 16] ? data[6 + i * 16] : 256;
    const int d = w > 32 ? w - 32 : 32 - w;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  const uint8_t* e = data + 6 + best * 16;
  const uint32_t bytes = U32(e + 8), offset = U32(e + 12);
  // The offset is tested first so that size - offset cannot wrap.
  if (offset > size || bytes > size - offset || bytes == 0) return Fail(error, "image outside the file");
  const uint8_t* image = data + offset;
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  const bool ok = bytes >= 8 && std::memcmp(image, kPng, 8) == 0 ? DecodePng(image, bytes, out, error)
                                                                  : DecodeDib(image, bytes, out, error);
  // A decoder may fail after it has set the size and pixels, so the output is emptied again.
  if (!ok) {
    *out = CursorImage();
    return false;
  }
  // In a cursor file these entry fields hold the hotspot. It is clamped into the decoded image: 40
  // in a 32-pixel width becomes 31.
  out->hotX = std::min<int>(U16(e + 4), out->width - 1);
  out->hotY = std::min<int>(U16(e + 6), out->height - 1);
  return true;
}

Cursor* CreateCursorFromCur(const uint8_t* data, size_t size) {
  CursorImage image;
  std::string error;
  if (!ReadCurFile(data, size, &image, &error)) {
    std::fprintf(stderr, "papp::CreateCursorFromCur: %s\n", error.c_str());
    return nullptr;
  }
  Cursor* c = new Cursor{std::move(image), nullptr};
  if (VideoUp()) {
    // The surface borrows the pixels instead of copying them, so it is made from the image already
    // moved into c and freed while c still holds it.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(c->image.pixels.data(), c->image.width, c->image.height,
                                                        32, c->image.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (s) {
      c->sdl = SDL_CreateColorCursor(s, c->image.hotX, c->image.hotY);
      SDL_FreeSurface(s);
    }
    if (!c->sdl) std::fprintf(stderr, "papp::CreateCursorFromCur: %s\n", SDL_GetError());
  } else {
    std::fprintf(stderr, "papp::CreateCursorFromCur: %dx%d, hotspot %d,%d (no display)\n", c->image.width,
                 c->image.height, c->image.hotX, c->image.hotY);
  }
  return c;
}

void DestroyCursor(Cursor* cursor) {
  if (!cursor) return;
  // The state must let go of the cursor before the delete, or CurrentCursor would return a
  // dangling pointer.
  if (CS().current == cursor) {
    CS().current = nullptr;
    if (VideoUp()) SDL_SetCursor(SDL_GetDefaultCursor());
  }
  // After SDL_Quit (the manager's slots are freed at exit) SDL has freed its cursors itself.
  if (cursor->sdl && SDL_WasInit(SDL_INIT_VIDEO)) SDL_FreeCursor(cursor->sdl);
  delete cursor;
}

void SetCursor(Cursor* cursor) {
  if (!cursor || CS().current == cursor) return;
  CS().current = cursor;
  if (cursor->sdl && VideoUp()) SDL_SetCursor(cursor->sdl);
  else std::fprintf(stderr, "papp::SetCursor: %dx%d (no display)\n", cursor->image.width, cursor->image.height);
}

Cursor* CurrentCursor() { return CS().current; }

// The pointer leads into the cursor itself and is valid only until DestroyCursor.
const CursorImage* CursorImageOf(const Cursor* cursor) { return cursor ? &cursor->image : nullptr; }

// SDL is called only when the counter crosses between -1 and 0. Two hides from 0 give -1 and -2,
// with one SDL call; the first show then gives -1 and changes nothing, and the second gives 0 and
// shows the cursor.
int ShowCursor(bool show) {
  const bool wasShown = CS().counter >= 0;
  CS().counter += show ? 1 : -1;
  const bool shown = CS().counter >= 0;
  if (shown != wasShown && SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
  return CS().counter;
}

int CursorDisplayCount() { return CS().counter; }

}  // namespace papp
