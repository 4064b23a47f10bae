/*
 * Turns marked-up text into positioned runs in one pass over its characters. Drawer collects plain
 * characters in run_ and turns them into a Run at a line end, a tag, an overflow or the end of the
 * text. Tags change the position, colour and weight held in the Drawer, which the runs drawn later
 * take over. Each LayOut uses a fresh Drawer, so nothing carries over between texts.
 */
#include "channel/RichTextLayout.h"

#include <algorithm>
#include <cctype>

namespace richtext {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Ignores the case of the token only: name must be given in upper case, or its letters never
// match.
bool Is(std::string_view token, std::string_view name) {
  if (token.size() != name.size()) return false;
  for (size_t i = 0; i < token.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(token[i])) != name[i]) return false;
  return true;
}

// A decimal number held to the position range; digits past the range do not overflow.
int Position(std::string_view token) {
  token = Trim(token);
  bool negative = false;
  if (!token.empty() && (token[0] == '-' || token[0] == '+')) {
    negative = token[0] == '-';
    token.remove_prefix(1);
  }
  int64_t v = 0;
  for (char c : token) {
    if (c < '0' || c > '9') break;
    // Capped at each digit, so v * 10 stays small however long the number is: "99999999" gives
    // 1048576. Parsing ends at the first other character, so "12px" gives 12 and "px" gives 0.
    v = std::min<int64_t>(v * 10 + (c - '0'), kMaxPosition);
  }
  return int(negative ? -v : v);
}

uint32_t Colour(std::string_view token) {
  uint32_t v = 0;
  for (char c : Trim(token)) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      break;
    v = (v << 4 | uint32_t(d)) & 0xFFFFFFF;  // keeps the top from spilling
  }
  // Only the last six digits count: "12345678" gives 0x345678.
  return v & 0xFFFFFF;
}

class Drawer {
 public:
  Drawer(int width, Measurer& m, uint32_t colour) : width_(width), m_(m), colour_(colour) { newLine(0); }

  Layout run(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
      const char c = text[i];
      if (c == '\r') {
        ++i;
      } else if (c == '\n') {
        draw();
        endLine(0);
        ++i;
      } else if (c == '<' && i + 1 < text.size() && text[i + 1] == '<') {
        append('<');
        i += 2;
      } else if (c == '<') {
        // The text before the tag is drawn first, so that it keeps the colour, weight and position
        // it was collected under.
        draw();
        const size_t end = text.find('>', i + 1);
        if (end == std::string_view::npos) break;
        tag(text.substr(i + 1, end - i - 1));
        i = end + 1;
      } else {
        append(c);
        ++i;
      }
    }
    draw();
    return std::move(out_);
  }

 private:
  void measure(std::string_view s, int* w, int* h) {
    *w = 0;
    *h = 0;
    m_.measure(s, weight_, w, h);
  }
  void newLine(int x) {
    x_ = x;
    int w;
    // Measuring a space gives a line without text the height of the current font.
    measure(" ", &w, &lineHeight_);
  }
  void endLine(int nextX) {
    y_ += lineHeight_;
    out_.totalHeight += lineHeight_;
    newLine(nextX);
  }
  void append(char c) {
    run_ += c;
    int w, h;
    measure(run_, &w, &h);
    lineHeight_ = std::max(lineHeight_, h);
    if (int64_t(x_) + w <= width_) return;
    // Cut at the last space unless it is the run's first character; without one the whole run is
    // drawn, past the edge.
    const size_t space = run_.rfind(' ');
    std::string carry;
    if (space != std::string::npos && space > 0) {
      // The carried text keeps its leading space. That space is then the run's first character,
      // which the next overflow does not cut at, so no cut leaves an empty run.
      carry = run_.substr(space);
      run_.resize(space);
    }
    draw();
    endLine(kContinuationIndent);
    // Set only now, because draw empties run_. The carried text is not drawn yet; characters that
    // follow join it and are measured with it.
    run_ = std::move(carry);
  }
  void draw() {
    if (run_.empty()) return;
    int w, h;
    measure(run_, &w, &h);
    lineHeight_ = std::max(lineHeight_, h);
    out_.runs.push_back(Run{x_, y_, w, colour_, weight_, run_});
    // Added in 64 bits and clamped, so that many wide runs on one line cannot overflow x_.
    x_ = int(std::clamp<int64_t>(int64_t(x_) + w, -kMaxPosition, kMaxPosition));
    run_.clear();
  }
  void tag(std::string_view body) {
    std::vector<std::string_view> tokens;
    size_t start = 0;
    while (true) {
      const size_t semi = body.find(';', start);
      tokens.push_back(Trim(body.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start)));
      if (semi == std::string_view::npos) break;
      start = semi + 1;
    }
    for (size_t t = 0; t < tokens.size(); ++t) {
      const std::string_view k = tokens[t];
      const bool hasNext = t + 1 < tokens.size();
      if (Is(k, "X")) {
        // The value is consumed along with its name: "X;10;B" moves to 10 and turns bold, while
        // "COLOR;B" reads B as the colour 0x0B. A name without a value after it changes nothing.
        if (hasNext) x_ = Position(tokens[++t]);
      } else if (Is(k, "Y")) {
        if (hasNext) y_ = Position(tokens[++t]);
      } else if (Is(k, "COLOR")) {
        if (hasNext) colour_ = Colour(tokens[++t]);
      } else if (Is(k, "/COLOR")) {
        colour_ = kWhite;
      } else if (Is(k, "B") || k == "+") {
        weight_ = kWeightBold;
      } else if (Is(k, "/B") || k == "-") {
        weight_ = kWeightNormal;
      }
    }
  }

  const int width_;
  Measurer& m_;
  uint32_t colour_;
  int weight_ = kWeightNormal;
  int x_ = 0, y_ = 0, lineHeight_ = 0;
  std::string run_;
  Layout out_;
};

}  // namespace

Layout LayOut(std::string_view text, int clientWidth, Measurer& measurer, uint32_t colour) {
  return Drawer(clientWidth, measurer, colour).run(text);
}

}  // namespace richtext
