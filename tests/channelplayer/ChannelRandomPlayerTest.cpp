// The random player of the channel client: from a seed, random but plausible input on what the
// client's windows show, against the local channel server, for a given time. A run fails on a crash,
// a sanitizer report, an assertion, a hang (no answer to input for 30 s) or an exit that no input
// asked for; it leaves the input log (a UI script that replays the run), the logs and a picture
// under build/test-output/random-player/channel/seed-N/.
//   KORVANE_RANDOM_SECONDS  how long the inputs go on (30); the run is bound by time
//   KORVANE_RANDOM_SEED     the seed (1)
//   KORVANE_RANDOM_REPLAY   an input log to replay instead
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ChannelPlayer.h"
#include "ChannelSession.h"
#include "support/PageServer.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "support/ProcessWait.h"
#include "support/WaitUntil.h"

namespace fs = std::filesystem;
using channelplayer::ChannelSession;
using channelplayer::Slurp;

namespace {

// No answer to an input within this time is a hang.
constexpr int kHangMs = 30000;

std::string Env(const char* name, const std::string& otherwise) {
  const char* v = std::getenv(name);
  return v && *v ? v : otherwise;
}

// The first lines of every run: steps whose control has gone are skipped, a control that is not
// there yet is waited for a little, and the client keeps reading what the player appends.
const char* const kHeader = "lenient\ntimeout 5000\nfollow\n";

struct Outcome {
  Outcome(std::string why = "", int count = 0, std::string before = "") : failure(std::move(why)), inputs(count), earlier(std::move(before)) {}
  std::string failure;  // empty: clean
  int inputs = 0;
  std::string earlier;  // the input log of the client's earlier starts
};

// Between two starts of the client in an input log.
const char* const kRestart = "#restart";

// Leaves what a person needs to see the run: the input log (of the earlier starts and this one),
// the logs and a picture.
void Keep(ChannelSession& session, const std::string& earlier, const std::string& dir, bool withPicture) {
  session.keepLogs(dir);
  std::ofstream(dir + "/input.log", std::ios::binary) << earlier << Slurp(session.scriptPath());
  if (withPicture) session.picture(dir + "/picture.png");
}

// Asks the client to end and waits for it: empty when it ended cleanly, else what went wrong.
std::string Quit(ChannelSession& session) {
  session.append("quit\n");
  const std::string ending = session.waitClient(testsupport::kEndTimeoutMs);
  if (ending == "still running") {
    session.killClient();
    return "hang: the quit was not taken within " + std::to_string(testsupport::kEndTimeoutMs / 1000) + " s";
  }
  if (ending != "exit 0") return "the client's quit ended with " + ending;
  return session.faultInOutput();
}

// Random inputs until the time is up, then the quit that ends the client. Now and then the client
// is quit and started again, which brings the login dialog back.
Outcome Play(ChannelSession& session, uint64_t seed, int seconds, const std::string& dir) {
  Outcome o;
  channelplayer::Draw draw(seed);
  const std::string header = "# channel random player, seed " + std::to_string(seed) + "\n" + kHeader;
  if (!session.startClient(header)) return {"the client did not start"};
  const std::string listingPath = session.work() + "/windows.txt";
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int sinceStart = 0;
  bool loggedIn = false;
  // The quit comes once the main window is up: quitting the login dialog is its Cancel, which ends
  // the program with a failure of its own.
  while (std::chrono::steady_clock::now() < end || !loggedIn) {
    fs::remove(listingPath);
    session.append("windows windows.txt\n");
    const bool answered = testsupport::WaitUntil(
        [&] { return fs::exists(listingPath) || !session.clientRunning() || !session.serverRunning(); }, kHangMs, 5);
    if (!session.serverRunning()) {
      o.failure = "the server ended: " + session.serverOutput();
      break;
    }
    if (!session.clientRunning()) {
      o.failure = "the client ended without being asked to (" + session.waitClient(1000) + ")";
      break;
    }
    if (!answered) {
      Keep(session, o.earlier, dir, true);
      session.killClient();
      o.failure = "hang: no answer to input for " + std::to_string(kHangMs / 1000) + " s";
      break;
    }
    channelplayer::Listing listing;
    if (!channelplayer::ParseListing(Slurp(listingPath), &listing)) continue;
    if (sinceStart > 30 && channelplayer::ShowsChat(listing) && draw.chance(1)) {
      if (!(o.failure = Quit(session)).empty()) break;
      o.earlier += Slurp(session.scriptPath()) + kRestart + "\n";
      if (!session.startClient(header)) return {"the client did not start again", o.inputs, o.earlier};
      sinceStart = 0;
      loggedIn = false;
      continue;
    }
    std::string lines = "sleep " + std::to_string(draw.below(150)) + "\n";
    loggedIn = loggedIn || channelplayer::ShowsChat(listing);
    for (const std::string& line : channelplayer::NextInput(listing, draw, loggedIn)) lines += line + "\n";
    session.append(lines);
    ++o.inputs;
    ++sinceStart;
  }
  if (o.failure.empty()) {
    session.picture(dir + "/picture.png");
    o.failure = Quit(session);
  }
  return o;
}

// Replays an input log: each start of the client with its steps, each ended by its quit.
Outcome Replay(ChannelSession& session, const std::string& log) {
  std::vector<std::string> starts(1);
  std::istringstream in(log);
  int inputs = 0;
  for (std::string line; std::getline(in, line);) {
    if (line == kRestart) {
      starts.emplace_back();
      continue;
    }
    if (line == "follow" || line == "quit") continue;
    if (line.rfind("sleep ", 0) == 0) ++inputs;
    starts.back() += line + "\n";
  }
  for (const std::string& script : starts) {
    if (!session.startClient(script + "quit\n")) return {"the client did not start", inputs};
    // Each input is bound by the script's own waits; far above their sum is a hang.
    const std::string ending = session.waitClient(testsupport::kWaitMs + inputs * 6000);
    if (ending == "still running") {
      session.killClient();
      return {"hang: the replay did not end", inputs};
    }
    if (ending != "exit 0") return {"the client ended with " + ending, inputs};
    if (std::string fault = session.faultInOutput(); !fault.empty()) return {fault, inputs};
  }
  return {"", inputs};
}

}  // namespace

