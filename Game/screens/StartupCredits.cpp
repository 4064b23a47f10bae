/*
 * Draws the start-up logos with the loading progress, and the credits that scroll over the menu
 * scene. LoadStartupLogos has to run before ShowPrecachingScreen, which draws one whole frame per
 * call. For the credits, StartCredits sets a flag, and the next DrawCreditsScreen whose frame
 * opens reads the file, starts the music, measures the lines and derives the speed; later frames
 * only draw. Logo and scroll state live in function-local statics and run on Ticks, while the
 * scene behind runs on the frame clock.
 */
#include "screens/StartupCredits.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "core/CGameApp.h"
#include "core/RunFrame.h"
#include "gui/GuiDraw.h"
#include "render/Cr2D.h"
#include "render/CrDevice.h"
#include "render/CrFont.h"
#include "render/CrFrame.h"
#include "render/CrTextureCache.h"
#include "render/CrTransform.h"
#include "render/cr.h"
#include "render/ConstAnim.h"
#include "screens/GameInput.h"
#include "screens/LayoutResources.h"
#include "screens/MenuBackground.h"
#include "screens/MenuCallbacks.h"
#include "screens/ScreenServices.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"
#include "services/StartupProfile.h"
#include "services/TextDatabase.h"
#include "sound/SoundManager.h"

using namespace d3d7;

