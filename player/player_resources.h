// The player's resource ids and the texts its resources and its code both show; included by
// vexaplay.rc, so only preprocessor definitions here.
#ifndef PLAYER_PLAYER_RESOURCES_H
#define PLAYER_PLAYER_RESOURCES_H

#define PLAYER_TITLE "Vexa Video Player"
#define PLAYER_VERSION "1.7d"

// String table entries.
#define IDS_PLAYER_TITLE 1
#define IDS_EMBEDDED_COMMAND_LINE 16  // filled in by a builder of stand-alone players
#define IDS_PLAYER_VERSION 42

#define IDI_PLAYER 101
#define IDC_HIDDEN_CURSOR 101  // the invisible cursor of /C

#endif
