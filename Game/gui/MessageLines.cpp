/*
 * Keeps four shared sets of on-screen text lines and draws them, holding a text for a time and
 * then fading it. AddLine fills the fixed slots from the top and scrolls once the bottom one is
 * taken; Draw colours and prints the lines and empties an expired one a frame later.
 * FirstShownSlot, UsedHeight and ShownRows follow the same layout as Draw, so a change to row
 * heights must keep them in step. Measuring a slot changes the renderer's current font, so the
 * font is selected again before a text is measured or printed.
 */
#include "gui/MessageLines.h"

#include <algorithm>

#include "core/RunFrame.h"
#include "render/CrFont.h"
#include "render/CrFrame.h"
#include "render/CrTransform.h"

// Built on the first call and kept until exit. Three of the four instances start at the same
// place, so their owners have to move them apart.
MessageLines& theMessageLines() {
  static MessageLines m(12, 16, 16);
  return m;
}
MessageLines& theStatusMessageLines() {
  static MessageLines m(12, 16, 16);
  return m;
}
MessageLines& theChatLines() {
  static MessageLines m(12, 16, 16);
  return m;
}
MessageLines& theAIMessageLines() {
  static MessageLines m(32, 256, 16);
  return m;
}

bool ShowAIMessageLines = false;

void DrawMessageLines(float now) {
  theMessageLines().Draw(now);
  theStatusMessageLines().Draw(now);
  theChatLines().Draw(now);
  // While the switch is off these lines are not emptied. One whose time has passed when it goes on
  // is drawn once, invisible, and then removed.
  if (ShowAIMessageLines) theAIMessageLines().Draw(now);
}

// At least one slot is kept because AddLine reads lines.back(), which needs a vector that is not
// empty.
MessageLines::MessageLines(int lineCount, int x, int y)
    : x(x), y(y), lines(static_cast<size_t>(std::max(lineCount, 1))), lineCount(std::max(lineCount, 1)) {}

MessageLines::~MessageLines() = default;

void MessageLines::Clear() {
  for (MessageLine& l : lines) l = MessageLine();
}

void MessageLines::AddLine(const char* text, float hold, float fade, int colour, bool font0, bool forceScroll) {
  if (!text) return;
  int slot;
  // forceScroll drops the top slot even while others are free, and the new text then goes to the
  // bottom slot.
  if (lines.back().hasText || forceScroll) {
    std::rotate(lines.begin(), lines.begin() + 1, lines.end());
    slot = lineCount - 1;
  } else {
    // Below the last occupied slot: gaps above it stay where they are.
    slot = 0;
    // The bottom slot is empty on this path, so i + 1 stays inside the vector; with no text at all
    // the slot remains 0.
    for (int i = lineCount - 1; i >= 0; --i) {
      if (lines[static_cast<size_t>(i)].hasText) {
        slot = i + 1;
        break;
      }
    }
  }
  MessageLine& l = lines[static_cast<size_t>(slot)];
  l.text = text;
  l.hasText = true;
  l.flags = font0 ? kFont0 : 0;
  l.startTime = theFrameClock().gameTime;
  l.holdTime = hold == -1.0f ? defaultHold : hold;
  l.fadeTime = fade == -1.0f ? defaultFade : fade;
  // The mask leaves the top byte free for the alpha that ShownColour ORs in.
  l.colour = colour == -1 ? defaultColour : static_cast<uint32_t>(colour) & 0xffffff;
}

std::vector<std::string> MessageLines::Lines() const {
  std::vector<std::string> out;
  for (const MessageLine& l : lines)
    if (l.hasText) out.push_back(l.text);
  return out;
}

uint32_t MessageLines::ShownColour(int slot, float now, bool* expired) const {
  if (expired) *expired = false;
  if (slot < 0 || slot >= lineCount) return 0;
  const MessageLine& l = lines[static_cast<size_t>(slot)];
  if (!l.hasText) return 0;
  uint32_t alpha = heldAlpha & 0xff000000;
  float age = now - l.startTime;
  if (fading && age > l.holdTime) {
    age -= l.holdTime;
    if (age > l.fadeTime) {
      if (expired) *expired = true;
      alpha = 0;
    } else {
      const float a = fadeAlpha * (l.fadeTime - age) / l.fadeTime;
      alpha = static_cast<uint32_t>(std::clamp(a, 0.0f, 255.0f)) << 24;
    }
  }
  return alpha | l.colour;
}

