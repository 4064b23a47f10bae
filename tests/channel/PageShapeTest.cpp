// What the HTML window's parser would make of a page before it gets it: how deep it would recurse
// (an unclosed tag reaches to the end of what holds it, and a range that ends in a stray closing tag
// takes the next tag into it), and how long it would take. The depths that crash the toolkit's
// parser were measured on the real window: with a 1 MB stack, 2,221 <b> or 915 <a href> pass;
// with the main thread's 8 MB, 18,000 <b>.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "channel/PageShape.h"
#include "fuzz/PageShapeSeeds.h"
#include "support/OwnDisplay.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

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
      // As the toolkit's window shows them: an opening without an end is dropped and what follows
      // it parsed; a comment ends at "--", white space and '>', and no earlier than two dashes after
      // its opening.
      {"an unclosed comment hides nothing", L"<!--" + Times(L"<b>", 500), 501},
      {"a comment ends at '-- >'", L"<!-- x -- \n >" + Times(L"<b>", 500), 501},
      {"but not at '- ->' nor at the '->' of '<!--->'", L"<!---> - ->" + Times(L"<b>", 500) + L"-->x", 0},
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
      // The window measures each letter: 8 MiB of long words hold it for seconds.
      {"80,000 words of 100 letters", L"<html><body>" + Times(std::wstring(100, L'x') + L" ", 80000) + L"</body></html>", true},
      {"2,000 words of 100 letters", L"<html><body>" + Times(std::wstring(100, L'x') + L" ", 2000) + L"</body></html>", false},
      // A table's row of k cells takes the window's layout k * k.
      {"a table row of 32,000 cells", L"<table><tr>" + Times(L"<td>x</td>", 32000) + L"</tr></table>", true},
      {"a table of 2,000 rows of 10 cells", L"<table>" + Times(L"<tr>" + Times(L"<td>x</td>", 10) + L"</tr>", 2000) + L"</table>", false},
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
    const channel::PageShape part = MeasurePage(channel::FirstPart(c.page, cut));
    EXPECT_FALSE(part.tooLong || part.tooDeep || part.tooCostly);
    EXPECT_GT(part.layout, channel::kMaxPageLayout / 2);
  }
}

