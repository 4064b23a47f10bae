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
// The window then lays out what the parse made, some 10 us for each word and tag and for each 32
// characters of their text, and it goes through a run of them that it may not break (no white
// space between them, or all of a <pre>, plain text among them) once for each of them, and a row
// of a table likewise for each of its cells: that is counted too, with a margin, and a page that
// would cost more is cut where it would. So is a page of many comments without their end: the
// parser looks for the end of each up to the end of the page, twice (its tag cache, its tag tree).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace channel {

struct PageShape {
  size_t depth = 0;    // the deepest recursion, in levels (stops counting once above the limit)
  uint64_t work = 0;   // the parser's steps, roughly (stops counting once above the limit)
  uint64_t layout = 0; // the window's layout of what it parsed, in words and tags
  uint64_t comments = 0;  // the parser's looks for the ends of unclosed comments (stops counting once above its limit)
  bool tooDeep = false, tooCostly = false;
  bool tooLong = false;  // the layout, or the looks for comments' ends, would cost more; followed up to cut
  size_t cut = 0;        // where the text would cross that bound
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

// Words and tags, each counted once, every kLayoutCharsPerCell characters of their text once more
// (the window measures each), and a run that the layout may not break counted once more for each
// pair in it (and in a table's row) over kLayoutRunShare: about one second of the window's layout
// on this machine's kind, far above a page of the channel. An 8 MiB log holds the window for a
// minute; 8 MiB of long words two seconds and 400 MiB; a row of 32,000 cells two seconds.
constexpr uint64_t kMaxPageLayout = 100'000;
constexpr uint64_t kLayoutRunShare = 2500;
constexpr uint64_t kLayoutCharsPerCell = 32;

// The text as the parser gets it (after the page's charset is applied).
PageShape MeasurePage(std::wstring_view html, size_t maxDepth = kMaxPageDepth, uint64_t maxWork = kMaxPageWork,
                      uint64_t maxLayout = kMaxPageLayout, uint64_t maxComments = kMaxPageWork);

// What of a page the window may be given: all of it, only its first part (FirstPart of the text up to
// *cut, which passes whole), or nothing; with why, in words, when not all. A first part ends between
// tags, outside comments, quotes and the insides of scripts, styles and titles.
enum class PageFit { Whole, FirstPart, Refused };
// After a first part: the tags that the part leaves open closed, those that a page holds it in (the
// window takes far longer over a page whose body is left open), and a line that says what is shown.
constexpr const wchar_t* kFirstPartEnd =
    L"\n<hr><p><b>This page is too long to be shown whole; above is its first part.</b></p></body></html>";
PageFit FitPage(std::wstring_view html, size_t* cut, std::string* why);
// The text that the window is given for the page's first part up to cut: the part, the closing tags of
// what it leaves open that holds what follows it, and kFirstPartEnd.
std::wstring FirstPart(std::wstring_view html, size_t cut);

// True when the window may be given the whole page; else why not, in words.
bool PageFitsWindow(std::wstring_view html, std::string* why);

}  // namespace channel