TEST(ChannelRandomPlayer, RandomInputFindsNoFault) {
  const uint64_t seed = std::strtoull(Env("KORVANE_RANDOM_SEED", "1").c_str(), nullptr, 10);
  const int seconds = std::atoi(Env("KORVANE_RANDOM_SECONDS", "30").c_str());
  const std::string replay = Env("KORVANE_RANDOM_REPLAY", "");
  const std::string dir = testsupport::TestOutputDir("random-player/channel/" + (replay.empty() ? "seed-" + std::to_string(seed) : "replay"));
  for (const char* old : {"input.log", "picture.png", "client-transcript.txt", "client-output.txt", "server-output.txt", "server.log", "HWGC.log"})
    fs::remove(dir + "/" + old);

  ChannelSession session;
  std::string why;
  ASSERT_TRUE(session.ready(&why)) << why;
  std::error_code ignored;
  const auto start = std::chrono::steady_clock::now();
  Outcome o = replay.empty() ? Play(session, seed, seconds, dir) : Replay(session, Slurp(replay));
  if (o.failure.empty()) o.failure = session.faultInOutput();
  const long ran = long(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
  Keep(session, o.earlier, dir, !o.failure.empty() && !fs::exists(dir + "/picture.png"));
  std::printf("channel random player: %s, %d inputs in %ld s; the input log is %s/input.log\n",
              replay.empty() ? ("seed " + std::to_string(seed)).c_str() : ("replay of " + replay).c_str(), o.inputs, ran, dir.c_str());
  EXPECT_TRUE(o.failure.empty()) << o.failure << "\nIt replays with:\n  KORVANE_RANDOM_REPLAY=" << dir << "/input.log "
                                 << fs::read_symlink("/proc/self/exe", ignored).string()
                                 << " --gtest_filter='ChannelRandomPlayer.*'\n(or make random-player-channel REPLAY=" << dir
                                 << "/input.log, with SAN=1 for the sanitizer build; logs and picture in " << dir << ")\n"
                                 << "client:\n" << session.clientOutput().substr(0, 20000);
}

// The Korvane channel's home page from a web server that answers late, says nothing, trickles, or
// closes the first connection and says nothing on the second; each time the player switches channels
// (and reloads) while the page is being fetched. The window goes on with its input all along: the
// switch is carried out at once, the page that it no longer shows never comes into it, each
// navigation makes one request (nothing fetches the page a second time behind the window's back,
// with the event loop running inside the load), and the client ends when told. Found first by seed 16
// under the sanitizers: Refresh (command 9) on the HTML window of a lobby that a switch had destroyed
// while its page was still loading.
TEST(ChannelRandomPlayerFaults, APageServerThatHangsHoldsNeitherTheWindowNorTheSwitch) {
  using Answer = testsupport::PageServer::Answer;
  const std::string toKorvane = "command 30233\n", toHome = "command 30232\nwait-new-line home.ini\n", reload = "command 9\n";
  struct Row {
    const char* what;
    std::vector<Answer> answers;
    std::string steps;
    int requests;
    // The late page is let go once the client has opened this many channels (Home, Korvane, Home).
    int releaseAtOpens = 0;
  } rows[] = {
      {"a page that comes late", {Answer::Late}, toKorvane + "wait-file request-1\n" + toHome + "wait-file answered-1\n" + reload, 1, 3},
      {"a server that says nothing", {Answer::Hang},
       toKorvane + "wait-file request-1\n" + toHome + toKorvane + "wait-file request-2\n" + reload + "wait-file request-3\n" + toHome, 3},
      {"a server that trickles", {Answer::Trickle},
       toKorvane + "wait-file request-1\n" + toHome + toKorvane + "wait-file request-2\n" + reload + "wait-file request-3\n" + toHome, 3},
      {"a server that closes the first connection and hangs the second", {Answer::Close, Answer::Hang},
       toKorvane + "wait-file answered-1\nwait-line web page failed: \n" + reload + "wait-file request-2\n" + toHome, 2},
      // No switch: the page's deadline ends the fetch, though bytes keep coming.
      {"a server that trickles, and no switch", {Answer::Trickle}, toKorvane + "wait-file request-1\nwait-line web page failed: \n", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    testsupport::PageServer pages(row.answers);
    ASSERT_TRUE(pages.ok());
    ChannelSession session(pages.url());
    std::string why;
    ASSERT_TRUE(session.ready(&why)) << why;
    pages.markIn(session.work());
    ASSERT_TRUE(session.startClient("timeout 60000\nset 1012 alice\nset 1004 alice-demo\nend ok\nwait-line channel open:\n" + row.steps +
                                    "quit\n"));
    if (row.releaseAtOpens) {
      const auto opens = [&] {
        const std::string t = session.transcript();
        int n = 0;
        for (size_t at = t.find("note: channel open: "); at != std::string::npos; at = t.find("note: channel open: ", at + 1)) ++n;
        return n;
      };
      EXPECT_TRUE(testsupport::WaitUntil([&] { return opens() >= row.releaseAtOpens; }, testsupport::kUiRunMs))
          << session.transcript();
      pages.release();
    }
    EXPECT_EQ(session.waitClient(testsupport::kUiRunMs), "exit 0") << session.clientOutput() << session.transcript();
    EXPECT_EQ(session.faultInOutput(), "") << session.clientOutput();
    const std::string t = session.transcript();
    EXPECT_EQ(t.find("note: web page: " + pages.url()), std::string::npos) << t;
    EXPECT_EQ(pages.requests(), row.requests) << t;
  }
}

namespace {

// A PNG of one-bit grey that states side x side pixels, all black, in far fewer bytes: its rows
// (all zeros) are one run of the compressor's longest back-references.
std::string HugePng(uint32_t side) {
  std::string out;
  uint32_t crcTable[256];
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    crcTable[n] = c;
  }
  const auto be32 = [](std::string& s, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(char(v >> shift));
  };
  const auto chunk = [&](const char* type, const std::string& data) {
    be32(out, uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : body) c = crcTable[(c ^ b) & 0xFF] ^ (c >> 8);
    be32(out, c ^ 0xFFFFFFFFu);
  };
  // The compressed rows: one block of fixed codes, a literal zero, then lengths of 258 at distance 1.
  const uint64_t raw = uint64_t(side) * (1 + (side + 7) / 8);
  std::string z = "\x78\x01";
  uint64_t bits = 0;
  int count = 0;
  const auto put = [&](uint32_t value, int n) {  // LSB first
    bits |= uint64_t(value) << count;
    count += n;
    while (count >= 8) {
      z.push_back(char(bits & 0xFF));
      bits >>= 8;
      count -= 8;
    }
  };
  const auto code = [&](uint32_t value, int n) {  // Huffman codes go most significant bit first
    uint32_t reversed = 0;
    for (int i = 0; i < n; ++i) reversed |= ((value >> i) & 1) << (n - 1 - i);
    put(reversed, n);
  };
  put(1, 1);
  put(1, 2);
  code(0x30, 8);  // literal 0
  uint64_t left = raw - 1;
  for (; left >= 258; left -= 258) {
    code(0xC5, 8);  // length 258
    code(0, 5);     // distance 1
  }
  for (; left > 0; --left) code(0x30, 8);
  code(0, 7);  // end of block
  if (count > 0) put(0, 8 - count);
  z += std::string{char(uint32_t(raw % 65521) >> 8), char(raw % 65521), 0, 1};
  out = "\x89PNG\r\n\x1a\n";
  std::string header;
  be32(header, side);
  be32(header, side);
  header += std::string{1, 0, 0, 0, 0};  // one bit of grey, no interlace
  chunk("IHDR", header);
  chunk("IDAT", z);
  chunk("IEND", "");
  return out;
}

}  // namespace

// The Korvane channel's home page from a server that sends what the HTML window's parser and
// decoders cannot take: tags nested ten times deeper than the parser survives on the window's
// thread (unclosed <b>, as the toolkit parses each inside the one before; about 18,000 pass on the
// 8 MB of the main thread), lists in lists that its layout would take minutes over, and pictures
// that state 16,000 x 16,000 pixels in 0.2 MB each; and pages of comments without their end, which
// the parser looks for up to the end of the page. Each time the player switches channels while
// the page is being fetched, comes back, and reloads the page once it is there. The client lives, each step is taken while the page is there (the window
// answers), the page and the pictures are refused with a note, and the client's memory stays far
// below what the pictures state. How long the window took to answer after the page came is printed.
TEST(ChannelRandomPlayerFaults, AHostilePageLeavesTheWindowAnswering) {
  using Answer = testsupport::PageServer::Answer;
  const std::string toKorvane = "command 30233\n", toHome = "command 30232\nwait-new-line home.ini\n", reload = "command 9\n";
  std::string nested = "<html><body>";
  for (int i = 0; i < 250000; ++i) nested += "<b>";
  nested += "deep</body></html>";
  // Its layout goes through a list inside a list twice over: 26 levels hold it for half a minute.
  std::string lists = "<html><body>";
  for (int i = 0; i < 30; ++i) lists += "<ul><li>";
  lists += "x";
  for (int i = 0; i < 30; ++i) lists += "</ul>";
  lists += "</body></html>";
  std::string pictures = "<html><body bgcolor=\"#406080\">";
  for (int i = 1; i <= 4; ++i) pictures += "<img src=\"/huge" + std::to_string(i) + ".png\">";
  pictures += "</body></html>";
  const std::string huge = HugePng(16000);
  // A server's log, and a page of short paragraphs, each as large as a fetch may bring: the window's
  // layout would take a minute over the first (it makes plain text one <pre>) and many seconds over
  // the second; each is shown up to where it would take long, with a line that says so.
  constexpr size_t kMostAFetchBrings = 8u << 20;
  std::string log, paragraphs = "<html><body>";
  for (int i = 0; log.size() + 80 < kMostAFetchBrings; ++i) log += "2026-12-25 13:53:18 hwgcsrv: line " + std::to_string(i) + " of the log\n";
  while (paragraphs.size() + 32 < kMostAFetchBrings) paragraphs += "<p>x</p>\n";
  paragraphs += "</body></html>";
  // The window's parser looks for the end of each unclosed comment up to the end of the page: the
  // first held it for minutes, the second for two (and its Refresh never came back).
  std::string comments, commented = "<html><body>";
  while (comments.size() < (1u << 20)) comments += "<p>x</p><!--\n";
  for (int i = 1; commented.size() + 32 < kMostAFetchBrings; ++i) commented += i % 64 == 0 ? "<p>x</p><!--\n" : "<p>x</p>\n";
  struct Row {
    const char* what;
    std::string page;
    std::string type;
    std::string refused;  // the note of each refusal
    std::string picture;  // the picture kept under build/test-output/channel
    int reloaded;         // the request of the page's reload (each picture is one too)
    uint32_t colour;      // the page's background in the picture: the note's white, or the page's own
  } rows[] = {
      {"a page nested 250,000 deep", nested, "text/html", "web page refused: ", "hostile-nested.png", 3, 0xFFFFFF},
      {"a page of 30 lists in lists", lists, "text/html", "web page refused: ", "hostile-lists.png", 3, 0xFFFFFF},
      {"a page of four pictures that state 16,000 x 16,000 pixels", pictures, "text/html", "web picture refused: ", "hostile-pictures.png", 7,
       0x406080},
      {"8 MiB of plain text", log, "text/plain", "web page shortened: ", "hostile-plain.png", 3, 0xFFFFFF},
      {"8 MiB of short paragraphs", paragraphs, "text/html", "web page shortened: ", "hostile-paragraphs.png", 3, 0xFFFFFF},
      {"1 MiB of paragraphs each with an unclosed comment", comments, "text/html", "web page shortened: ", "hostile-comments.png", 3, 0xFFFFFF},
      {"8 MiB of paragraphs with an unclosed comment every 64", commented, "text/html", "web page shortened: ", "hostile-commented.png", 3,
       0xFFFFFF},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The first request waits until the client has gone on to another channel; the others come at once.
    testsupport::PageServer pages({Answer::Late, Answer::Page}, row.page);
    pages.serve("/page.html", row.type, row.page);
    for (int i = 1; i <= 4; ++i) pages.serve("/huge" + std::to_string(i) + ".png", "image/png", huge);
    ASSERT_TRUE(pages.ok());
    ChannelSession session(pages.url());
    std::string why;
    ASSERT_TRUE(session.ready(&why)) << why;
    pages.markIn(session.work());
    const std::string shot = testsupport::TestOutputDir("channel") + "/" + row.picture;
    std::filesystem::remove(shot);
    // Each Korvane lobby checks for an update 5 s after it shows and downloads it: while its windows
    // stand in the middle of the page, the main window takes no command and its picture is not the
    // page's, so the steps go on once the check is over. The picture is taken once the window shows
    // the page's background: on a loaded machine the note comes before the window has drawn.
    const std::string checked = "wait-new-line update check: \n";
    char colour[8];
    std::snprintf(colour, sizeof colour, "%06x", unsigned(row.colour));
    ASSERT_TRUE(session.startClient("follow\ntimeout 60000\nset 1012 alice\nset 1004 alice-demo\nend ok\nwait-line channel open:\n" +
                                    toKorvane + "wait-file request-1\n" + checked + toHome + toKorvane + checked + "wait-line " + row.refused + "\n" + reload +
                                    "wait-file request-" + std::to_string(row.reloaded) + "\nwait-new-line " + row.refused + "\nshot-when 1032 -30 -30 " + colour + " " +
                                    shot + "\n"));
    const auto refusals = [&] {
      const std::string t = session.transcript();
      int n = 0;
      for (size_t at = t.find("note: " + row.refused); at != std::string::npos; at = t.find("note: " + row.refused, at + 1)) ++n;
      return n;
    };
    // How long the window took to answer again once the page had come, as the channel opened and at
    // its Refresh: from the server's answer to the view's note that the page is in the window.
    const auto shown = [&] {
      const std::string t = session.transcript(), note = "note: web page: " + pages.url();
      int n = 0;
      for (size_t at = t.find(note); at != std::string::npos; at = t.find(note, at + 1)) ++n;
      return n;
    };
    long answeredMs[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
      const std::string answered = session.work() + "/answered-" + std::to_string(i == 0 ? 2 : row.reloaded);
      if (!testsupport::WaitUntil([&] { return std::filesystem::exists(answered) || !session.clientRunning(); }, testsupport::kUiRunMs, 5))
        break;
      const auto came = std::chrono::steady_clock::now();
      if (!testsupport::WaitUntil([&] { return shown() > i || !session.clientRunning(); }, testsupport::kWaitMs, 5)) break;
      answeredMs[i] = long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - came).count());
    }
    EXPECT_GE(answeredMs[1], 0) << "the window did not answer within " << testsupport::kWaitMs / 1000 << " s after the page came\n"
                                << session.transcript();
    std::printf("%s: the window answered %ld ms after the page came, %ld ms after it came again at Refresh\n", row.what, answeredMs[0],
                answeredMs[1]);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return std::filesystem::exists(shot) || !session.clientRunning(); }, testsupport::kUiRunMs))
        << session.transcript();
    pages.release();
    const long peakKb = session.clientPeakKb();
    std::printf("%s: the client's peak memory %ld MiB\n", row.what, peakKb / 1024);
    session.append("quit\n");
    EXPECT_EQ(session.waitClient(testsupport::kUiRunMs), "exit 0") << session.clientOutput() << session.transcript();
    EXPECT_EQ(session.faultInOutput(), "") << session.clientOutput();
    EXPECT_GE(refusals(), 2) << session.transcript();
    // Four pictures as stated would take 3 GB decoded. Under the address sanitizer, its quarantine
    // of freed blocks and their red zones hold 1.5 GB at the 8 MiB page of paragraphs (0.5 GB
    // without).
#if defined(__SANITIZE_ADDRESS__)
    constexpr long kMostKb = 2048 * 1024;
#else
    constexpr long kMostKb = 1024 * 1024;
#endif
    EXPECT_GT(peakKb, 0);
    EXPECT_LT(peakKb, kMostKb) << peakKb / 1024 << " MiB";
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(testsupport::ReadPng(shot, &w, &h, &pixels)) << shot;
    ASSERT_GT(w, 600u);
    ASSERT_GT(h, 500u);
    EXPECT_EQ(pixels[size_t(500) * w + 600] & 0xFFFFFF, row.colour) << shot;
  }
}
