#include <gtest/gtest.h>

#include <string>

#include "CoreTestSupport.h"
#include "core/CGameApp.h"
#include "platform/app/App.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "support/TestSupport.h"

namespace {

std::string& Captured() {
  static std::string s;
  return s;
}

class RunLoopTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    setenv("KORVANE_NO_DIALOGS", "1", 1);
    setenv("KORVANE_NO_SHELL", "1", 1);
    Captured().clear();
    theLogManager().Init();
    theLogManager().SetToDebugger(CLogManager::ChGeneral, true);
    theLogManager().SetDebuggerSink([](const char* t) { Captured() += t; });
    ASSERT_TRUE(papp::Init());
    ASSERT_TRUE(theApp().Window().Create("test"));
    papp::Message m;
    while (papp::GetMessage(&m)) {
    }
  }
  void TearDown() override {
    theLogManager().SetDebuggerSink(nullptr);
    theLogManager().CloseAll();
    papp::Shutdown();
    CoreTest::TearDown();
  }
  int Count(const std::string& needle) const {
    int n = 0;
    for (size_t at = Captured().find(needle); at != std::string::npos; at = Captured().find(needle, at + 1)) ++n;
    return n;
  }
  testsupport::TempProgramDir dir;
};

// The quit flag: the exit page opens once, the close message shuts the window, the quit message
// ends the loop through ExitInstance.
TEST_F(RunLoopTest, QuitOpensExitPageOnceAndEnds) {
  theGameView().quit = true;
  EXPECT_EQ(theApp().Run(), 0);
  EXPECT_EQ(Count("opening downsell.htm"), 1);
  EXPECT_TRUE(theExitPageShown);
  EXPECT_EQ(Count("Ending application\n"), 1);
  EXPECT_EQ(renderer.calls.back(), "Shutdown");
}

TEST_F(RunLoopTest, NoExitPageAfterChannelClientStarted) {
  theGameView().quit = true;
  theExitPageShown = true;
  EXPECT_EQ(theApp().Run(), 0);
  EXPECT_EQ(Count("downsell.htm"), 0);
}

// Loading code pumps messages and runs a frame; a close or quit met on the way is left for the
// run loop.
TEST_F(RunLoopTest, PumpMessagesAndRunFrame) {
  papp::Message close;
  close.type = papp::MsgType::Close;
  papp::PostMessage(close);
  EXPECT_TRUE(theApp().PumpMessagesAndRunFrame());
  EXPECT_FALSE(theFramePumpActive);
  EXPECT_EQ(Trace({"GameServer::PumpNetwork"}).size(), 1u);
  EXPECT_EQ(theApp().Run(), 0);
  EXPECT_EQ(Count("Ending application\n"), 1);
}

}  // namespace