// The parser looks for the end of each comment without one up to the end of the page, in its tag
// cache and again in its tag tree: a page of many holds it for the square of its length (1 MiB of
// them, minutes). Such a page is cut where those looks would cross the bound of its work, between
// tags; a few of them, or comments that end, cost nothing of the kind.
TEST(PageShape, UnclosedCommentsAreCountedAndTheirPageCutWhereTheyWouldHoldTheParser) {
  std::wstring paragraphs;
  while (paragraphs.size() < 100'000) paragraphs += L"<p>x</p>\n";
  struct Case {
    const char* what;
    std::wstring page;
    bool cut;
  } cases[] = {
      {"64 KiB of paragraphs each with an unclosed comment", Times(L"<p>x</p><!--\n", 64 * 1024 / 13), true},
      {"a comment that ends around each", Times(L"<p>x</p><!-- c -->\n", 64 * 1024 / 19), false},
      {"100 KB of paragraphs with three unclosed comments", L"<!--" + paragraphs + L"<!--" + paragraphs + L"<!--", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    size_t cut = 0;
    std::string why;
    const channel::PageFit fit = channel::FitPage(c.page, &cut, &why);
    ASSERT_EQ(fit, c.cut ? channel::PageFit::FirstPart : channel::PageFit::Whole) << why;
    if (!c.cut) continue;
    EXPECT_NE(why.find("unclosed comments"), std::string::npos) << why;
    EXPECT_TRUE(c.page[cut] == L'<' || c.page[cut] == L'\n') << int(c.page[cut]);
    const channel::PageShape part = MeasurePage(channel::FirstPart(c.page, cut));
    EXPECT_FALSE(part.tooLong || part.tooDeep || part.tooCostly);
    EXPECT_GT(part.comments, channel::kMaxPageWork / 2);
  }
}

namespace {

// How the toolkit's window fared over one page in a process of its own.
struct WindowRun {
  std::string ended;  // "" when it laid the page out and ended 0; else how it ended
  std::string line;   // what it printed: what it was given and how long it took
  std::string closing;  // for a first part: where the last word of its closing line is, or "none"
  long peakKb = 0;
};

// The page into a window of the toolkit in a child with half the main thread's stack (the client
// parses there), killed at the deadline. With a text file: the window's text is written there.
WindowRun RunWindow(const std::string& display, const std::string& file, const std::string& out, int deadlineMs,
                    const std::string& text = "") {
  // Under the address sanitizer, without its quarantine of freed blocks: it keeps every block that
  // a growing table row lets go, which is not what the window takes.
  std::string asan = "ASAN_OPTIONS=quarantine_size_mb=0";
  std::vector<std::string> vars = {"DISPLAY=" + display, "NO_AT_BRIDGE=1"};
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0)
      asan = *e + std::string(":quarantine_size_mb=0");
    else if (std::strncmp(*e, "DISPLAY=", 8) != 0)
      vars.push_back(*e);
  }
  vars.push_back(asan);
  std::vector<char*> env;
  for (std::string& v : vars) env.push_back(v.data());
  env.push_back(nullptr);
  char* const args[] = {const_cast<char*>(PAGE_LAYOUT_RUN), const_cast<char*>(file.c_str()),
                        text.empty() ? nullptr : const_cast<char*>(text.c_str()), nullptr};
  WindowRun run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit stack{4u << 20, 4u << 20};
    ::setrlimit(RLIMIT_STACK, &stack);
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    ::execve(PAGE_LAYOUT_RUN, args, env.data());
    ::_exit(127);
  }
  if (pid < 0) {
    run.ended = "cannot start";
    return run;
  }
  int status = 0;
  rusage usage{};
  if (!testsupport::WaitUntil([&] { return ::wait4(pid, &status, WNOHANG, &usage) != 0; }, deadlineMs, 20)) {
    ::kill(pid, SIGKILL);
    ::wait4(pid, &status, 0, &usage);
    run.ended = "still at it after " + std::to_string(deadlineMs / 1000) + " s";
  }
  run.peakKb = usage.ru_maxrss;
  std::ifstream in(out);
  std::getline(in, run.line);
  std::getline(in, run.closing);
  if (!run.ended.empty()) return run;
  if (WIFSIGNALED(status)) run.ended = std::string("signal ") + strsignal(WTERMSIG(status));
  else if (WEXITSTATUS(status) != 0) run.ended = "exit " + std::to_string(WEXITSTATUS(status)) + ": " + run.line;
  return run;
}

// The largest n up to limit for which the page that make(n) builds is not refused.
int LargestLetThrough(const std::function<std::wstring(int)>& make, int limit) {
  size_t cut = 0;
  std::string why;
  const auto passes = [&](int n) { return channel::FitPage(make(n), &cut, &why) != channel::PageFit::Refused; };
  int lo = 1, hi = limit;
  if (passes(hi)) return hi;
  while (lo + 1 < hi) {
    const int mid = lo + (hi - lo) / 2;
    (passes(mid) ? lo : hi) = mid;
  }
  return lo;
}

std::string Narrow(const std::wstring& page) { return std::string(page.begin(), page.end()); }

// The closing line's last word lies in the window's width (1278, less its scroll bar), where a line
// of the page's body ends: at 453 in the window's default font.
bool ShowsClosingLine(const WindowRun& run) {
  int x = 0, y = 0, width = 0;
  return std::sscanf(run.closing.c_str(), "closing line at %d %d, %d wide", &x, &y, &width) == 3 && width > 0 && x + width < 1250;
}

}  // namespace

