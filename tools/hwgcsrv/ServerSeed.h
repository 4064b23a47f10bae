#pragma once
// What the local channel server starts from (hwgcsrv --seed FILE): users, rooms, the news text,
// games listed in advance and update records. A profile file:
//
//   [Channel]            news=...         the news text; "\n" in it is a line break, "\\" a backslash
//   [User <user id>]     id=, name=, flags=, rights=, password=
//                        id: the numeric id (> 0); name: the name shown (default: the user id);
//                        flags: member flags (registered, staff, operator); rights: the meta rights;
//                        password: a libsodium password hash (--make-seed writes it)
//   [Room <id>]          name=
//   [Game <n>]           name=, description= ("\n" as above), address=, port=, lag=, maxPlayers=, players=
//   [Update <version>]   server=, path=, file=    the update for that installed version
//
// Numbers may be decimal or 0x-hexadecimal. A seed that breaks a rule (a name with other
// characters, a number that does not parse, an id twice) is refused whole, with the reason.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/hwgc/MetaServer.h"

struct SeedUser {
  std::string login;  // the user id of the chat login
  int id = 0;
  std::string name;
  std::string passwordHash;  // empty: this user cannot log in
  uint32_t flags = 0;
  uint32_t rights = 0;
};

struct SeedRoom {
  int id = 0;
  std::string name;
};

struct ServerSeed {
  std::vector<SeedUser> users;
  std::vector<SeedRoom> rooms;  // by id
  std::string news;
  std::vector<MetaServer::Game> games;
  std::map<int, MetaServer::Update> updates;  // by installed version

  // False, and *error saying why, when the file is missing or breaks a rule.
  bool load(const std::string& path, std::string* error);
};

// User names (and user ids) hold letters, digits, blanks, "_", "-" and ".", 1 to kMaxName bytes,
// and not only blanks; so a name never holds the "'" that quotes names in chat commands.
bool IsUserName(const std::string& name);
// Room and game names: 1 to kMaxName bytes of printable text, not only blanks.
bool IsTitle(const std::string& name);
