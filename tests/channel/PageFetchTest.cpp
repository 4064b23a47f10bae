// The HTML window's fetches against web servers that answer, hang, trickle, close or send too much:
// one deadline for the whole fetch, a bound on its size, and a cancel that ends a fetch at once.
#include <gtest/gtest.h>

#include <future>

#include "channel/PageFetch.h"
#include "support/PageServer.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

using channel::FetchedPage;
using channel::FetchPage;
using channel::PageClock;
using testsupport::PageServer;

namespace {
constexpr size_t kMax = channel::PageLoad::kMaxBytes;
const std::atomic<bool> kGoOn{false};
}  // namespace

TEST(PageFetch, OneDeadlineForTheWholeFetch) {
  struct Case {
    const char* what;
    PageServer::Answer answer;
    FetchedPage::Result result;
  } cases[] = {
      {"a page", PageServer::Answer::Page, FetchedPage::Result::Ok},
      {"a server that says nothing", PageServer::Answer::Hang, FetchedPage::Result::TimedOut},
      // A byte every 100 ms for far longer than the deadline: the bytes do not extend it.
      {"a server that trickles", PageServer::Answer::Trickle, FetchedPage::Result::TimedOut},
      {"a server that closes at once", PageServer::Answer::Close, FetchedPage::Result::Failed},
      {"a page larger than the bound", PageServer::Answer::TooLarge, FetchedPage::Result::TooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PageServer server({c.answer});
    ASSERT_TRUE(server.ok());
    const FetchedPage page = FetchPage(server.url(), PageClock::now() + std::chrono::seconds(1), kMax, kGoOn);
    EXPECT_EQ(page.result, c.result) << page.error;
    if (c.result == FetchedPage::Result::Ok) {
      EXPECT_EQ(page.body, "<html><body bgcolor=\"#406080\">a page</body></html>");
      EXPECT_EQ(page.type, "text/html");
    } else {
      EXPECT_EQ(page.body, "");
      EXPECT_NE(page.error, "");
    }
  }
  // Only http.
  EXPECT_EQ(FetchPage("ftp://127.0.0.1/x", PageClock::now() + std::chrono::seconds(1), kMax, kGoOn).result, FetchedPage::Result::NotHttp);
  EXPECT_EQ(FetchPage("file:///etc/passwd", PageClock::now() + std::chrono::seconds(1), kMax, kGoOn).result, FetchedPage::Result::NotHttp);
}

// The window reads a page by the character set its server names; nothing else of the header reaches it.
TEST(PageFetch, APageKeepsItsServersCharacterSetAndNoOtherParameter) {
  struct Case {
    const char* header;
    const char* type;
  } cases[] = {
      {"text/html", "text/html"},
      {"text/html; charset=UTF-8", "text/html; charset=UTF-8"},
      {"text/html;charset=\"utf-8\"", "text/html; charset=utf-8"},
      {"text/html; level=1; CHARSET=windows-1252 ", "text/html; charset=windows-1252"},
      {"text/html; charset=", "text/html"},
      {"text/html; charset=a b", "text/html"},
      {"text/html; charset=x>; <script>", "text/html"},
      {"text/html; charset=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "text/html"},
      {"image/png; charset=utf-8", "image/png"},
      {"text/plain ; charset=koi8-r", "text/plain; charset=koi8-r"},
  };
  for (const Case& c : cases) EXPECT_EQ(channel::PageTypeOf(c.header), c.type) << c.header;
  PageServer server({PageServer::Answer::Page});
  ASSERT_TRUE(server.ok());
  server.serve("/u.html", "text/html; charset=UTF-8", "<p>\xc3\xa9</p>");
  const FetchedPage page = FetchPage(server.url("/u.html"), PageClock::now() + std::chrono::minutes(1), kMax, kGoOn);
  ASSERT_EQ(page.result, FetchedPage::Result::Ok) << page.error;
  EXPECT_EQ(page.type, "text/html; charset=UTF-8");
}

// What the window may read as UTF-8: well-formed sequences only (a Latin-1 page under a server's
// "charset=UTF-8" is read one character a byte instead, not shown as nothing).
TEST(PageFetch, OnlyWellFormedBytesReadAsUtf8) {
  const struct {
    const char* what;
    std::string bytes;
    bool utf8;
  } cases[] = {
      {"plain ASCII", "<p>abc</p>", true},
      {"two, three and four bytes", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true},
      {"a Latin-1 e acute", "<p>caf\xe9" "</p>", false},
      {"a sequence cut at the end", "ab\xe2\x82", false},
      {"an overlong slash", "\xc0\xaf", false},
      {"an overlong three-byte form", "\xe0\x80\xaf", false},
      {"a surrogate", "\xed\xa0\x80", false},
      {"past U+10FFFF", "\xf4\x90\x80\x80", false},
      {"a lone continuation byte", "a\x80" "b", false},
      {"nothing", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(channel::ReadsAsUtf8(c.bytes), c.utf8) << c.what;
}

TEST(PageFetch, ACancelEndsAFetchThatHangs) {
  PageServer server({PageServer::Answer::Hang});
  ASSERT_TRUE(server.ok());
  std::atomic<bool> cancel{false};
  auto fetch =
      std::async(std::launch::async, [&] { return FetchPage(server.url(), PageClock::now() + std::chrono::hours(1), kMax, cancel); });
  ASSERT_TRUE(testsupport::WaitUntil([&] { return server.held() == 1; }));
  cancel = true;
  ASSERT_EQ(fetch.wait_for(std::chrono::milliseconds(testsupport::kWaitMs)), std::future_status::ready);
  EXPECT_EQ(fetch.get().result, FetchedPage::Result::Cancelled);
}

// A load on its thread: one result per address, in order; destroyed before it is done, it lets its
// thread end alone.
TEST(PageFetch, ALoadFetchesItsAddressesInOrder) {
  PageServer server({PageServer::Answer::Page, PageServer::Answer::Close, PageServer::Answer::Hang});
  ASSERT_TRUE(server.ok());
  {
    channel::PageLoad load({server.url("/a.html"), server.url("/b.png")}, PageClock::now() + std::chrono::minutes(1));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return load.done(); }));
    const std::vector<FetchedPage> pages = load.take();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].result, FetchedPage::Result::Ok);
    EXPECT_EQ(pages[1].result, FetchedPage::Result::Failed);
  }
  auto load = std::make_unique<channel::PageLoad>(std::vector<std::string>{server.url()}, PageClock::now() + std::chrono::hours(1));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return server.held() == 1; }));
  load.reset();
  // The server's connection goes once the thread has noticed.
  EXPECT_TRUE(testsupport::WaitUntil([&] { return server.held() == 0; }));
}

