// The game message layer's side of the game room: the room's frame step and messages in the pump,
// and what the pump does when the room says leave, kicked or start.
#include <cstdio>

#include "core/GameState.h"
#include "net/GameRoom.h"
#include "net/GameServer.h"
#include "net/LobbyLink.h"
#include "net/NetSession.h"
#include "screens/ScreenServices.h"
#include "services/CLogManager.h"

void InstallPlayerChangeHandler() {
  theGameServer().Session().callbacks.CB_PlayerName = [](const NetPlayerNameRecord& r) {
    if (GameRoom* room = theGameRoom()) room->OnPlayerName(r);
  };
}

bool GameServer::GameRoomExists() const { return theGameRoom() != nullptr; }

void GameServer::RunGameRoom() {
  if (GameRoom* room = theGameRoom()) room->Step();
}

void GameServer::LeaveFromRoom(bool wasKicked) {
  const GameRoom* room = theGameRoom();
  const int box = wasKicked ? 9 : room ? room->leaveMessage : 0;
  DeleteGameRoom();
  if (wasKicked) Log("\n GS: Kicked...");
  theGameState = GS_MainMenu;
  ShowMainMenu();
  // The box in front of the menu, where it can be read and closed.
  if (box) ShowNetMessageBox(box);
  // The host's leave tells the clients; the linger loop closes the transport.
  EndSession();
  if (wasKicked) DestroyTransport();
  theLobbyLink().CloseSocket();
  NetworkGameActive = 0;
}

int GameServer::GameRoomMessage(const uint8_t* message, int length, int sender) {
  GameRoom* room = theGameRoom();
  if (!room) return 0;
  if (message && length > 0) room->HandleMessage(message, length, sender);
  if (room->kicked || room->leaveRequested) LeaveFromRoom(room->kicked != 0);
  return 0;
}

bool GameServer::CheckGameRoom() {
  GameRoom* room = theGameRoom();
  if (!room) return false;
  if (room->kicked || room->leaveRequested) {
    LeaveFromRoom(room->kicked != 0);
    return true;
  }
  if (!room->startNow && !room->startReceived) return false;
  // The session is formed by the machines that play: the host runs the computer players, which
  // answer no barrier of the transport.
  const int players = room->OccupiedHumanRows(), occupied = room->OccupiedRows();
  // The host built the record, a client received it: either way it says who plays where.
  if (room->startNow && IsServer()) room->BuildStartRecord(&theRoomStartRecord());
  const RoomStartRecord& record = theRoomStartRecord();
  // The room's own row says who this player is (the host's driver calls itself 7 until the session
  // is formed).
  const int own = room->ownRow >= 0 && room->ownRow < GameRoom::kRows ? room->rows[room->ownRow].id : -1;
  RoomStart& start = roomStart;
  start = RoomStart();
  for (int i = 0; i < kGameIds; ++i) {
    start.slots[i] = {record.Id(i), record.Alliance(i), record.Island(i)};
    if (record.Id(i) != 255 && record.Id(i) == own) start.ownSlot = i;
    if (record.Id(i) < kGameIds) start.haveLogo[i] = theRoomLogoFlags()[record.Id(i)];
    const int row = record.Id(i) == 255 ? -1 : room->FindRow(record.Id(i));
    if (row >= 0) start.names[i] = room->rows[row].name;
  }
  Log("\nGS: the room starts with %d players (%d of them computer players)", occupied, occupied - players);
  startHandshake = true;
  SetPlayerCount(players);
  StartSession(players);
  DeleteGameRoom();
  return false;
}
