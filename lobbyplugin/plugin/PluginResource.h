#pragma once
// The plug-in's window and control ids, as its dialogs and its room form number them.

// The room form.
#define IDD_NEW_GAME_VIEW 21001
#define IDC_TEAM 21001
#define IDC_START 21002
#define IDC_CANCEL_ROOM 21003
#define IDC_ISLAND 21008
#define IDC_ROOM_MAP 21009
#define IDC_PLAYER_LIST 21010
#define IDC_ROOM_PLAYERS 21011
#define IDC_ROOM_TURN_TIME 21012
#define IDC_ROOM_COMBAT_MODE 21013
#define IDC_ROOM_GAME_NAME 21015
#define IDC_ROOM_TECH_LEVEL 21016
#define IDC_ROOM_GAME_SPEED 21014
#define IDC_ROOM_UNIT_LIMIT 21017
#define IDC_KICK 21019

// The New Game dialog.
#define IDD_NEW_GAME 21005
#define IDC_PASSWORD 21000
#define IDC_SAVED_GAME 21002
#define IDC_MAP 21009
#define IDC_PLAYERS 21011
#define IDC_TURN_TIME 21012
#define IDC_COMBAT_MODE 21013
#define IDC_TECH_LEVEL 21014
#define IDC_GAME_NAME 21015
#define IDC_GAME_SPEED 21016
#define IDC_UNIT_LIMIT 21020

// The password dialog.
#define IDD_GAME_PASSWORD 21007
