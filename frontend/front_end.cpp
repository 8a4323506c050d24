/*
 * Sends the front end's boxes and posted notices through the effects record, each owned by the
 * frame window or handled by the main window.
 */
#include "frontend/front_end.h"

#include <stdint.h>

namespace {

const char kNoticeCaption[] = "Notice...";

}  // namespace

s32 FrontEndWindowNumber(void* window) {
  // Window handles carry 32 significant bits on both architectures.
  return s32(intptr_t(window));
}

void FrontEndTell(FrontEnd& fe, const std::string& text) {
  fe.Fx->MessageBox(fe.Frame, text, kNoticeCaption, kBoxOk | kBoxIconError);
}

void FrontEndNotice(FrontEnd& fe, const char* fixedText) {
  // The box appears after the caller has returned, so fixedText must still be valid then.
  fe.Fx->PostToMainWindow(kMessageNotice, fixedText);
}

s32 FrontEndAsk(FrontEnd& fe, const std::string& text, const char* caption, u32 buttons) {
  return fe.Fx->MessageBox(fe.Frame, text, caption, buttons | kBoxIconQuestion);
}
