#pragma once
// The GUI manager, the HUD windows the frame driver keeps pointers to, and the message line
// panels.
#include <string>
#include <vector>

class GuiWidget {
 public:
  virtual ~GuiWidget() = default;
  void SetStyle(int style) { style_ = style; }
  void Show(bool show) { shown_ = show; }
  bool IsShown() const { return shown_; }

 private:
  int style_ = 0;
  bool shown_ = true;
};

class GuiTurnTimer : public GuiWidget {
 public:
  int GetRemainingSeconds() const { return remaining; }
  void Start(int seconds);
  void SetActive(bool active) { this->active = active; }
  int remaining = 0;
  bool active = false;
};

class GuiBottomBar : public GuiWidget {
 public:
  GuiTurnTimer* GetTurnTimer() { return &timer_; }

 private:
  GuiTurnTimer timer_;
};

class GuiNotifyBar : public GuiWidget {
 public:
  void Expire(float gameTime);
};

class GuiAutoMoveDialog : public GuiWidget {
 public:
  GuiAutoMoveDialog(int left, int top, int right, int bottom) : left(left), top(top), right(right), bottom(bottom) {}
  int left, top, right, bottom;
};

// The object panel: filled by the entity it belongs to, or by the entity whose id it remembers.
class GuiObjectPanel : public GuiWidget {
 public:
  class Entity* owner = nullptr;
  unsigned rememberedId = 0;
  void ClearContent();
};

// STUB: the quick icon bar of the HUD, reduced to its refresh; the GUI toolkit replaces it.
class GuiQuickIconBar : public GuiWidget {
 public:
  // Rebuilds the bar from the local player's objects.
  void Refresh();
  int refreshes = 0;
};

class GuiManager {
 public:
  void Update(float realTime);
  void AddWindow(GuiWidget* window);
  void RemoveWindow(GuiWidget* window, int destroy);
  void RemoveAllWindows();
  void GetMousePosNormalized(float* x, float* y) const;
  bool IsMouseOverWindow() const { return mouseOverWindow; }
  void ShowCursor(bool show) { cursorShown = show; }
  // STUB: the cursor slots of the GUI toolkit replace these fields (cursor 3: the direction choice).
  int GetCursor() const { return cursorIndex; }
  int GetCursorSize() const { return cursorSize; }
  int cursorIndex = 0;
  int cursorSize = 32;
  int mousePixelX = 0, mousePixelY = 0;

  bool mouseOverWindow = false;
  bool cursorShown = true;
  float mouseX = 0.5f, mouseY = 0.5f;
  bool refreshFlags[2] = {false, false};

 private:
  std::vector<GuiWidget*> windows_;
};

GuiManager& theGuiManager();

// HUD windows that hold state across frames; null while they do not exist.
struct HudWindows {
  GuiBottomBar* bottomBar = nullptr;
  GuiNotifyBar* notifyBar = nullptr;
  GuiAutoMoveDialog* autoMoveDialog = nullptr;
  GuiObjectPanel* objectPanel = nullptr;
  GuiWidget* goalsWindow = nullptr;
  GuiWidget* actionPopup = nullptr;
  GuiQuickIconBar* quickIconBar = nullptr;
  // STUB: the HUD's refresh request (an entity's name was edited, cargo changed); the GUI
  // toolkit's HUD rebuilds its panels on it.
  bool refreshRequest = false;
  void ForgetAll() { *this = HudWindows(); }
};
HudWindows& theHud();

// The panels of game messages, turn messages and chat.
class MessageLines {
 public:
  MessageLines(int lineCount, int x, int y);
  ~MessageLines();
  void AddLine(const char* text, float a, float b, int colour, int c, int d);
  const std::vector<std::string>& Lines() const { return lines_; }
  void Clear() { lines_.clear(); }

 private:
  int lineCount_;
  int x_, y_;
  std::vector<std::string> lines_;
};
MessageLines& theMessageLines();
MessageLines& theStatusMessageLines();
MessageLines& theChatLines();
// The 32-line panel of the tactical AI's messages.
MessageLines& theAIMessageLines();

void ResolveHudTextKeys();
void UpdatePlayerEconomy(float gameTime);
void CommandBarAutoMove(int a, int b);
