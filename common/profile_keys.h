// The per-user profile (win.ini) section of the tool set and the keys the front end reads and
// writes. The player reads VexaQuickPlay and reads and writes LastVersionCheckDate too.
#ifndef COMMON_PROFILE_KEYS_H
#define COMMON_PROFILE_KEYS_H

#define PROFILE_SECTION "QOR Video Tools"

#define PROFILE_KEY_VEXA_COMP "VexaComp"
#define PROFILE_KEY_VEXA_MIX "VexaMix"
#define PROFILE_KEY_PLIM_COMP "PlimComp"
#define PROFILE_KEY_PLIM_MIX "PlimMix"
#define PROFILE_KEY_VEXA_PLAY "VexaPlay"
#define PROFILE_KEY_PLIM_PLAY "PlimPlay"
#define PROFILE_KEY_VEXA_CONV "VexaConv"
#define PROFILE_KEY_PATH "Path"
#define PROFILE_KEY_X "X"
#define PROFILE_KEY_Y "Y"
#define PROFILE_KEY_W "W"
#define PROFILE_KEY_H "H"
#define PROFILE_KEY_VEXA_QUICK_PLAY "VexaQuickPlay"
#define PROFILE_KEY_PLIM_QUICK_PLAY "PlimQuickPlay"
#define PROFILE_KEY_LAST_CHECK "LastVersionCheckDate"

#endif
