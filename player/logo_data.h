// The built-in one-frame logo video shown after the last file, kept in the program's data
// (generated at build time from player/logo.vxa).
#ifndef PLAYER_LOGO_DATA_H
#define PLAYER_LOGO_DATA_H

#include <stddef.h>

extern const unsigned char kLogoVexa[];
extern const size_t kLogoVexaBytes;

#endif
