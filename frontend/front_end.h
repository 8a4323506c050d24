// The front end's process-wide state and the tool dialogs it opens. The main window (the
// program's Open dialog and its hook) fills one FrontEnd at start; every operation of the
// front end works on it, and reaches the outside only through its effects record.
#ifndef FRONTEND_FRONT_END_H
#define FRONTEND_FRONT_END_H

#include <string>

#include "frontend/effects.h"
#include "qor_types.h"

// The seven kept switch strings, one per tool dialog, in profile order.
enum SwitchSlot : u32 {
  kSwitchVexaComp,
  kSwitchVexaMix,
  kSwitchPlimComp,
  kSwitchPlimMix,
  kSwitchVexaPlay,
  kSwitchPlimPlay,
  kSwitchVexaConv,
  kSwitchSlotCount
};

// The main window's own messages, posted to its hook window with wParam 0. They lie in the
// range of the Open dialog's own messages, so they must never reach the dialog itself.
enum FrontEndMessage : u32 {
  kMessageNotice = 1160,  // lParam: a fixed text shown in a "Notice..." box
  kMessagePlaySelection = 1161,
  kMessageOpenStartupName = 1162,
  kMessageRemind = 1163,
};

struct FrontEnd;

// The tool dialogs the main window opens, each modal on the frame window. A null entry is a
// dialog this build does not have: its button does nothing.
struct FrontEndDialogs {
  void (*VexaCompressor)(FrontEnd& fe, const std::string& selection);
  void (*PlimCompressor)(FrontEnd& fe, const std::string& selection);
  void (*VexaMixer)(FrontEnd& fe, const std::string& selection);
  void (*PlimMixer)(FrontEnd& fe, const std::string& selection);
  void (*Converter)(FrontEnd& fe, const std::string& selection);
  void (*ListEditor)(FrontEnd& fe, const std::string& listText);
  // The name list of advanced play: quoted names, each a plain name or name|offset.
  void (*VexaPlayerOptions)(FrontEnd& fe, const std::string& nameList);
  void (*PlimPlayerOptions)(FrontEnd& fe, const std::string& nameList);
  // "Make EXE" of the player options dialogs (owner: that dialog).
  void (*ExeBuilder)(FrontEnd& fe, void* owner, const std::string& nameList,
                     const std::string& playerSwitches, bool vexaPlayer);
};

// The dialogs of this build (tool_dialogs.cpp).
FrontEndDialogs FrontEndToolDialogs();

struct FrontEnd {
  const FrontEndEffects* Fx;
  FrontEndDialogs Dialogs;
  void* Instance;
  void* Frame;              // the Open dialog's own window: owner of every box and dialog
  void* Hook;               // its child made from the QORVID template
  std::string ToolsFolder;  // qorvideo's own folder, ending in a backslash
  std::string StartupName;  // the trimmed command line
  std::string Path;         // the browser's current folder
  std::string Selection;    // the file-name box as last read
  std::string Switches[kSwitchSlotCount];
  s32 X, Y, W, H;  // placement of the frame window
  // Found by the last identification of a player program file.
  s32 EmbeddedOffset;
  std::string EmbeddedSwitches;
  bool Sizable;
  // The EXE builder's overwrite flag and target system, kept from one opening to the next.
  bool ExeOverwrite;
  s32 ExeTarget;
  // The Vexa compressor's hint text, kept from one opening to the next until "Defaults".
  std::string VexaCompHint;
  // Kept between runs of the Plimmer compressor and the converter dialogs: the compressor's
  // hint text (until its "Defaults") and the converter's output type (ConvOutputType).
  std::string PlimCompHint;
  s32 ConvOutputType;
};

// The decimal number of a window in the "/#" switch.
s32 FrontEndWindowNumber(void* window);

// A box on the frame window captioned "Notice..." with the error icon.
void FrontEndTell(FrontEnd& fe, const std::string& text);
// The same through the main window's message 1160, shown once the current command is done.
void FrontEndNotice(FrontEnd& fe, const char* fixedText);
// A question on the frame window; the answer (kAnswer...).
s32 FrontEndAsk(FrontEnd& fe, const std::string& text, const char* caption, u32 buttons);

#endif
