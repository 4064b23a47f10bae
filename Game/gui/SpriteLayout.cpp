#include "gui/SpriteLayout.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gui/GuiButton.h"
#include "gui/GuiDraw.h"
#include "gui/GuiManager.h"
#include "render/CrFrame.h"
#include "services/LibraryFileReader.h"

namespace {

constexpr size_t kMaxLayoutFile = 1u << 20;
constexpr size_t kMaxLine = 511;
constexpr size_t kMaxName = 127;

// Splits a line into at most seven blank-separated words; a word longer than kMaxName is cut.
int Words(const char* line, size_t n, std::string* words) {
  int count = 0;
  size_t i = 0;
  while (i < n && count < 8) {
    while (i < n && static_cast<unsigned char>(line[i]) <= ' ') ++i;
    if (i >= n) break;
    size_t start = i;
    while (i < n && static_cast<unsigned char>(line[i]) > ' ') ++i;
    if (count < 7) words[count].assign(line + start, std::min(i - start, kMaxName));
    ++count;
  }
  return count;
}

bool ToInt(const std::string& s, int* out) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s.c_str(), &end, 10);
  if (end == s.c_str() || *end || errno || v < -1000000 || v > 1000000) return false;
  *out = static_cast<int>(v);
  return true;
}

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
    while (pos < size && (data[pos] == '\r' || data[pos] == '\n')) ++pos;
    if (n == 0 || line[0] == '#') continue;
    std::string w[7];
    const int count = Words(line, n, w);
    int v[6] = {};
    if (count == 3 && ToInt(w[1], &v[0]) && ToInt(w[2], &v[1])) {
      if (Is(w[0], "shift")) {
        shiftX_ = v[0], shiftY_ = v[1];
      } else if (Is(w[0], "gfx_shift")) {
        gfxShiftX_ = v[0], gfxShiftY_ = v[1];
      } else if (Is(w[0], "area")) {
        areaW_ = v[0], areaH_ = v[1];
        area = true;
      }
    } else if (count == 7) {
      bool ok = true;
      for (int i = 0; i < 6 && ok; ++i) ok = ToInt(w[i + 1], &v[i]);
      if (!ok) continue;
      AddSprite(dir, w[0].c_str(), v[0], v[0] + v[2], v[1], v[1] + v[3], v[4], v[5]);
      ++read;
    }
  }
  if (!area) areaW_ = 256, areaH_ = 420;
  return read;
}

void SpriteLayout::AddSprite(const char* dir, const char* name, int x0, int x1, int y0, int y1, int dx, int dy) {
  LayoutSprite s;
  s.texture = LoadGuiTexture(dir, name, 0);
  s.x0 = x0, s.x1 = x1, s.y0 = y0, s.y1 = y1, s.dx = dx, s.dy = dy;
  sprites_.push_back(s);
}

int SpriteLayout::Draw(const GuiWidget* widget, uint32_t argb, int x, int y) const {
  if (widget) {
    x += widget->rect.left, y += widget->rect.top;
    if (const GuiWidget* p = widget->GetParent()) x += p->rect.left, y += p->rect.top;
  }
  for (const LayoutSprite& s : sprites_) {
    const float tw = static_cast<float>(GuiTextureWidth(s.texture));
    const float th = static_cast<float>(GuiTextureHeight(s.texture));
    if (tw <= 0 || th <= 0) continue;
    crTBind(s.texture, 0);
    const float l = static_cast<float>(x + s.dx), t = static_cast<float>(y + s.dy);
    DrawGuiQuad(l, t, l + static_cast<float>(s.x1 - s.x0), t + static_cast<float>(s.y1 - s.y0), argb, s.x0 / tw,
                s.y0 / th, s.x1 / tw, s.y1 / th);
  }
  crTBind(-1, 0);
  return 0;
}

uint32_t* theHudColors() {
  static uint32_t colors[kHudColorCount] = {0xFFCC7A7A, 0xFFC6CC7A, 0xFFBABCA8, 0xFFCC7A7A, 0xFFC6CC7A, 0xFF969C4A};
  return colors;
}
