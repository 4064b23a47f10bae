#pragma once
// How deep the HTML window's parser would recurse over a page, and how much it would work, found
// before the page reaches it. The toolkit's parser recurses once per level of its tag tree and once
// per tag whose handler parses the tag's inside, an unclosed tag reaching to the end of what holds
// it; a page of deeply nested tags overflows the stack of the window's thread. Some shapes cost it
// time that grows with the square of the page (closing tags that match nothing, unclosed scripts)
// or worse (unclosed <pre>, whose inside it parses again for each; lists inside lists, which its
// layout goes through twice over for each level). This follows the same steps on
// the text the parser gets (its tag cache, its tag tree with the ranges clipped to what holds them,
// its parse with the same handlers), without recursing itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace channel {

struct PageShape {
  size_t depth = 0;    // the deepest recursion, in levels (stops counting once above the limit)
  uint64_t work = 0;   // the parser's steps, roughly (stops counting once above the limit)
  bool tooDeep = false, tooCostly = false;
};

// A level costs the window's parser up to 1.2 KB of stack (an <a href>; a <b> 0.5 KB), measured on
// the toolkit of this system: 1000 levels stay far inside the 8 MB of the UI thread, and far above
// any page of the channel.
constexpr size_t kMaxPageDepth = 1000;
// Far above what a page of the 8 MiB that a fetch allows costs when it has a sane shape (some 30
// million), and a fraction of a second of this measure.
constexpr uint64_t kMaxPageWork = 64'000'000;
// Each <pre> inside another one copies its inside once more.
constexpr int kMaxPreNesting = 4;
// The window's layout of a list inside a list takes twice as long for each level: 16 levels take
// some 40 ms, 26 half a minute.
constexpr int kMaxListNesting = 16;

// The text as the parser gets it (after the page's charset is applied).
PageShape MeasurePage(std::wstring_view html, size_t maxDepth = kMaxPageDepth, uint64_t maxWork = kMaxPageWork);

// True when the window may be given the page; else why not, in words.
bool PageFitsWindow(std::wstring_view html, std::string* why);

}  // namespace channel
