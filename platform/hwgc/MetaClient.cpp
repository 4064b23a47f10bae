/*
 * Keeps the state of one login to the meta server and wraps its requests as calls that wait for an
 * answer. Each call fills a MetaMessage, passes it to ask() and, where the answer carries data,
 * moves or copies that into the caller's variable. onReceive() stores news and the login's outcome
 * in the session's fields under the client's lock, and files every message but news in pending_
 * for the call with that job number.
 */
#include "platform/hwgc/MetaClient.h"

#include <mutex>

#include "platform/tessera/Socket.h"

using hwgc::MetaMessage;

MetaClient::MetaClient() = default;

MetaClient::~MetaClient() { finish(); }

bool MetaClient::open(const char* host, int port) {
  // Ends any earlier connection and wipes its session before the new socket is made.
  close();
  return Tessera::Client::open(Tessera::Socket::create(Tessera::ClassKey(Tessera::Socket::kTcpKey)), host, port);
}

void MetaClient::close() {
  Tessera::Client::close();
  std::lock_guard<Tessera::Client> hold(*this);
  forgetSession();
}

// The caller holds the lock, as close(), onDisconnect() and onReceive() do.
void MetaClient::forgetSession() {
  loggedIn_ = false;
  news_.clear();
  name_.clear();
  userId_ = 0;
  rights_ = 0;
}

void MetaClient::onDisconnect() {
  std::lock_guard<Tessera::Client> hold(*this);
  forgetSession();
}

bool MetaClient::isConnected() const { return isOpen(); }

bool MetaClient::isLoggedIn() const {
  std::lock_guard<Tessera::Client> hold(const_cast<MetaClient&>(*this));
  return loggedIn_ && isOpen();
}

Tessera::String MetaClient::news() const {
  std::lock_guard<Tessera::Client> hold(const_cast<MetaClient&>(*this));
  return news_;
}

int MetaClient::userId() const {
  std::lock_guard<Tessera::Client> hold(const_cast<MetaClient&>(*this));
  return userId_;
}

Tessera::String MetaClient::userName() const {
  std::lock_guard<Tessera::Client> hold(const_cast<MetaClient&>(*this));
  return name_;
}

uint32_t MetaClient::rights() const {
  std::lock_guard<Tessera::Client> hold(const_cast<MetaClient&>(*this));
  return rights_;
}

bool MetaClient::ask(MetaMessage request, MetaMessage* answer) {
  return hwgc::Ask(*this, pending_, std::move(request), answer);
}

bool MetaClient::login(const char* userKey) {
  MetaMessage m;
  m.id = hwgc::kMetaLogin;
  m.text = userKey;
  return ask(std::move(m));
}

bool MetaClient::getGames(std::vector<MetaServer::Game>& list) {
  // Emptied before asking, so a failed request leaves an empty list, not the games of an earlier
  // call.
  list.clear();
  MetaMessage m, answer;
  m.id = hwgc::kMetaGetGames;
  if (!ask(std::move(m), &answer)) return false;
  list = std::move(answer.games);
  return true;
}

bool MetaClient::registerGame(const MetaServer::Game& game) {
  MetaMessage m;
  m.id = hwgc::kMetaRegisterGame;
  m.game = game;
  return ask(std::move(m));
}

bool MetaClient::removeGame() {
  MetaMessage m;
  m.id = hwgc::kMetaRemoveGame;
  return ask(std::move(m));
}

bool MetaClient::getUpdate(int version, MetaServer::Update& update) {
  MetaMessage m, answer;
  m.id = hwgc::kMetaGetUpdate;
  m.number = version;
  // On failure update keeps what the caller had in it, unlike the list of getGames().
  if (!ask(std::move(m), &answer)) return false;
  update = std::move(answer.update);
  return true;
}

bool MetaClient::sendMOTD(const char* text) {
  MetaMessage m;
  m.id = hwgc::kMetaSendMotd;
  m.text = text;
  return ask(std::move(m));
}

bool MetaClient::getAddress(Tessera::String& text) {
  MetaMessage m, answer;
  m.id = hwgc::kMetaGetAddress;
  if (!ask(std::move(m), &answer)) return false;
  text = answer.text;
  return true;
}

void MetaClient::onReceive(uint8_t messageId, Tessera::InStream& in) {
  MetaMessage m;
  hwgc::ReadMetaReply(messageId, in, &m);
  if (messageId == hwgc::kMetaNews) {
    std::lock_guard<Tessera::Client> hold(*this);
    // News that comes before a login is dropped; the login's answer brings its own text. News
    // answers no request, so nothing is filed for it.
    if (loggedIn_) news_ = m.text;
    return;
  }
  if (messageId == hwgc::kMetaLoginAnswer) {
    std::lock_guard<Tessera::Client> hold(*this);
    // Wiped whatever the outcome: a refused login also ends the session held before, and userId()
    // and rights() then give 0.
    forgetSession();
    loggedIn_ = m.ok;
    if (m.ok) {
      userId_ = m.number;
      name_ = m.name;
      rights_ = m.rights;
      news_ = m.text;
    }
  }
  const uint32_t job = m.job;
  const bool ok = m.ok;
  // The lock taken above is released by now, and filing comes before the signal so that the answer
  // is there when the waiting call looks for it.
  pending_.file(job, std::move(m));
  signalJob(job, ok);
}
