#pragma once
// A fixed number of on-screen text lines that show recent messages and fade them out. Not a
// widget: the frames draw the instances directly after the windows.
#include <cstdint>
#include <string>
#include <vector>

struct MessageLine {
  std::string text;
  bool hasText = false;
  float startTime = 0.0f;  // game seconds; negative: expired, emptied by the next draw
  float holdTime = 0.0f;
  float fadeTime = 0.0f;
  uint32_t colour = 0;  // 0x00rrggbb
  uint32_t flags = 0;   // bit 0: font slot 0 instead of 3
};

class MessageLines {
 public:
  static constexpr uint32_t kFont0 = 1;

  MessageLines(int lineCount, int x, int y);
  virtual ~MessageLines();
  MessageLines(const MessageLines&) = delete;
  MessageLines& operator=(const MessageLines&) = delete;

  void Clear();
  // Hold and fade in seconds, -1 for the defaults; colour -1 for the default, else its low 24
  // bits. A full instance (or forceScroll) pushes the top line out. Null text is ignored.
  void AddLine(const char* text, float hold, float fade, int colour, bool font0, bool forceScroll);
  // Once per frame with the game clock.
  void Draw(float now);

  int LineCount() const { return lineCount; }
  const MessageLine& Line(int slot) const { return lines[static_cast<size_t>(slot)]; }
  // The texts of the occupied slots, top first.
  std::vector<std::string> Lines() const;
  // The ARGB a slot is drawn with at now; 0 for an empty slot. expired is set when the line has
  // run out its fade at now.
  uint32_t ShownColour(int slot, float now, bool* expired = nullptr) const;
  // The pixels from the top line down to below the last line with text, as Draw lays them out;
  // 0 when no slot holds text (or none fits maxHeight).
  int UsedHeight() const;
  // The first slot Draw shows: 0, or past the oldest lines that do not fit maxHeight.
  int FirstShownSlot() const;
  // Where Draw prints each shown line with text, top first (right and bottom exclusive).
  struct Row {
    int slot, left, top, right, bottom;
  };
  std::vector<Row> ShownRows() const;

  // Set by the owner after construction.
  int x, y;
  // How far the lines are drawn below y this frame: the in-game frame moves them under the boxes
  // that reach into their place.
  int pushDown = 0;
  // How far right of x the lines begin this frame (centred lines are centred in what is left of
  // the centre width): the in-game frame moves them past the panels at the left edge.
  int pushRight = 0;
  // At most this many pixels from the first line drawn to below the last (-1: no bound): the
  // oldest lines are left out first.
  int maxHeight = -1;
  int centreWidth = -1;
  float defaultHold = 2.0f;
  float defaultFade = 2.0f;
  uint32_t defaultColour = 0xffffff;
  uint32_t heldAlpha = 0xff000000;
  float fadeAlpha = 255.0f;
  bool fading = true;
  bool shadow = false;

 private:
  std::vector<MessageLine> lines;
  int lineCount;
};

MessageLines& theMessageLines();        // game messages
MessageLines& theStatusMessageLines();  // status and network messages
MessageLines& theChatLines();
MessageLines& theAIMessageLines();  // the 32-line overlay, drawn while its switch is on

// The display switch of the 32-line overlay (off at start).
extern bool ShowAIMessageLines;
// The frames' turn of the four instances, after the windows, the cursor and the tooltip.
void DrawMessageLines(float now);
