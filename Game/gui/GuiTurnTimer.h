#pragma once
// The countdown of the alliance turn in the middle of the bottom bar: real milliseconds from the
// system tick, held while the game is frozen for the player, and an expiry callback called once.
#include <cstdint>

#include "gui/GuiWidget.h"
#include "gui/SpriteLayout.h"

class GuiTurnTimer : public GuiWidget {
 public:
  using ExpiryCallback = void (*)(GuiTurnTimer* timer, void* data);
  static constexpr uint32_t kStopped = 0xFFFFFFFFu;
  static constexpr int kGlyphs = 12;
  static constexpr int kSeparator = 11;

  explicit GuiTurnTimer(const GuiRect& rect = GuiRect{0, 0, 0, 0});
  ~GuiTurnTimer() override;

  void Start(int seconds);
  // Whole seconds; 0 once stopped.
  int GetRemainingSeconds() const;
  bool IsActive() const { return active != 0; }
  void SetActive(bool on) { active = on ? 1 : 0; }
  bool IsStopped() const { return elapsed == kStopped; }
  // Stopped, no callback: nothing runs out until the next Start.
  void Stop() { elapsed = kStopped; }
  void SetExpiryCallback(ExpiryCallback callback, void* data) {
    this->callback = callback;
    callbackData = data;
  }
  void Update();
  int Draw(const GuiPoint* offset) override;

  uint64_t startTick = 0;
  uint32_t duration = 0;
  uint32_t elapsed = kStopped;
  void* callbackData = nullptr;
  ExpiryCallback callback = nullptr;
  int active = 0;
  SpriteLayout numbers;
  const LayoutSprite* glyphs[kGlyphs] = {};
  SpriteLayout normalLayout, highlightLayout;
};
