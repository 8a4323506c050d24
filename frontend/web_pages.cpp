/*
 * Opens the maker's web pages, shows the about box and adapts the front end to the version check.
 * Everything that touches the system goes through fe.Fx. The version check knows only an untyped
 * context and a set of callbacks, so FrontEndVersionHost packs the front end's address with the
 * Host functions, and Of turns that address back into a FrontEnd.
 */
#include "frontend/web_pages.h"

#include <stdio.h>

#include <string>

#include "common/profile_keys.h"
#include "common/site_address.h"

namespace {

const char kAboutCaption[] = "About QOR Video Tools...";
const char kAboutText[] =
    "QOR Video Tools featuring Vexa and Plimmer!\n\n"
    "Vexa Version 1.7d   Plimmer Version 4.2a\n\n"
    "The Vexa video tools team\n" MAKER_SITE_ADDRESS
    "\n\n"
    "Player, compressor, tool library and front end by the Vexa video tools team.";

void OpenPage(FrontEnd& fe, const std::string& address) {
  fe.Fx->ShellOpen(fe.Frame, "open", address, "");
}

// Valid only for the pointer FrontEndVersionHost stores, the address of a FrontEnd.
FrontEnd& Of(void* context) { return *static_cast<FrontEnd*>(context); }

CalendarDate HostToday(void* c) { return Of(c).Fx->LocalDate(); }

void HostReadDate(void* c, char* out, size_t size) {
  // The default date stands in when the profile has no entry. The copy below is cut to the
  // caller's buffer and always ended by a zero byte for a nonzero size.
  const std::string date = Of(c).Fx->ProfileRead(PROFILE_KEY_LAST_CHECK, "2005-01-08", size);
  snprintf(out, size, "%s", date.c_str());
}

void HostWriteDate(void* c, const char* text) {
  Of(c).Fx->ProfileWrite(PROFILE_KEY_LAST_CHECK, text);
}

// Reduces the answer to 1 for Yes and 0 for everything else.
int HostAsk(void* c, const char* text, const char* caption) {
  return FrontEndAsk(Of(c), text, caption, kBoxYesNo) == kAnswerYes;
}

void HostOpenPage(void* c, const char* address) { OpenPage(Of(c), address); }
void HostWait(void* c, u32 ms) { Of(c).Fx->Sleep(ms); }
void HostEnd(void* c) { Of(c).Fx->CloseMainWindow(); }

}  // namespace

void FrontEndAbout(FrontEnd& fe) {
  fe.Fx->MessageBox(fe.Frame, kAboutText, kAboutCaption, kBoxOk | kBoxIconInfo);
}

void FrontEndHelpPage(FrontEnd& fe, const char* pageCode) {
  OpenPage(fe, std::string(MAKER_SITE_ADDRESS) + "/vexah" + pageCode + ".htm#START");
}

void FrontEndVexaFaq(FrontEnd& fe) { OpenPage(fe, MAKER_SITE_ADDRESS "/vexafaq.htm"); }
void FrontEndPlimFaq(FrontEnd& fe) { OpenPage(fe, MAKER_SITE_ADDRESS "/plmfaq.htm"); }

VersionCheckHost FrontEndVersionHost(FrontEnd& fe) {
  // The callbacks are matched by position. The host keeps the address of fe, not a copy, so fe
  // must outlive its use.
  return VersionCheckHost{&fe,     HostToday,    HostReadDate, HostWriteDate,
                          HostAsk, HostOpenPage, HostWait,     HostEnd};
}

void FrontEndRemind(FrontEnd& fe) { VersionCheckRemindOn(FrontEndVersionHost(fe)); }
void FrontEndAskNewVersion(FrontEnd& fe) { VersionCheckAskOn(FrontEndVersionHost(fe)); }
