/*
 * Drives a log file class through its open, enable and write calls, then compares the exact bytes
 * left on disk. Message boxes are diverted into one shared string, which the fixture empties
 * before each test, so a test can check both outputs.
 */
#include <gtest/gtest.h>

#include <string>

#include "render/SimpleLogFile.h"
#include "support/TestSupport.h"

namespace {
std::string g_boxes;
void CaptureBox(const char* title, const char* text) {
  g_boxes += std::string(title) + ":" + text + ";";
}

struct SimpleLogFixture : ::testing::Test {
  testsupport::TempProgramDir dir;
  void SetUp() override {
    g_boxes.clear();
    SimpleLogFile::set_message_box_handler(CaptureBox);
  }
  // The handler is set on the class, not on one log, so it would outlast the test.
  void TearDown() override { SimpleLogFile::set_message_box_handler(nullptr); }
};

TEST_F(SimpleLogFixture, WritesOnlyWhenOpenedAndEnabled) {
  SimpleLogFile log;
  log.write("before open");
  EXPECT_EQ(log.is_open(), 0);
  log.open("server.log", 0, 0);
  EXPECT_EQ(log.is_open(), 1);
  log.write("disabled");
  log.enable();
  log.write("one");
  log.printf("%s %d", "two", 2);
  log.disable();
  log.write("off again");
  EXPECT_EQ(dir.ReadFile("server.log"), "one\ntwo 2\n");
  // Reopening appends unless asked to truncate.
  SimpleLogFile again;
  // The upper-case name must reach the same file, and the last argument 1 enables writing without
  // enable().
  again.open("SERVER.LOG", 0, 1);
  again.write("three");
  EXPECT_EQ(dir.ReadFile("server.log"), "one\ntwo 2\nthree\n");
  again.open("server.log", 1, 1);
  EXPECT_EQ(dir.ReadFile("server.log"), "");
  again.write("four");
  again.truncate();
  EXPECT_EQ(dir.ReadFile("server.log"), "");
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(SimpleLogFixture, BangLinesGoToAMessageBox) {
  SimpleLogFile log;
  log.open("a.log", 0, 1);
  // The leading "!" selects the box and is stripped from both outputs.
  log.write("!alert");
  EXPECT_EQ(g_boxes, "Write Log:alert;");
  log.set_message_boxes(0);
  log.write("!quiet");
  EXPECT_EQ(g_boxes, "Write Log:alert;");
  EXPECT_EQ(dir.ReadFile("a.log"), "alert\nquiet\n");
}

TEST_F(SimpleLogFixture, LongPathsAndLongTexts) {
  SimpleLogFile log;
  log.open(std::string(260, 'a').c_str(), 0, 1);
  EXPECT_EQ(log.is_open(), 0);
  // A failed open leaves the log disabled even though enabling was requested.
  EXPECT_EQ(log.is_enabled(), 0);
  log.open("missing-dir\\x.log", 0, 1);  // cannot be opened: stays closed
  EXPECT_EQ(log.is_open(), 0);
  log.open("b.log", 0, 1);
  // The formatted text is cut at the buffer, never overrunning it.
  log.printf("%s", std::string(5000, 'x').c_str());
  // One buffer place goes to the terminator; the newline is added beyond the cut.
  EXPECT_EQ(dir.ReadFile("b.log"), std::string(SimpleLogFile::kFormatBufferSize - 1, 'x') + "\n");
}
}  // namespace
