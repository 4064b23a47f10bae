#pragma once
// A channel server of the test's own, started in the test's process on 127.0.0.1 with free ports,
// from the demo seed (data-src/channel) with the demo passwords made into hashes and the fixture's
// listed games; and clients of the demo users.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "ChannelServer.h"
#include "platform/hwgc/ChatClient.h"
#include "platform/hwgc/MetaClient.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

namespace hwgctest {

using testsupport::WaitUntil;

// The password of a demo user, from data-src/channel/demo-logins.txt.
std::string DemoPassword(const std::string& user);
// Makes the demo seed, with the games of the fixture channel/listed-games.ini listed in advance,
// into dir/server-seed.ini; its path.
std::string MakeDemoSeed(const std::string& dir);

// The flag word of the member of that name in the client's list; -1 when not listed.
int MemberFlags(ChatClient& client, const std::string& name);
// True once the client's chat text holds the text.
bool SeesText(ChatClient& client, const std::string& text);

class Channel : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A client logged in as the demo user; in the room when room > 0.
  std::unique_ptr<ChatClient> chatAs(const std::string& user, int room = 2);
  // A meta client logged in with the chat client's user key.
  std::unique_ptr<MetaClient> metaFor(ChatClient& chat);
  std::string log() const;
  // The log once every chat and meta connection that logged in as the user has ended: all that the
  // user's program asked for before it ended is in it.
  std::string logAfter(const std::string& user) const;

  std::unique_ptr<testsupport::TempProgramDir> dir;
  std::unique_ptr<ChannelServer> server;
  std::string logPath;
  // Whether the server offers the demo seed's updates (set before SetUp). A client's lobby checks for
  // one a few seconds after it shows and answers with boxes and a download dialog, which would come
  // in the middle of a script that tests something else.
  bool seedUpdates = true;
};

}  // namespace hwgctest
