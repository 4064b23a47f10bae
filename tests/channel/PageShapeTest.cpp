// What the HTML window's parser would make of a page before it gets it: how deep it would recurse
// (an unclosed tag reaches to the end of what holds it, and a range that ends in a stray closing tag
// takes the next tag into it), and how long it would take. The depths that crash the toolkit's
// parser were measured on the real window: with a 1 MB stack, 2,221 <b> or 915 <a href> pass;
// with the main thread's 8 MB, 18,000 <b>.
#include <gtest/gtest.h>

#include <string>

#include "channel/PageShape.h"

using channel::MeasurePage;

namespace {
std::wstring Times(const std::wstring& text, int n) {
  std::wstring out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}
}  // namespace

TEST(PageShape, NestingAsTheParserMakesIt) {
  struct Case {
    const char* what;
    std::wstring page;
    size_t depth;  // the levels of the parser's recursion, its first call among them
  } cases[] = {
      {"a sane page", L"<html><head><title>t</title></head><body><table><tr><td><b>x</b></td></tr></table><p>a<p>b</body></html>", 7},
      {"unclosed <b>, each parsed inside the one before", L"<html><body>" + Times(L"<b>", 500), 501},
      {"closed <b>", Times(L"<b>", 500) + L"x" + Times(L"</B>", 500), 501},
      {"each <b> ending in a stray closing tag takes the next one in", Times(L"<b>x</i></b>", 500), 501},
      {"the same with a comment", Times(L"<b>x<!-- c --></b>", 500), 501},
      {"a table is three levels", Times(L"<table><tr><td>", 100) + L"x" + Times(L"</td></tr></table>", 100), 301},
      {"unclosed <li>, <p>, <br> and <img> hold nothing", L"<ul>" + Times(L"<li>x<p>y<br><img src=a.png>", 500) + L"</ul>", 2},
      {"tags in a comment are none", L"<!--" + Times(L"<b>", 500) + L"-->x", 0},
      {"nor in a quoted value", L"<a title=\">" + Times(L"<b>", 500) + L"\">x", 2},
      {"nor in a script", L"<script>" + Times(L"<b>", 500) + L"</script>x", 2},
      {"a tag without its '>' holds nothing", L"x<b", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const channel::PageShape shape = MeasurePage(c.page, 100000);
    EXPECT_EQ(shape.depth, c.depth);
    EXPECT_FALSE(shape.tooDeep);
    EXPECT_FALSE(shape.tooCostly);
  }
}

TEST(PageShape, PagesThatTheWindowCannotTakeAreRefused) {
  struct Case {
    const char* what;
    std::wstring page;
    bool deep, costly;
  } cases[] = {
      {"25,000 unclosed <b>", L"<html><body>" + Times(L"<b>", 25000), true, false},
      {"1,001 levels", Times(L"<b>", 1001), true, false},
      {"1,000 levels", Times(L"<b>", 999), false, false},
      {"a chain of stray closing tags", Times(L"<b>x</i></b>", 2000), true, false},
      {"nested <a href>", Times(L"<a href=\"#\">", 2000), true, false},
      // Each closing tag that matches nothing makes the parser look back through every tag before it.
      {"200,000 closing tags", Times(L"</x>", 200000), false, true},
      // Each unclosed script makes it look for the script's end up to the end of the page.
      {"200,000 unclosed scripts", Times(L"<script>", 200000), false, true},
      // Each unclosed <pre> has its inside parsed again, twice over for each one after it.
      {"40 unclosed <pre>", Times(L"<pre>", 40), false, true},
      // The layout of a list goes through the list inside it twice over.
      {"17 lists in lists", Times(L"<ul><li>", 17) + L"x" + Times(L"</ul>", 17), false, true},
      {"16 lists in lists", Times(L"<ol><li>", 16) + L"x" + Times(L"</ol>", 16), false, false},
      {"17 unclosed lists", Times(L"<ul><li>x", 17), false, true},
      {"a list of 2,000 items", L"<ul>" + Times(L"<li>x", 2000) + L"</ul>", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const channel::PageShape shape = MeasurePage(c.page);
    EXPECT_EQ(shape.tooDeep, c.deep);
    EXPECT_EQ(shape.tooCostly, c.costly);
    std::string why;
    EXPECT_EQ(channel::PageFitsWindow(c.page, &why), !c.deep && !c.costly);
    EXPECT_EQ(why.empty(), !c.deep && !c.costly) << why;
  }
}

// The window's layout goes through a run of words and tags that it may not break once for each of
// them: a long log (all of it one <pre>, as the window makes plain text) or a long line of tags
// without white space. Such a page is cut where the layout would cross its bound, at a line, a word
// or a tag (again where the part alone would cross it); what is before the cut passes whole.
TEST(PageShape, ALongPageIsCutWhereItsLayoutWouldTakeTooLong) {
  std::wstring log;
  for (int i = 0; log.size() < (8u << 20); ++i) log += L"2026-12-25 13:53:18 line " + std::to_wstring(i) + L" of the server's log\n";
  std::wstring paragraphs;
  while (paragraphs.size() < (8u << 20)) paragraphs += L"<p>x</p>\n";
  struct Case {
    const char* what;
    std::wstring page;
    bool cut;
  } cases[] = {
      {"8 MiB of plain text", L"<HTML><BODY><PRE>\n" + log + L"\n</PRE></BODY></HTML>", true},
      {"8 MiB of short paragraphs", L"<html><body>" + paragraphs + L"</body></html>", true},
      {"20,000 bold words in one run", L"<html><body>" + Times(L"<b>x</b>", 20000) + L"</body></html>", true},
      {"20,000 bold words apart", L"<html><body>" + Times(L"<b>x</b> ", 20000) + L"</body></html>", false},
      {"2,000 lines of plain text", L"<HTML><BODY><PRE>\n" + log.substr(0, log.find(L"line 2000 ")) + L"\n</PRE></BODY></HTML>", false},
      {"50,000 words", L"<html><body>" + Times(L"a word ", 25000) + L"</body></html>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const channel::PageShape shape = MeasurePage(c.page);
    EXPECT_FALSE(shape.tooDeep);
    EXPECT_FALSE(shape.tooCostly);
    EXPECT_EQ(shape.tooLong, c.cut) << shape.layout;
    size_t cut = 0;
    std::string why;
    const channel::PageFit fit = channel::FitPage(c.page, &cut, &why);
    EXPECT_EQ(fit, c.cut ? channel::PageFit::FirstPart : channel::PageFit::Whole) << why;
    if (!c.cut) continue;
    EXPECT_LE(cut, shape.cut);
    ASSERT_GT(cut, 0u);
    ASSERT_LT(cut, c.page.size());
    // At the start of a line, a word or a tag.
    EXPECT_TRUE(c.page[cut] == L'<' || c.page[cut] == L'\n' || c.page[cut] == L' ' || c.page[cut - 1] == L'\n' || c.page[cut - 1] == L' ' || c.page[cut - 1] == L'>')
        << int(c.page[cut]);
    const channel::PageShape part = MeasurePage(c.page.substr(0, cut) + channel::kFirstPartEnd);
    EXPECT_FALSE(part.tooLong || part.tooDeep || part.tooCostly);
    EXPECT_GT(part.layout, channel::kMaxPageLayout / 2);
  }
}
