/*
 * Turns a room's settings and player list into the text of netgame.ini and writes it to the game
 * folder. FormatNetGameIni checks its input before it builds a line, and WriteNetGameIni opens the
 * file only once the text is complete, so bad input never touches an existing file. Failures are
 * logged there and passed back through why.
 */
#include "lobbyplugin/LobbyNetGameIni.h"

#include <cstdarg>
#include <cstdio>

#include "lobbyplugin/LobbyLog.h"
#include "lobbyplugin/LobbyRoomText.h"
#include "platform/tessera/FileDisk.h"

namespace lobby {

namespace {

void Line(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(std::string* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring pass uses up args, so the second pass needs its own copy.
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  const size_t at = out->size();
  // Makes room for the terminator that vsnprintf writes, removed again below: "GameID=0\r\n" grows
  // the text by 11 and leaves 10.
  out->resize(at + static_cast<size_t>(n) + 1);
  std::vsnprintf(out->data() + at, static_cast<size_t>(n) + 1, format, again);
  va_end(again);
  out->pop_back();
}

bool Fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

}  // namespace

bool FormatNetGameIni(const NetGameIniInput& in, std::string* text, std::string* why) {
  const LobbyRoomSettings& s = in.settings;
  std::string reason;
  if (!CheckSettings(s, &reason)) return Fail(why, reason);
  if (in.players.size() > kMaxPlayers) return Fail(why, "more than 32 players");
  for (const LobbyPlayer& p : in.players)
    if (!CheckPlayer(p, &reason)) return Fail(why, reason);
  // A line break in the name would otherwise start a new line in the file.
  if (!IsCleanText(in.localUserName)) return Fail(why, "user name holds a control character");
  if (s.combatMode < 0 || s.combatMode > 1) return Fail(why, "combat mode " + std::to_string(s.combatMode));
  if (s.techLevel < 0 || s.techLevel > 2) return Fail(why, "tech level " + std::to_string(s.techLevel));

  const LobbyPlayer* local = nullptr;
  for (const LobbyPlayer& p : in.players)
    if (p.id == in.localUserId) local = &p;
  // Declared outside the if because local may point to it until the end of the function.
  LobbyPlayer stranger{in.localUserName, in.localUserId, "", 0, 0};
  if (!local) {
    Log("netgame.ini: user id %d is not in the room's player list; team 0 and island 0 written", in.localUserId);
    local = &stranger;
  }

  std::string out;
  Line(&out, "GameID=0\r\n");
  Line(&out, "GameName=%s\r\n", s.gameName.c_str());
  Line(&out, "MapSet=%s\r\n", s.mapSetName.c_str());
  // A saved game, when set, takes the place of the map name.
  Line(&out, "GameParamName=%s\r\n", (s.savedGame.empty() ? s.mapName : s.savedGame).c_str());
  Line(&out, "ProductID=4\r\n");
  Line(&out, "NumberOfPlayers=%d\r\n", static_cast<int>(in.players.size()));
  Line(&out, "ViewModeAllowed=false\r\n");
  Line(&out, "MaximumNumberOfPlayers=%d\r\n", s.maxPlayers);
  // Players are numbered from 0: three players give PlayerID0 to PlayerID2.
  for (size_t i = 0; i < in.players.size(); ++i) {
    const int n = static_cast<int>(i);
    Line(&out, "PlayerID%d=%d\r\n", n, in.players[i].id);
    Line(&out, "PlayerIP%d=%s\r\n", n, in.players[i].address.c_str());
    Line(&out, "Player%d=\r\n", n);
  }
  Line(&out, "LocalPlayerNickname=%s\r\n", local->name.c_str());
  Line(&out, "LocalPlayerCreator=%s\r\n", in.host ? "true" : "false");
  Line(&out, "LocalPlayerTeamID=%d\r\n", local->team);
  Line(&out, "LocalPlayerIslandID=%d\r\n", local->island);
  Line(&out, "TurnTime=%d\r\n", s.turnTime);
  Line(&out, "CombatMode=%s\r\n", CombatModeName(s.combatMode));
  Line(&out, "TechLevel=%s\r\n", TechLevelName(s.techLevel));
  Line(&out, "GameSpeed=%d\r\n", s.gameSpeed);
  // The caller's text is replaced only after this last line, so a failure leaves it as it was.
  Line(&out, "UnitLimit=%d\r\n", s.unitLimit);
  *text = std::move(out);
  return true;
}

bool WriteNetGameIni(const std::string& gamePath, const NetGameIniInput& input, std::string* why) {
  const std::string path = gamePath + "\\netgame.ini";
  std::string text, reason;
  if (!FormatNetGameIni(input, &text, &reason)) {
    Log("%s not written: %s", path.c_str(), reason.c_str());
    return Fail(why, reason);
  }
  Tessera::FileDisk file;
  if (!file.open(path.c_str(), Tessera::FileDisk::kWrite, Tessera::FileDisk::kAtomic)) {
    Log("%s cannot be created", path.c_str());
    return Fail(why, "cannot be created");
  }
  file.write(text.data(), text.size());
  // The result of the write is taken from close, which also puts the new file in place of the old
  // one.
  if (!file.close()) {
    Log("%s not written: a write failed, the old file is kept", path.c_str());
    return Fail(why, "a write failed");
  }
  return true;
}

}  // namespace lobby