// The measure follows the toolkit parser's steps without calling it: here the real window (parse,
// layout and drawing) takes what the measure lets through, in a process of its own with half the
// UI thread's stack. The pages: the harness's seeds, the channel server's own, the largest page of
// each costly shape that passes, and pages as large as a fetch brings that pass as their first
// part. Each must be laid out without a crash, within a deadline far above the second that the
// bounds stand for (a loaded machine is slow), and in bounded memory; what each took is kept in
// build/test-output/channel/page-layout.txt.
TEST(PageShape, WhatTheMeasureLetsThroughTheRealWindowTakes) {
  testsupport::OwnDisplay display;
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  std::vector<std::pair<std::string, std::string>> pages;
  for (const char* text : fuzzseeds::kPageShapes) pages.push_back({std::string("the seed ") + text, text});
  for (const char* name : {"home.html", "forum.html", "rankings.html", "newlogin.html"}) {
    std::ifstream in(std::string(KORV_CHANNEL_PAGES_DIR) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_FALSE(text.str().empty()) << name;
    pages.push_back({name, text.str()});
  }
  const struct {
    const char* what;
    std::function<std::wstring(int)> make;
  } shapes[] = {
      {"unclosed <b>", [](int n) { return L"<html><body>" + Times(L"<b>", n) + L"deep"; }},
      {"nested <a href>", [](int n) { return Times(L"<a href=\"#\">", n) + L"x"; }},
      {"a stray closing tag in each <b>", [](int n) { return Times(L"<b>x</i></b>", n); }},
      {"tables in tables", [](int n) { return Times(L"<table><tr><td>", n) + L"x" + Times(L"</td></tr></table>", n); }},
      {"lists in lists", [](int n) { return Times(L"<ul><li>", n) + L"x" + Times(L"</ul>", n); }},
      {"quotes in quotes", [](int n) { return Times(L"<blockquote>", n) + L"x"; }},
      {"unclosed <pre>", [](int n) { return Times(L"<pre>", n) + L"x"; }},
      {"closing tags that match nothing", [](int n) { return Times(L"</x>", n); }},
      {"unclosed scripts", [](int n) { return Times(L"<script>", n); }},
  };
  for (const auto& shape : shapes) {
    const int n = LargestLetThrough(shape.make, 2'000'000);
    pages.push_back({std::string(shape.what) + " x " + std::to_string(n), Narrow(shape.make(n))});
  }
  constexpr size_t kMostAFetchBrings = 8u << 20;
  std::string log, paragraphs = "<html><body>", bold = "<html><body>", cells = "<table><tr>", rows = "<table>", word = "<p>";
  for (int i = 0; log.size() < kMostAFetchBrings; ++i) log += "2026-12-25 13:53:18 hwgcsrv: line " + std::to_string(i) + " of the log\n";
  while (paragraphs.size() < kMostAFetchBrings) paragraphs += "<p>x</p>\n";
  while (bold.size() < kMostAFetchBrings) bold += "<b>x</b>";
  while (cells.size() < kMostAFetchBrings) cells += "<td>x</td>";
  while (rows.size() < kMostAFetchBrings) rows += "<tr><td>x</td></tr>\n";
  word += std::string(kMostAFetchBrings, 'x');
  pages.push_back({"8 MiB of plain text", "<HTML><BODY><PRE>\n" + log + "\n</PRE></BODY></HTML>"});
  pages.push_back({"8 MiB of short paragraphs", paragraphs});
  pages.push_back({"8 MiB of bold words in one run", bold});
  pages.push_back({"8 MiB of cells in one row", cells});
  pages.push_back({"8 MiB of table rows", rows});
  pages.push_back({"one word of 8 MiB", word});
  // The parser looks for the end of each unclosed comment up to the end of the page.
  std::string comments, commented = "<html><body>";
  while (comments.size() < (1u << 20)) comments += "<p>x</p><!--\n";
  for (int i = 1; commented.size() < kMostAFetchBrings; ++i) commented += i % 64 == 0 ? "<p>x</p><!--\n" : "<p>x</p>\n";
  pages.push_back({"1 MiB of paragraphs each with an unclosed comment", comments});
  pages.push_back({"8 MiB of paragraphs with an unclosed comment every 64", commented});

  testsupport::TempProgramDir dir;
  const std::string report = testsupport::TestOutputDir("channel") + "/page-layout.txt";
  std::ofstream kept(report);
  // What the toolkit itself takes (far more under the sanitizers): a page may take 400 MiB above
  // it (the largest that passes, some 80).
  std::ofstream(dir.path() + "/empty.html") << "<html><body></body></html>";
  const WindowRun empty = RunWindow(display.name(), dir.path() + "/empty.html", dir.path() + "/out.txt", 30'000);
  ASSERT_EQ(empty.ended, "") << empty.line;
  kept << "an empty page: " << empty.line << ", " << empty.peakKb / 1024 << " MiB\n";
  for (const auto& [what, page] : pages) {
    SCOPED_TRACE(what);
    const std::string file = dir.path() + "/page.html";
    std::ofstream(file, std::ios::binary) << page;
    const WindowRun run = RunWindow(display.name(), file, dir.path() + "/out.txt", 30'000);
    kept << what.substr(0, 80) << ": " << (run.ended.empty() ? run.line : run.ended) << ", " << run.peakKb / 1024 << " MiB\n";
    EXPECT_EQ(run.ended, "") << run.line;
    EXPECT_LT(run.peakKb - empty.peakKb, 400 * 1024) << run.peakKb / 1024 << " MiB, the toolkit alone " << empty.peakKb / 1024;
    if (run.line.rfind("first part", 0) == 0) {
      EXPECT_TRUE(ShowsClosingLine(run)) << run.closing;
    }
  }
}

// A first part ends between tags, outside quotes and comments, with what it leaves open closed: its
// closing line is then on the page, left where the page's own text begins. Each of these pages was
// cut where its line was not: inside a quoted value (the line in the tag, not shown), inside a
// comment (what the comment holds shown above the line), in the innermost of 200 tables (the line
// 1,000 pixels to the right, out of the window). The first two are in two <pre>, so that the part is
// looked for below the layout's cut.
TEST(PageShape, AFirstPartShowsItsClosingLineAndNothingOfItsComments) {
  testsupport::OwnDisplay display;
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  const std::string quoted = "<html><body><pre><pre>" + Narrow(Times(L"<a title=\"a b\">x</a>", 20000)) + "</pre></pre></body></html>";
  const std::string commented = "<html><body><pre><pre>" + Narrow(Times(L"<b>x</b><!-- hidden words -->", 20000)) + "</pre></pre></body></html>";
  const std::string cells = "<html><body>" + Narrow(Times(L"<table><tr><td>", 200) + Times(L"<b>x</b>", 20000) + Times(L"</td></tr></table>", 200)) +
                            "</body></html>";
  testsupport::TempProgramDir dir;
  for (const auto& [what, page] : {std::pair<const char*, std::string>{"a cut in a quoted value", quoted}, {"a cut in a comment", commented},
                                   {"a cut in the innermost of 200 tables", cells}}) {
    SCOPED_TRACE(what);
    const std::string file = dir.path() + "/page.html", text = dir.path() + "/text.txt";
    std::ofstream(file, std::ios::binary) << page;
    const WindowRun run = RunWindow(display.name(), file, dir.path() + "/out.txt", 30'000, text);
    ASSERT_EQ(run.ended, "") << run.line;
    ASSERT_EQ(run.line.rfind("first part", 0), 0u) << run.line;
    EXPECT_TRUE(ShowsClosingLine(run)) << run.closing;
    std::ifstream in(text);
    const std::string shown{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(shown.find("above is its first part."), std::string::npos);
    EXPECT_EQ(shown.find("hidden"), std::string::npos);
  }
}
