#pragma once
// The column of event icons at the right edge of the screen above the command bar: game code
// posts short event texts, each gets an icon by its kind and goes to the status lines at once;
// most expire after a while. A left click moves the camera to the event, a right click drops it.
#include <cstdint>
#include <string>

#include "gui/GuiWidget.h"
#include "services/Vec3.h"

class GuiHudButton;

class GuiNotifyBar : public GuiWidget {
 public:
  static constexpr int kEntries = 10;
  static constexpr size_t kMaxText = 2047;
  static constexpr uint32_t kHasWorldPos = 1, kHasObjectPos = 2;
  // A stored height of -1 stands for the surface: the marker goes this far above it.
  static constexpr float kSurfaceHeight = -1.0f;
  static constexpr float kAboveSurface = 2.0f;

  struct Entry {
    std::string text;
    Vec3 worldPos{0, 0, 0};   // x, height, z
    Vec3 objectPos{0, 0, 0};  // x, height, z
    uint32_t flags = 0;
    uint32_t kind = 0;
    float timeAdded = 0.0f;  // game seconds
    GuiWidget* window = nullptr;  // a top-level window the entry opened, or null
  };

  // At the right edge of the screen, above the command bar; ten buttons, none in use.
  GuiNotifyBar();
  ~GuiNotifyBar() override;
  void LoadGraphics() override;
  int Draw(const GuiPoint* offset) override;

  // Kinds: 0 a report, a low resource or an interception; 1 an empty resource or a headquarters in
  // danger; 3 a loss; 4 unused; 5 damage. Either position may be null.
  void AddNotification(const char* text, int kind, const Vec3* worldPos, const Vec3* objectPos);
  void Remove(int i);
  // Once a frame with the game time.
  void Expire(float now);
  void JumpTo(int i);
  // Closes the linked window nearest the front; true when there was one.
  bool CloseFrontWindow();
  void ForgetWindow(const GuiWidget* window);
  bool TakesEnter() const { return false; }
  // Drops the oldest entry; true when there was one.
  bool RemoveOldest();

  int GetCount() const { return count_; }
  const Entry& GetEntry(int i) const { return entries_[i]; }
  GuiHudButton* GetButton(int i) const { return buttons_[i]; }

  // The command id and the icon sheet name of an entry's button by its kind.
  static int KindId(uint32_t kind);
  static const char* KindSheet(uint32_t kind);
  // Seconds an entry of the kind stays; negative for never.
  static float KindLifetime(uint32_t kind);

 private:
  void SetButtonKind(int i, uint32_t kind);
  // x, height, z of a stored position; a height of -1 put on the surface.
  static Vec3 MarkerPlace(const Vec3& stored);

  GuiHudButton* buttons_[kEntries] = {};
  Entry entries_[kEntries];
  int count_ = 0;
};
