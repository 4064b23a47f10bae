#pragma once
// The channel client's resource numbers: dialogs, controls, menus, commands, icons and strings.

// Dialogs, menus and the toolbar.
#define IDR_MAINFRAME 128
#define IDR_CHATMENU 129
#define IDD_LOGIN 135
#define IDD_ROOMS 147
#define IDD_CREATEROOM 148
#define IDR_ADMINMENU 150
#define IDD_PROGRESS 4001

// Icons of the player list (placeholder pictures "icon%d.png" beside the program).
#define IDI_MEMBER_STAFF 139
#define IDI_MEMBER_FRIEND 138
#define IDI_MEMBER_REGISTERED 140
#define IDI_MEMBER_GUEST 136
#define IDI_MEMBER_OPERATOR 137
#define IDI_MEMBER_AWAY 141
// The game list's item icon and its header images (none, ascending, descending).
#define IDI_GAME 143
#define IDI_SORT_UP 146
#define IDI_SORT_DOWN 147
#define IDI_SORT_NONE 148

// Controls.
#define IDC_NEW_LOGIN 1003
#define IDC_PASSWORD 1004
#define IDC_REMEMBER_PW 1005
#define IDC_USER_ID 1012
#define IDC_PROGRESS_TEXT 1005
#define IDC_CHAT_LINE 1006
#define IDC_SEND 1003
#define IDC_HELP 1004
#define IDC_ROOMS 1017
#define IDC_ROOM_LIST 1018
#define IDC_JOIN 1003
#define IDC_CREATE 1004
#define IDC_ROOM_NAME 1019
// The chat's panes (window ids of their own, so that a script can name them).
#define IDC_CHAT_TEXT 1030
#define IDC_PLAYER_LIST 1031
#define IDC_LOBBY_WINDOW 1032
#define IDC_GAME_LIST 1033
#define IDC_WEB_PAGE 1034

// Commands.
#define ID_BACK 32774
#define ID_FORWARD 32775
#define ID_REFRESH_PAGE 32777
#define ID_REFRESH_GAMES 32779
#define ID_JOIN_GAME 32780
#define ID_CREATE_GAME 32781
#define ID_CHAT_CLAP 32785
#define ID_CHAT_SLAP 32786
#define ID_CHAT_SMILE 32787
#define ID_CHAT_WINK 32788
#define ID_CHAT_LAUGH 32789
#define ID_CHAT_GIGGLE 32790
#define ID_CHAT_NOD 32791
#define ID_CHAT_WAVE 32792
#define ID_CHAT_HUG 32793
#define ID_CHAT_KISS 32794
#define ID_CHAT_WHO 32795
#define ID_CHAT_FRIEND 32796
#define ID_CHAT_IGNORE 32797
#define ID_CHAT_MUTE 32798
#define ID_CHAT_PUSH 32799
#define ID_CHAT_OP 32800
#define ID_CHAT_DISCONNECT 32803
#define ID_CHAT_AWAY 32804
#define ID_COLOR_BLUE 32806
#define ID_COLOR_GREEN 32807
#define ID_COLOR_RED 32808
#define ID_COLOR_CYAN 32809
#define ID_COLOR_GRAY 32810
#define ID_COLOR_LIGHTGRAY 32811
#define ID_COLOR_MAGENTA 32812
#define ID_COLOR_ORANGE 32813
#define ID_COLOR_PINK 32814
#define ID_COLOR_YELLOW 32815
#define ID_COLOR_WHITE 32816
#define ID_LANGUAGE_ENGLISH 32818
#define ID_LANGUAGE_GERMAN 32819
#define ID_LOBBIES 32821
#define ID_SETTINGS 32822
#define ID_CHAT_WHISPER 32823
#define ID_COLOR_CORAL 32826
#define ID_SUBMIT_NEWS 32827
#define ID_COLOR_GOLD 32828
#define ID_COLOR_TAN 32829
#define ID_COLOR_KHAKI 32830
#define ID_COLOR_LAVENDER 32831
#define ID_COLOR_HOTPINK 32832
#define ID_COLOR_PLUM 32833
#define ID_COLOR_AQUAMARINE 32834
#define ID_COLOR_SKYBLUE 32835
#define ID_EXIT 57665
#define ID_FILE_NEW 57600
#define ID_FILE_OPEN 57601
// Channel commands: ID_CHANNEL_FIRST + index of the channel list.
#define ID_CHANNEL_FIRST 63000
#define ID_CHANNEL_LAST 63256

// Strings.
#define IDS_APP_TITLE 128
#define IDS_PROGRESS 104
#define IDS_TAB_HOME 61204
#define IDS_TAB_FORUM 61205
#define IDS_TAB_GAMES 61206
#define IDS_TAB_RANKINGS 61208
#define IDS_TAB_NEWS 61209
// Texts of menus, dialogs and messages (the German module holds the same numbers).
#define IDS_MENU_HWGC 20001
#define IDS_MENU_LOBBIES 20002
#define IDS_MENU_SETTINGS 20003
#define IDS_MENU_EXIT 20004
#define IDS_LOGIN_TITLE 20010
#define IDS_LOGIN_USER 20011
#define IDS_LOGIN_PASSWORD 20012
#define IDS_LOGIN_REMEMBER 20013
#define IDS_LOGIN_OK 20014
#define IDS_LOGIN_NEW 20015
#define IDS_CANCEL 20016
#define IDS_SEND 20020
#define IDS_HELP 20021
#define IDS_ROOMS 20022
#define IDS_ROOMS_TITLE 20023
#define IDS_JOIN 20024
#define IDS_CREATE 20025
#define IDS_CREATEROOM_TITLE 20026
#define IDS_CREATEROOM_PROMPT 20027
#define IDS_NAME_COLUMN 20028
#define IDS_OPENING_LOBBY 20030
#define IDS_CONNECTING_CHAT 20031
#define IDS_CONNECTING_META 20032
#define IDS_GETTING_ROOMS 20033
#define IDS_ERR_CREATE_LOBBY 20040
#define IDS_ERR_CONNECT 20041
#define IDS_ERR_CONNECT_CAPTION 20042
#define IDS_ERR_LOGIN 20043
#define IDS_ERR_ROOM_LIST 20044
#define IDS_ERR_LOAD_FILE 20045
#define IDS_NEWS_SUBMITTED 20046
#define IDS_ERR_LOCAL_PATH 20047
#define IDS_SUBMIT_NEWS 20048
#define IDS_ADMIN 20049
#define IDS_ROOM_OF 20050
#define IDS_LOST_CONNECTION 20051
#define IDS_LOST_CONNECTION_CAPTION 20052
#define IDS_ERR_GAME_LIST 20053
#define IDS_COLUMN_ADDRESS 20054
#define IDS_COLUMN_LAG 20055
#define IDS_COLUMN_PLAYERS 20056

// The toolkit takes menu and tool ids below 0x8000 only: commands from 0x8000 up carry their number
// less 0x8000 in menus, toolbars and accelerators, and are taken back at the handlers.
inline int MenuId(int command) { return command >= 0x8000 ? command - 0x8000 : command; }
inline int CommandOf(int id) {
  return (id >= MenuId(ID_BACK) && id <= MenuId(ID_COLOR_SKYBLUE)) || (id >= MenuId(ID_FILE_NEW) && id <= MenuId(ID_CHANNEL_LAST))
             ? id + 0x8000
             : id;
}
