// File identification by the first bytes: Vexa files of each revision, Plimmer files, and
// player programs carrying a video after their own code.
#ifndef FRONTEND_IDENTIFY_H
#define FRONTEND_IDENTIFY_H

#include <stddef.h>

#include <string>

#include "frontend/front_end.h"
#include "qor_types.h"

enum VideoKind : s32 {
  kVideoNone = 0,      // not a video of the tool set, or unreadable
  kVideoVexa = 1,      // "VXAf" to "VXAi"
  kVideoPlimmer = 2,   // "PLM2" or "PLM4"
  kVideoOldVexa = 16,  // "VXA" and another revision letter; the user has been told
};

// The kind named by the first bytes of a file (fewer than four: none).
VideoKind FrontEndClassifyMagic(const u8* bytes, size_t count);

// What a player program's string block says: its player switches and the offset of the
// video appended to it (0 when none).
struct EmbeddedCommand {
  std::string Switches;  // at most 255 characters
  s32 Offset;
};
// Reads the block as its length-prefixed strings, in order, each character by its low byte;
// trailing '~' padding is cut, the first ':' followed by digits gives the offset, and every
// ':' with its digits is taken out of the switches.
EmbeddedCommand FrontEndParseStringBlock(const u16* units, size_t count);

// Identifies the first name of the list (relative names lie in fe.Path). With lookInside, a
// program file (".EXE", ".SCR") is read at the offset its string block names, which is kept
// with its switches in fe.EmbeddedOffset and fe.EmbeddedSwitches (cleared first). An old
// Vexa revision is reported to the user.
VideoKind FrontEndIdentify(FrontEnd& fe, const std::string& list, bool lookInside);

#endif
