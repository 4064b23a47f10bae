/*
 * Looks a text up by its number, in a German module if one is loaded and otherwise in a fixed
 * English table. German() holds the only shared state, the module's function pointer, which is
 * null until LoadGermanModule succeeds. Text asks that function first and falls back to
 * EnglishText number by number, so a module with gaps gives a mix of both languages.
 */
#include "channel/Texts.h"

#include <dlfcn.h>

#include "channel/Resource.h"

namespace channel {
namespace {

GermanTextFn& German() {
  static GermanTextFn fn = nullptr;
  return fn;
}

struct Entry {
  int id;
  const char* text;
};

// EnglishText searches from the top, so the first entry of a number wins and the order is
// otherwise free. IDS_ROOM_OF comes back with its %s unfilled; putting the name in is left to the
// caller.
const Entry kEnglish[] = {
    {IDS_APP_TITLE, "HWGC"},
    {IDS_PROGRESS, "Progress..."},
    {IDS_TAB_HOME, "Home"},
    {IDS_TAB_FORUM, "Forum"},
    {IDS_TAB_GAMES, "Games"},
    {IDS_TAB_RANKINGS, "Rankings"},
    {IDS_TAB_NEWS, "News"},
    {IDS_MENU_HWGC, "&HWGC"},
    {IDS_MENU_LOBBIES, "Lobbies"},
    {IDS_MENU_SETTINGS, "&Settings"},
    {IDS_MENU_EXIT, "&Exit"},
    {IDS_LOGIN_TITLE, "HWGC Login"},
    {IDS_LOGIN_USER, "User ID:"},
    {IDS_LOGIN_PASSWORD, "Password:"},
    {IDS_LOGIN_REMEMBER, "Remember Password"},
    {IDS_LOGIN_OK, "&Login"},
    {IDS_LOGIN_NEW, "&New Login"},
    {IDS_CANCEL, "Cancel"},
    {IDS_SEND, "&Send"},
    {IDS_HELP, "&Help"},
    {IDS_ROOMS, "&Rooms"},
    {IDS_ROOMS_TITLE, "Rooms"},
    {IDS_JOIN, "&Join"},
    {IDS_CREATE, "&Create"},
    {IDS_CREATEROOM_TITLE, "Create Room"},
    {IDS_CREATEROOM_PROMPT, "Please enter a name for your new chat room:"},
    {IDS_NAME_COLUMN, "Name"},
    {IDS_OPENING_LOBBY, "Opening lobby..."},
    {IDS_CONNECTING_CHAT, "Connecting to chat server..."},
    {IDS_CONNECTING_META, "Connecting to meta server..."},
    {IDS_GETTING_ROOMS, "Getting room list..."},
    {IDS_ERR_CREATE_LOBBY, "ERROR: Failed to create lobby!"},
    {IDS_ERR_CONNECT, "Failed to connect to the HWGC; please try again later"},
    {IDS_ERR_CONNECT_CAPTION, "Failed to connect"},
    {IDS_ERR_LOGIN, "Failed to login to the HWGC; please try again later"},
    {IDS_ERR_ROOM_LIST, "Failed to get the room list!"},
    {IDS_ERR_LOAD_FILE, "Failed to load file from disk!"},
    {IDS_NEWS_SUBMITTED, "News submitted!"},
    {IDS_ERR_LOCAL_PATH, "Error: Failed to parse the local path!"},
    {IDS_SUBMIT_NEWS, "&Submit News"},
    {IDS_ADMIN, "&Admin"},
    {IDS_ROOM_OF, "%s's Room"},
    {IDS_LOST_CONNECTION, "Lost connection to the HWGC; do you want to reconnect?"},
    {IDS_LOST_CONNECTION_CAPTION, "Lost Connection!"},
    {IDS_ERR_GAME_LIST, "Failed to get game list from server; please try again later!"},
    {IDS_COLUMN_ADDRESS, "Address"},
    {IDS_COLUMN_LAG, "Lag"},
    {IDS_COLUMN_PLAYERS, "Players"},
};

}  // namespace

bool LoadGermanModule(const std::string& hostPath) {
  // RTLD_NOW makes a module with unresolved symbols fail here rather than at a later call.
  void* module = ::dlopen(hostPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return false;
  auto fn = reinterpret_cast<GermanTextFn>(::dlsym(module, kGermanEntry));
  // Without the entry point the module is closed again and the texts keep their former source.
  if (!fn) {
    ::dlclose(module);
    return false;
  }
  German() = fn;  // stays loaded for the run
  return true;
}

const char* EnglishText(int id) {
  for (const Entry& e : kEnglish)
    if (e.id == id) return e.text;
  return "";
}

std::string Text(int id) {
  // Null from the module means it has no text for this number; an empty string counts as a text
  // and is returned.
  if (German())
    if (const char* t = German()(id)) return t;
  return EnglishText(id);
}

}  // namespace channel