namespace {

constexpr int kEscape = 1;
constexpr uint32_t kLogoMilliseconds = 5000;

StartupTickSource theTickSource = nullptr;
PrecachingObserver thePrecachingObserver = nullptr;

// The count is cut to 32 bits and wraps after about 49.7 days; users subtract two ticks as
// unsigned, which stays right across one wrap.
uint32_t Ticks() {
  if (theTickSource) return theTickSource();
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

struct Logos {
  TextureSlot maker = -1, studio = -1, productLeft = -1, productRight = -1;
  int index = 0;
  uint32_t start = 0;
};
Logos& L() {
  static Logos l;
  return l;
}

struct CreditLine {
  std::string text;
  float width = 0;
};
struct Scroller {
  std::vector<CreditLine> lines;
  float speed = 0;
  uint32_t startTick = 0;
  bool finished = false;
};
Scroller& C() {
  static Scroller s;
  return s;
}

// Set at program start and by StartCredits; cleared once the credits are prepared.
bool theCreditsStartFlag = true;
float theCreditsStartTime = 0;

void ScreenSize(int* w, int* h) {
  *w = 0, *h = 0;
  crGetScreenSize(w, h);
}

float LineHeight() { return crFontTextHeight(nullptr); }

// Escape pressed and released through the game's key handler, which leaves the credits.
void SendEscape() {
  HandleGameKey(kEscape, 1);
  HandleGameKey(kEscape, 0);
}

// The whole credits file, terminated; false when it is missing, unreadable or too large.
bool ReadCredits(std::string* text) {
  const std::string path = CreditsFilePath(GetLanguageIndex());
  FileLibrary& lib = theFileLibrary();
  const int size = lib.GetSizeByPath(path.c_str());
  if (size < 0) {
    LogGeneral("DrawCreditsScreen: cannot open %s\n", path.c_str());
    return false;
  }
  if (size > kCreditsMaxBytes) {
    LogGeneral("DrawCreditsScreen: %s is larger than %d bytes\n", path.c_str(), kCreditsMaxBytes);
    return false;
  }
  std::vector<uint8_t> bytes;
  // A failed read counts as an error only when the size is above 0; an empty file gives an empty
  // text and true.
  if (!lib.ReadWholeFile(path.c_str(), &bytes) && size > 0) {
    LogGeneral("DrawCreditsScreen: cannot read %s\n", path.c_str());
    return false;
  }
  text->assign(bytes.begin(), bytes.end());
  return true;
}

}  // namespace

// ---- the logos and the precaching screen ----

void LoadStartupLogos() {
  Logos& l = L();
  const bool german = GetLanguageIndex() == 1;
  const char* dir = "data\\textures\\startup";
  l.maker = crTGet(dir, "harwick", 1);
  l.studio = crTGet(dir, "ormlight", 1);
  l.productLeft = crTGet(dir, german ? "kv4_1g" : "kv4_1", 1);
  l.productRight = crTGet(dir, german ? "kv4_2g" : "kv4_2", 1);
  // Loading also restarts the cycle, so the first logo gets its full time from here.
  l.index = 0;
  l.start = Ticks();
}

int StartupLogoIndex() { return L().index; }

void ShowPrecachingScreen(float progress) {
  if (thePrecachingObserver) thePrecachingObserver(progress);
  StartupShareScope share(StartupShare::Precaching);
  Logos& l = L();
  // 1.
  crSetClearColor(0);
  crBeginFrame();
  crSetRenderMode(1);
  crSetRenderState(rs::CullMode, cull::None);
  crSetRenderState(rs::ZEnable, 0);
  crSetRenderState(rs::ZWriteEnable, 0);
  crSetTextureStageState(0, tss::MinFilter, texfilter::Linear);
  crSetTextureStageState(0, tss::MagFilter, texfilter::Linear);
  crSetTextureStageState(0, tss::MipFilter, mipfilter::Linear);
  crSetTextureStageState(0, tss::AddressU, address::Clamp);
  crSetTextureStageState(0, tss::AddressV, address::Clamp);
  cr2DDepth = 0.5f;
  crBegin2D();
  // 2. The cycle only moves while frames are drawn, one logo per frame at most.
  const uint32_t now = Ticks();
  // Index 2 is the last stage, so the index never passes it. Taking now as the new start drops
  // surplus time: after a 12 s gap between frames logo 0 moves to 1, not 2, and 1 then gets its
  // own five seconds.
  if (l.index < 2 && now - l.start > kLogoMilliseconds) {
    l.start = now;
    ++l.index;
  }
  // 3.
  int w = 0, h = 0;
  ScreenSize(&w, &h);
  const float W = float(w), H = float(h);
  const int top = int(0.3f * H), bottom = int(0.7f * H);
  if (l.index < 2) {
    GuiDrawQuad(int(0.35f * W), top, int(0.65f * W), bottom, l.index == 0 ? l.maker : l.studio, 0xFFFFFFFFu);
  } else {
    GuiDrawQuad(int(0.2f * W), top, int(0.5f * W), bottom, l.productLeft, 0xFFFFFFFFu);
    GuiDrawQuad(int(0.5f * W), top, int(0.8f * W), bottom, l.productRight, 0xFFFFFFFFu);
  }
  // 4.
  crSetRenderMode(3);
  crSetRenderState(rs::ZEnable, 0);
  crSetRenderState(rs::ZWriteEnable, 0);
  crFontSelect(3);
  crFontSetScale(1.0f, 1.0f, 0.0f);
  crFontSetColor(0xFFFFFFFFu);
  crFontSetShadow(0, 1, 1);
  crSetTextureStageState(0, tss::MinFilter, texfilter::Linear);
  crSetTextureStageState(0, tss::MagFilter, texfilter::Linear);
  char text[512];
  const char* caption = theTextDatabase().GetText("i_precaching");
  // The percentage is truncated: 0.459 shows 45%. A null caption would be undefined for %s, hence
  // the empty string.
  std::snprintf(text, sizeof text, "%s (%d%%)", caption ? caption : "", int(progress * 100.0f));
  const float tw = crFontTextWidth(text), th = crFontTextHeight(text);
  crFontPrintShadow(int((W - tw) / 2.0f), int(H - 2.0f * th), text, -1);
  // 5.
  crEnd2D();
  crEndFrame(true);
}

// ---- the credits ----

std::string CreditsFilePath(int languageIndex) {
  if (languageIndex == 0) return "data\\texts\\credits.e";
  if (languageIndex == 1) return "data\\texts\\credits.g";
  const char* suffix = TextDatabase::LanguageSuffix(languageIndex);
  return std::string("data\\texts\\credits.") + (suffix ? suffix : "eng");
}

// The first line starts at the bottom edge and the end of the text has to reach the top, so the
// way is text plus screen: 1200 + 600 pixels over 90 s give 20 pixels per second.
float CreditsScrollSpeed(int textHeight, int screenHeight, float musicSeconds) {
  const float travel = float(textHeight + screenHeight);
  return musicSeconds > 0.0f && travel != 0.0f ? travel / musicSeconds : 48.0f;
}

// Only marks the start; DrawCreditsScreen does the loading. The time kept here drives the menu
// scene, whereas the scroll gets its own start in CreditsStart.
void StartCredits() {
  theCreditsStartFlag = true;
  theCreditsStartTime = theFrameClock().realTime;
}

// Font and scale have to match those in CreditsDraw, since the widths and the returned height are
// measured with them. "A\r\n\nB" gives the lines A, an empty one and B; a line feed at the very
// end adds no further line. Null leaves the scroller empty and returns 0.
int CreditsSetText(const char* text) {
  Scroller& s = C();
  CreditsFreeLines();
  crFontSelect(0);
  crFontSetScale(1.0f, 1.0f, 0.0f);
  if (!text) return 0;
  const char* p = text;
  while (*p) {
    const char* end = p;
    while (*end && *end != '\n') ++end;
    CreditLine line;
    line.text.assign(p, end);
    if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
    line.width = line.text.empty() ? 0.0f : crFontTextWidth(line.text.c_str());
    s.lines.push_back(std::move(line));
    p = *end ? end + 1 : end;
  }
  return int(float(s.lines.size()) * LineHeight());
}

void CreditsSetSpeed(float pixelsPerSecond) { C().speed = pixelsPerSecond; }

void CreditsStart() {
  C().startTick = Ticks();
  C().finished = false;
}

bool CreditsFinished() { return C().finished; }
// Swapping with a temporary also gives back the memory, which clear would keep as capacity.
void CreditsFreeLines() { std::vector<CreditLine>().swap(C().lines); }
int CreditsLineCount() { return int(C().lines.size()); }
float CreditsSpeed() { return C().speed; }

void CreditsDraw() {
  Scroller& s = C();
  crSetRenderMode(1);
  crSetRenderState(rs::ZWriteEnable, 0);
  crSetRenderState(rs::ZEnable, 0);
  crFontSelect(0);
  crFontSetScale(1.0f, 1.0f, 0.0f);
  crFontSetColor(0xFFFFFFFFu);
  crFontSetShadow(0x80000000u, 3, 3);
  crBegin2D();
  int w = 0, h = 0;
  ScreenSize(&w, &h);
  const float W = float(w), H = float(h);
  const float lh = LineHeight();
  const float t = float(Ticks() - s.startTick) / 1000.0f;
  float y = H - s.speed * t;
  for (const CreditLine& line : s.lines) {
    // Lines run downwards, so once one lies below the screen the rest do too. Lines far above are
    // skipped but still advance y.
    if (y >= H) break;
    if (y >= -2.0f * lh && !line.text.empty())
      crFontPrintShadow(int((W - line.width) / 2.0f), int(y), line.text.c_str(), -1);
    y += lh;
  }
  // Set once the end of the text has passed the top edge: with 1200 pixels of text, a height of
  // 600 and 20 pixels per second, just after 90 s.
  if (H + float(s.lines.size()) * lh - s.speed * t < 0.0f) s.finished = true;
  crEnd2D();
}

void DrawCreditsScreen() {
  // 1.
  crSetClearColor(0);
  // No frame was opened, so none is ended; the pause keeps the caller from spinning. The start
  // flag is untouched, so preparation waits for a frame that opens.
  if (crBeginFrame() != 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return;
  }
  int w = 0, h = 0;
  ScreenSize(&w, &h);
  // 2. The first frame after StartCredits prepares the text, the music and the scroll.
  if (theCreditsStartFlag) {
    std::string text;
    if (!ReadCredits(&text)) {
      // The frame is already open, so it must be ended on this way out too.
      SendEscape();
      crEndFrame(true);
      return;
    }
    SoundManager& sound = theSoundManager();
    // The order counts: the length is asked after the track has started, the speed needs that
    // length and the text height, and the scroll clock starts last so that loading time doesn't
    // eat into it.
    sound.PlayMusic("credits.mp3", 0.0f, false);
    const float length = sound.GetMusicLength();
    const int height = CreditsSetText(text.c_str());
    CreditsSetSpeed(CreditsScrollSpeed(height, h, length));
    CreditsStart();
    theCreditsStartFlag = false;
  }
  // 3, 4. The menu scene behind, from its intro.
  crSetRenderMode(0);
  crSetRenderState(rs::ZEnable, 0);
  crSetRenderState(rs::ZWriteEnable, 0);
  crSetTextureStageState(0, tss::AddressU, address::Wrap);
  crSetTextureStageState(0, tss::AddressV, address::Wrap);
  crSetTextureStageState(0, tss::MinFilter, texfilter::Point);
  crSetTextureStageState(0, tss::MagFilter, texfilter::Point);
  crSetTextureStageState(0, tss::MipFilter, mipfilter::Point);
  const ConstAnim* scene = theLayouts().menuScene;
  const float t = theFrameClock().realTime - theCreditsStartTime;
  DrawLayoutScene(scene, scene ? SceneFrame(t, scene->frame_count(), 50) : 0);
  // 5, 6.
  CreditsDraw();
  if (CreditsFinished()) SendEscape();
  // 7.
  crEndFrame(true);
  // The pixels are neither read nor written here: the lock with Wait holds the CPU until the
  // surface is free. Only a successful lock is undone.
  if (d3d7::Surface* back = crGetBackBuffer()) {
    d3d7::SurfaceDesc locked;
    if (!d3d7::Failed(back->Lock(nullptr, &locked, d3d7::lock::Wait))) back->Unlock(nullptr);
  }
}

void SetStartupTickSource(StartupTickSource source) { theTickSource = source; }
void SetPrecachingObserver(PrecachingObserver observer) { thePrecachingObserver = observer; }