// A page's pictures a few at once: one that trickles past the deadline holds up none of the others,
// and every one that does not come says why, also one whose time was up before it was asked for.
TEST(PageFetch, APictureThatTricklesHoldsUpNoOther) {
  PageServer slow({PageServer::Answer::Trickle}), fast({PageServer::Answer::Page});
  ASSERT_TRUE(slow.ok() && fast.ok());
  channel::PageLoad load({slow.url("/a.png"), fast.url("/b.png"), fast.url("/c.png")}, PageClock::now() + std::chrono::seconds(2), 2);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return load.done(); }));
  const std::vector<FetchedPage> pages = load.take();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].result, FetchedPage::Result::TimedOut);
  EXPECT_NE(pages[0].error, "");
  EXPECT_EQ(pages[1].result, FetchedPage::Result::Ok) << pages[1].error;
  EXPECT_EQ(pages[2].result, FetchedPage::Result::Ok) << pages[2].error;

  const std::atomic<bool> cancelled{true};
  for (const FetchedPage& page : {FetchPage(fast.url(), PageClock::now() - std::chrono::seconds(1), kMax, kGoOn),
                                  FetchPage(fast.url(), PageClock::now() + std::chrono::seconds(1), kMax, cancelled),
                                  FetchPage("gopher://127.0.0.1/", PageClock::now() + std::chrono::seconds(1), kMax, kGoOn)}) {
    EXPECT_NE(page.result, FetchedPage::Result::Ok);
    EXPECT_NE(page.error, "");
  }
}
