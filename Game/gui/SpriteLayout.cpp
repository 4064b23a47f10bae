/*
 * Turns skin layout files into a list of textured rectangles and draws them at a widget's
 * position; it also reads the HUD colours of a skin. Load cuts the file into lines, ScanFields
 * splits a line into a name and numbers, and the field count decides whether the line is a setting
 * or a sprite. AddSprite loads the texture, and Draw and GetBounds then walk the list.
 * LoadSkinColors works apart from the layouts: it refills the shared array that theHudColors hands
 * out, so code holding that pointer sees the new skin's colours.
 */
#include "gui/SpriteLayout.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <algorithm>

#include "gui/GuiButton.h"
#include "gui/GuiDraw.h"
#include "gui/GuiManager.h"
#include "render/CrFrame.h"
#include "services/LibraryFileReader.h"

namespace {

constexpr size_t kMaxLayoutFile = 1u << 20;
constexpr size_t kMaxLine = 511;
constexpr size_t kMaxName = 127;
constexpr long kMaxNumber = 1000000;  // keeps x + w and the coded offsets far from overflow

// The name and up to six numbers after it, read the way the files were always scanned: the
// numbers count up to the first word that does not begin with one (a word like "5x" counts and
// ends the scan). Returns the number of fields; the name is cut to kMaxName characters.
int ScanFields(const char* line, size_t n, std::string* name, int* numbers) {
  size_t i = 0;
  auto word = [&](size_t* start, size_t* len) {
    while (i < n && static_cast<unsigned char>(line[i]) <= ' ') ++i;
    *start = i;
    while (i < n && static_cast<unsigned char>(line[i]) > ' ') ++i;
    *len = i - *start;
    return *len > 0;
  };
  size_t start = 0, len = 0;
  if (!word(&start, &len)) return 0;
  name->assign(line + start, std::min(len, kMaxName));
  int fields = 1;
  char buf[32];
  // Stops after the name and six numbers, so further words are ignored and the caller's six slots
  // are enough.
  while (fields < 7 && word(&start, &len)) {
    // strtol needs a terminated string and the line is not one, so the word is copied out. Of a
    // word of 32 characters or more, the first 31 are read and the scan ends there.
    const size_t k = std::min(len, sizeof buf - 1);
    std::memcpy(buf, line + start, k);
    buf[k] = 0;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(buf, &end, 10);
    if (end == buf) break;
    // On ERANGE strtol returns the largest or smallest long, so the sign of v still picks the
    // limit: 2000000 becomes 1000000, -2000000 becomes -1000000.
    numbers[fields - 1] = static_cast<int>(errno == ERANGE || v > kMaxNumber    ? (v < 0 ? -kMaxNumber : kMaxNumber)
                                           : v < -kMaxNumber ? -kMaxNumber
                                                             : v);
    ++fields;
    if (*end || len >= sizeof buf) break;
  }
  return fields;
}

// Only the word is folded to lower case, so a key with a capital letter would never match.
bool Is(const std::string& word, const char* key) {
  if (word.size() != std::strlen(key)) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(word[i])) != key[i]) return false;
  return true;
}

}  // namespace

int SpriteLayout::Load(const char* dir, const char* name) {
  const std::string path = std::string(dir ? dir : "") + "\\" + (name ? name : "");
  std::vector<char> data;
  size_t size = 0;
  if (ReadLibraryFile(path.c_str(), kMaxLayoutFile, &data, &size) != kLibraryReadOk) return -1;
  // Shift and area come from the last file read, the area falling back to its default below, while
  // the sprites of earlier calls stay in the list.
  shiftX_ = shiftY_ = 0;
  bool area = false;
  int read = 0;
  size_t pos = 0;
  while (pos < size) {
    size_t end = pos;
    while (end < size && end - pos < kMaxLine && data[end] != '\r' && data[end] != '\n') ++end;
    const char* line = data.data() + pos;
    const size_t n = end - pos;
    pos = end;
    // A cut line goes on as the next line; a line end ends one line only.
    if (pos < size && data[pos] == '\r') ++pos;
    if (pos < size && data[pos] == '\n') ++pos;
    if (n == 0 || line[0] == '#') continue;
    std::string word;
    int v[6] = {};
    const int fields = ScanFields(line, n, &word, v);
    // The count includes the name, so 3 means a keyword with two values. A sprite line with a
    // non-numeric word among its numbers falls short of 7 and is not taken as a sprite.
    if (fields == 3) {
      if (Is(word, "shift")) {
        shiftX_ = v[0], shiftY_ = v[1];
      } else if (Is(word, "gfx_shift")) {
        gfxShiftX_ = v[0], gfxShiftY_ = v[1];
      } else if (Is(word, "area")) {
        areaW_ = v[0], areaH_ = v[1];
        area = true;
      }
    } else if (fields == 7) {
      // The file gives a size where AddSprite wants edges: "panel 10 20 30 40 5 6" becomes x0 10,
      // x1 40, y0 20, y1 60 with the offset 5, 6.
      AddSprite(dir, word.c_str(), v[0], v[0] + v[2], v[1], v[1] + v[3], v[4], v[5]);
      ++read;
    }
  }
  if (!area) areaW_ = 256, areaH_ = 420;
  return read;
}

void SpriteLayout::GetBounds(int* minX, int* maxX, int* minY, int* maxY) const {
  *minX = 100000, *maxX = -100000, *minY = 100000, *maxY = -100000;
  // Extents are in widget space, so x0 counts only through the width: texels 10 to 40 at dx 5 span
  // 5 to 35.
  for (const LayoutSprite& s : sprites_) {
    *minX = std::min(*minX, s.dx);
    *maxX = std::max(*maxX, s.dx + (s.x1 - s.x0));
    *minY = std::min(*minY, s.dy);
    *maxY = std::max(*maxY, s.dy + (s.y1 - s.y0));
  }
}

