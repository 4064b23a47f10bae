/*
 * Answers the requests of meta connections from the channel state in context_, and lists at most
 * one game per user. onReceive() reads a request, lets handle() fill the answer and an Outbox
 * under the state's lock, and sends both once the lock is free. Login and the address query work
 * for any session; everything else needs s.user, which the login sets. Sessions and listed games
 * point to entries of state.users, so these have to stay in place while either exists.
 */
#include "MetaService.h"

#include <algorithm>

#include "Passwords.h"
#include "ServerSeed.h"

using hwgc::MetaMessage;
using MetaSession = ChannelState::MetaSession;

namespace {

// Host names and dotted addresses: letters, digits, ".", "-", ":" (and "_", which some hosts use).
bool IsAddress(const std::string& a) {
  if (a.empty() || a.size() > hwgc::kMaxAddress) return false;
  // Plain ranges instead of isalnum() keep the result independent of the locale.
  for (unsigned char c : a)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
          c == ':' || c == '_'))
      return false;
  return true;
}

bool MayListGames(const MetaSession& s) { return s.user && (s.user->seed.rights & hwgc::kRightsGameList) != 0; }

}  // namespace

void MetaService::onConnect(uint32_t conn) {
  openSession(context_.state.metas, conn);
}

void MetaService::onDisconnect(uint32_t conn) {
  {
    std::lock_guard<std::mutex> hold(context_.state.mutex);
    ChannelState& state = context_.state;
    MetaSession* s = state.meta(conn);
    // The user is read before the erase, and the other sessions are searched after it, so that
    // this connection does not count as one that stays. A session without a login removes no game.
    const ChannelState::User* user = s ? s->user : nullptr;
    state.metas.erase(conn);
    const bool stays = std::any_of(state.metas.begin(), state.metas.end(), [&](const auto& e) { return user && e.second.user == user; });
    if (user && !stays) std::erase_if(state.games, [&](const ChannelState::ListedGame& g) { return g.owner == user; });
  }
  context_.log.line("meta %u disconnected", conn);
}

void MetaService::onReceive(uint32_t conn, uint8_t messageId, Tessera::InStream& in) {
  MetaMessage m;
  readRequest(hwgc::ReadMetaRequest, conn, messageId, in, &m);
  Outbox box;
  MetaMessage answer;
  answer.id = static_cast<uint8_t>(m.id + hwgc::kMetaAnswerOffset);
  answer.job = m.job;
  std::string about;
  {
    std::lock_guard<std::mutex> hold(context_.state.mutex);
    MetaSession* s = context_.state.meta(conn);
    if (!s) return;
    answer.ok = handle(*s, m, answer, box);
    if (m.id == hwgc::kMetaRegisterGame) about = " '" + RequestLog::clean(m.game.name.str()) + "'";
    if (m.id == hwgc::kMetaGetUpdate) about = " " + std::to_string(m.number);
    if (m.id == hwgc::kMetaLogin && s->user) about = " " + RequestLog::clean(s->user->seed.login);
  }
  sendAnswer(conn, m.id, about, answer, box);
}

bool MetaService::handle(MetaSession& s, const MetaMessage& m, MetaMessage& answer, Outbox& box) {
  ChannelState& state = context_.state;
  switch (m.id) {
    case hwgc::kMetaLogin: {
      // Cleared first, so a failed login also ends an earlier one. SameKey() never matches an
      // empty key.
      s.user = nullptr;
      for (ChannelState::User& u : state.users)
        if (passwords::SameKey(u.key, m.text.str())) s.user = &u;
      if (!s.user) return false;
      answer.number = s.user->seed.id;
      answer.name = s.user->seed.name;
      answer.rights = s.user->seed.rights;
      answer.text = state.news;
      return true;
    }
    case hwgc::kMetaGetAddress:
      answer.text = s.peer;
      return true;
    default:
      break;
  }
  if (!s.user) return false;
  switch (m.id) {
    case hwgc::kMetaGetGames:
      if (!MayListGames(s)) return false;
      for (const ChannelState::ListedGame& g : state.games) answer.games.push_back(g.game);
      return true;
    case hwgc::kMetaRegisterGame:
      return MayListGames(s) && registerGame(s, m.game);
    case hwgc::kMetaRemoveGame:
      // Fails when the user has no game listed.
      return std::erase_if(state.games, [&](const ChannelState::ListedGame& g) { return g.owner == s.user; }) > 0;
    case hwgc::kMetaGetUpdate: {
      auto it = state.updates.find(m.number);
      if (it == state.updates.end()) return false;
      answer.update = it->second;
      return true;
    }
    case hwgc::kMetaSendMotd: {
      if (!(s.user->seed.rights & hwgc::kRightNews)) return false;
      state.news = m.text.str();
      MetaMessage news;
      news.id = hwgc::kMetaNews;
      news.text = m.text;
      // Encoded once, and the same bytes go to every logged-in session, the sender's included;
      // later logins get the text from state.news.
      const Outbox::Bytes bytes = Outbox::encode(news);
      for (const auto& [conn, other] : state.metas)
        if (other.user) box.put(conn, news.id, bytes);
      return true;
    }
    default:
      return false;
  }
}

bool MetaService::registerGame(MetaSession& s, const MetaServer::Game& game) {
  MetaServer::Game g = game;
  // Filled in before the checks, so the caller's own address has to pass IsAddress() as well.
  if (g.address.empty()) g.address = s.peer;
  if (!IsTitle(g.name.str()) || !IsAddress(g.address.str()) || g.port < 1 || g.port > 65535 || g.maxPlayers < 1 ||
      g.maxPlayers > 256 || g.players < 0 || g.players > g.maxPlayers)
    return false;
  // Every negative lag becomes -1.
  if (g.lag < 0) g.lag = -1;
  ChannelState& state = context_.state;
  // A user's earlier entry is replaced in place, ahead of the limit test, so a full list still
  // takes updates from the users on it.
  for (ChannelState::ListedGame& listed : state.games)
    if (listed.owner == s.user) {
      listed.game = std::move(g);
      return true;
    }
  if (state.games.size() >= hwgc::kMaxGames) return false;
  state.games.push_back({std::move(g), s.user});
  return true;
}
