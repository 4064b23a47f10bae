#pragma once
// Hardware mouse cursors, standing in for the Windows cursor calls: cursors made from ".cur" files,
// set, shown and hidden through the system's display counter, destroyed. Without a display every
// call succeeds and is logged, so the game's cursor code runs the same headless.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace papp {

struct Cursor;

// One decoded cursor image: pixels 0xAARRGGBB, rows top-down.
struct CursorImage {
  int width = 0, height = 0;
  int hotX = 0, hotY = 0;
  std::vector<uint32_t> pixels;
};

// Decodes a Windows ".cur" file: the icon directory's entry nearest 32 pixels wide, with its
// hotspot, as a 32-bit or 1-bit DIB with its AND mask, or a PNG. False, with the reason, for
// anything malformed or unsupported.
bool ReadCurFile(const uint8_t* data, size_t size, CursorImage* out, std::string* error);

// Null (and a log line) when the file cannot be read.
Cursor* CreateCursorFromCur(const uint8_t* data, size_t size);
void DestroyCursor(Cursor* cursor);
// The cursor the system shows over the window (null keeps the current one).
void SetCursor(Cursor* cursor);
// The cursor last given to SetCursor, null at first.
Cursor* CurrentCursor();
// The image a cursor was made from.
const CursorImage* CursorImageOf(const Cursor* cursor);

// Like the system call: one more show or hide; the cursor is shown while the counter is >= 0
// (0 at start). Returns the counter after the call.
int ShowCursor(bool show);
int CursorDisplayCount();

}  // namespace papp