void SpriteLayout::AddSprite(const char* dir, const char* name, int x0, int x1, int y0, int y1, int dx, int dy) {
  LayoutSprite s;
  s.texture = LoadGuiTexture(dir, name, 0);
  s.x0 = x0, s.x1 = x1, s.y0 = y0, s.y1 = y1, s.dx = dx, s.dy = dy;
  sprites_.push_back(s);
}

int SpriteLayout::Draw(const GuiWidget* widget, uint32_t argb, int x, int y) const {
  if (widget) {
    // Adds the corners of the widget and of its direct parent, no further ancestors: x 3, widget
    // left 20, parent left 100 and dx 5 put a sprite's left edge at 128.
    x += widget->rect.left, y += widget->rect.top;
    if (const GuiWidget* p = widget->GetParent()) x += p->rect.left, y += p->rect.top;
  }
  for (const LayoutSprite& s : sprites_) {
    const float tw = static_cast<float>(GuiTextureWidth(s.texture));
    const float th = static_cast<float>(GuiTextureHeight(s.texture));
    // The size is a divisor below; a texture without one is passed over and the remaining sprites
    // are still drawn.
    if (tw <= 0 || th <= 0) continue;
    crTBind(s.texture, 0);
    const float l = static_cast<float>(x + s.dx), t = static_cast<float>(y + s.dy);
    DrawGuiQuad(l, t, l + static_cast<float>(s.x1 - s.x0), t + static_cast<float>(s.y1 - s.y0), argb, s.x0 / tw,
                s.y0 / th, s.x1 / tw, s.y1 / th);
  }
  crTBind(-1, 0);
  return 0;
}

namespace {
// Both tables are indexed by HudColor, so their order must follow the enum.
constexpr uint32_t kDefaultHudColors[kHudColorCount] = {0xFFCC7A7A, 0xFFC6CC7A, 0xFFBABCA8,
                                                        0xFFCC7A7A, 0xFFC6CC7A, 0xFF969C4A};
constexpr const char* kHudColorKeys[kHudColorCount] = {"entitytypecolor",  "entitynamecolor",   "entityparamcolor",
                                                       "entityiconscolor", "timercoloractive", "timercolorpassive"};
constexpr size_t kMaxColorFile = 64u * 1024u;

// The words of one line: runs of characters from '!' upwards.
int ColorWords(const char* line, size_t n, std::string* words, int max) {
  int count = 0;
  size_t i = 0;
  while (count < max) {
    while (i < n && static_cast<unsigned char>(line[i]) < '!') ++i;
    if (i >= n) break;
    const size_t start = i;
    while (i < n && static_cast<unsigned char>(line[i]) >= '!') ++i;
    // Only 32 characters are kept, but i has already passed the whole run, so the rest does not
    // turn up as another word.
    words[count++].assign(line + start, std::min<size_t>(i - start, 32));
  }
  return count;
}

// A decimal channel; anything outside 0-255 is clamped so that it cannot spill into the others.
uint32_t Channel(const std::string& word) {
  // Text without a leading number gives 0; 300 becomes 255 and -5 becomes 0.
  const long v = std::strtol(word.c_str(), nullptr, 10);
  return static_cast<uint32_t>(std::clamp<long>(v, 0, 255));
}
}  // namespace

uint32_t* theHudColors() {
  static uint32_t colors[kHudColorCount] = {kDefaultHudColors[0], kDefaultHudColors[1], kDefaultHudColors[2],
                                            kDefaultHudColors[3], kDefaultHudColors[4], kDefaultHudColors[5]};
  return colors;
}

void LoadSkinColors() {
  uint32_t* colors = theHudColors();
  // The defaults go in first, so a missing file or an absent key does not leave the previous
  // skin's colour behind.
  std::copy(kDefaultHudColors, kDefaultHudColors + kHudColorCount, colors);
  const std::string path = std::string(theGuiManager().GetSkinDir()) + "\\colors.def";
  std::vector<char> data;
  size_t size = 0;
  if (ReadLibraryFile(path.c_str(), kMaxColorFile, &data, &size) != kLibraryReadOk) return;
  size_t pos = 0;
  while (pos < size) {
    size_t end = pos;
    while (end < size && data[end] != '\r' && data[end] != '\n') ++end;
    std::string w[4];
    const int count = ColorWords(data.data() + pos, end - pos, w, 4);
    // Steps over one line-end character; the LF of a CR LF pair then reads as an empty line, which
    // has no words and is skipped.
    pos = end + 1;
    if (count == 0) continue;
    for (int k = 0; k < kHudColorCount; ++k) {
      if (!Is(w[0], kHudColorKeys[k])) continue;
      // Alpha is always full: "entitynamecolor 198 204 122" gives 0xFFC6CC7A.
      colors[k] = 0xFF000000u | Channel(w[1]) << 16 | Channel(w[2]) << 8 | Channel(w[3]);
      break;
    }
  }
}

void DrawInfoIcon(TextureSlot texture, int x, int y, uint32_t argb, int n) {
  if (n < 0) return;
  // The integer division picks the column: n = 5 is column 1, row 5, so u0 is 0.125 and v0 is
  // 0.625. Cells 0 to 31 stay inside the texture.
  const float u0 = static_cast<float>(n / 4) / 8.0f, v0 = 0.5f + static_cast<float>(n % 4) / 8.0f;
  crTBind(texture, 0);
  DrawGuiQuad(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + 8), static_cast<float>(y + 8), argb,
              u0, v0, u0 + 0.125f, v0 + 0.125f);
  crTBind(-1, 0);
}