namespace {

// The rows a slot takes: its text's height in its font, or one empty line of font slot 3, and 1.
int SlotHeight(const MessageLine& l) {
  crFontSelect(l.hasText && (l.flags & MessageLines::kFont0) ? 0 : 3);
  crFontSetScale(1.0f, 1.0f, 0.0f);
  return static_cast<int>(crFontTextHeight(l.hasText ? l.text.c_str() : "")) + 1;
}

}  // namespace

int MessageLines::FirstShownSlot() const {
  int last = -1;
  for (int i = 0; i < lineCount; ++i)
    if (lines[static_cast<size_t>(i)].hasText) last = i;
  if (last < 0 || maxHeight < 0) return 0;
  // From the newest line up, as many as the height takes.
  int first = last + 1, height = 0;
  // With maxHeight 40 and three rows of 17, slots 2 and 1 add up to 34 and slot 0 would make 51,
  // so the result is 1. If even the newest line is too tall, the result is the slot after it and
  // no text is shown.
  while (first > 0 && height + SlotHeight(lines[static_cast<size_t>(first - 1)]) <= maxHeight)
    height += SlotHeight(lines[static_cast<size_t>(--first)]);
  return first;
}

int MessageLines::UsedHeight() const {
  int used = 0, height = 0;
  for (int i = FirstShownSlot(); i < lineCount; ++i) {
    const MessageLine& l = lines[static_cast<size_t>(i)];
    height += SlotHeight(l);
    // Empty slots between texts count towards the height, those below the last text do not.
    if (l.hasText) used = height;
  }
  return used;
}

namespace {

int RowLeft(const MessageLines& m, int textWidth) {
  int left = m.x + m.pushRight;
  // For x 16, pushRight 100, centreWidth 500 and a text 200 wide, left is 116 + (500 - 100 - 200)
  // / 2 = 216.
  if (m.centreWidth > 0) left += (m.centreWidth - m.pushRight - textWidth) / 2;
  return left;
}

}  // namespace

std::vector<MessageLines::Row> MessageLines::ShownRows() const {
  std::vector<Row> rows;
  int lineY = y + pushDown;
  const MessageLine empty;
  for (int i = FirstShownSlot(); i < lineCount; ++i) {
    // An expired line is emptied by the next draw before it is laid out.
    const MessageLine& l = lines[static_cast<size_t>(i)].startTime < 0.0f ? empty : lines[static_cast<size_t>(i)];
    const int h = SlotHeight(l);
    if (l.hasText) {
      crFontSelect((l.flags & kFont0) ? 0 : 3);
      crFontSetScale(1.0f, 1.0f, 0.0f);
      const int w = static_cast<int>(crFontTextWidth(l.text.c_str()));
      const int left = RowLeft(*this, w);
      // SlotHeight includes one spacing row, which is taken off again for the bottom edge; the
      // shadow reaches one pixel further right and down.
      rows.push_back(Row{i, left, lineY, left + w + (shadow ? 1 : 0), lineY + h - 1 + (shadow ? 1 : 0)});
    }
    lineY += h;
  }
  return rows;
}

void MessageLines::Draw(float now) {
  crBegin2D();
  crSetRenderMode(3);
  int lineY = y + pushDown;
  // Taken before the loop empties expired lines, so they still count towards maxHeight in this
  // frame; ShownRows does the same.
  const int first = FirstShownSlot();
  for (int i = 0; i < lineCount; ++i) {
    MessageLine& l = lines[static_cast<size_t>(i)];
    if (l.startTime < 0.0f) l = MessageLine();
    if (i < first) {
      // Left out for want of room: it still runs out its time.
      if (l.hasText) ShownColour(i, now, nullptr);
      continue;
    }
    if (!l.hasText) {
      lineY += SlotHeight(l);
      continue;
    }
    bool expired = false;
    const uint32_t argb = ShownColour(i, now, &expired);
    if (expired) l.startTime = -1.0f;  // printed once more, invisible; emptied next frame
    crFontSelect((l.flags & kFont0) ? 0 : 3);
    crFontSetScale(1.0f, 1.0f, 0.0f);
    const int lineX = RowLeft(*this, static_cast<int>(crFontTextWidth(l.text.c_str())));
    if (shadow) {
      // Only the alpha is kept, so the shadow is black and fades together with its text.
      crFontSetColor(argb & 0xff000000);
      crFontPrint(lineX + 1, lineY + 1, l.text.c_str(), -1);
    }
    crFontSetColor(argb);
    crFontPrint(lineX, lineY, l.text.c_str(), -1);
    lineY += SlotHeight(l);
  }
  crEnd2D();
}
