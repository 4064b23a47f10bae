// libHWGCG.so: the German texts of the channel client's menus, dialogs and messages, loaded by the
// client when the user's language is German.
#include "channel/Resource.h"

namespace {

struct Entry {
  // Rows may stand in any order, as the lookup compares only this id.
  int id;
  // UTF-8 in a string literal: it lives as long as the library stays loaded, and nobody frees it.
  const char* text;
};

// Letters outside ASCII are written as hex escapes of their UTF-8 bytes. Such an escape takes in
// every hex digit that follows, so a text going on with a to f must be split: in "ge\xC3\xB6"
// "ffnet" the break keeps the f's out of \xB6, while "R\xC3\xA4ume" needs none because u is no hex
// digit.
const Entry kGerman[] = {
    {IDS_TAB_HOME, "Start"},
    {IDS_TAB_FORUM, "Forum"},
    {IDS_TAB_GAMES, "Spiele"},
    {IDS_TAB_RANKINGS, "Ranglisten"},
    {IDS_TAB_NEWS, "Neuigkeiten"},
    {IDS_PROGRESS, "Fortschritt..."},
    {IDS_MENU_LOBBIES, "Lobbys"},
    {IDS_MENU_SETTINGS, "&Einstellungen"},
    {IDS_MENU_EXIT, "&Beenden"},
    {IDS_LOGIN_TITLE, "HWGC Anmeldung"},
    {IDS_LOGIN_USER, "Benutzer:"},
    {IDS_LOGIN_PASSWORD, "Passwort:"},
    {IDS_LOGIN_REMEMBER, "Passwort merken"},
    {IDS_LOGIN_OK, "&Anmelden"},
    {IDS_LOGIN_NEW, "&Neues Konto"},
    {IDS_CANCEL, "Abbrechen"},
    {IDS_SEND, "&Senden"},
    {IDS_HELP, "&Hilfe"},
    {IDS_ROOMS, "&R\xC3\xA4ume"},
    {IDS_ROOMS_TITLE, "R\xC3\xA4ume"},
    {IDS_JOIN, "&Betreten"},
    {IDS_CREATE, "&Erstellen"},
    {IDS_CREATEROOM_TITLE, "Raum erstellen"},
    {IDS_CREATEROOM_PROMPT, "Bitte einen Namen f\xC3\xBCr den neuen Chatraum eingeben:"},
    {IDS_OPENING_LOBBY, "Lobby wird ge\xC3\xB6" "ffnet..."},
    {IDS_CONNECTING_CHAT, "Verbindung zum Chatserver..."},
    {IDS_CONNECTING_META, "Verbindung zum Metaserver..."},
    {IDS_GETTING_ROOMS, "Raumliste wird geholt..."},
    {IDS_ERR_CREATE_LOBBY, "FEHLER: Die Lobby konnte nicht erstellt werden!"},
    {IDS_ERR_CONNECT, "Keine Verbindung zum HWGC; bitte sp\xC3\xA4ter noch einmal versuchen"},
    {IDS_ERR_CONNECT_CAPTION, "Keine Verbindung"},
    {IDS_ERR_LOGIN, "Anmeldung beim HWGC fehlgeschlagen; bitte sp\xC3\xA4ter noch einmal versuchen"},
    {IDS_ERR_ROOM_LIST, "Die Raumliste konnte nicht geholt werden!"},
    {IDS_ERR_LOAD_FILE, "Die Datei konnte nicht geladen werden!"},
    {IDS_NEWS_SUBMITTED, "Neuigkeiten gesendet!"},
    {IDS_SUBMIT_NEWS, "Neuigkeiten &senden"},
    {IDS_ROOM_OF, "Raum von %s"},
    {IDS_LOST_CONNECTION, "Die Verbindung zum HWGC ist abgebrochen; neu verbinden?"},
    {IDS_LOST_CONNECTION_CAPTION, "Verbindung verloren!"},
    {IDS_ERR_GAME_LIST, "Die Spieleliste konnte nicht geladen werden; bitte versuchen Sie es sp\xC3\xA4ter noch einmal!"},
    {IDS_COLUMN_ADDRESS, "Adresse"},
    {IDS_COLUMN_LAG, "Verz\xC3\xB6gerung"},
    {IDS_COLUMN_PLAYERS, "Spieler"},
};

}  // namespace

// C linkage keeps the name unmangled and default visibility exports it, so it can be looked up by
// name. A text comes back as it stands in the table, the %s of IDS_ROOM_OF still unfilled.
extern "C" __attribute__((visibility("default"))) const char* HWGCG_Text(int id) {
  for (const Entry& e : kGerman)
    if (e.id == id) return e.text;
  // Null means that the table has no row for the id.
  return nullptr;
}
