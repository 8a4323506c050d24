/*
 * Decides from calendar dates held as text whether to offer a version check, and carries out the
 * visit when the user agrees. The functions ending in On hold the logic and reach the clock, the
 * stored date, the question box and the browser through the callbacks of a VersionCheckHost. On
 * Windows the plain forms build such a host around a window handle; elsewhere they do nothing. A
 * reminder reads the stored date, tests it, saves today's date, asks, and on Yes goes on to the
 * visit, which ends the program.
 */
#include "common/version_reminder.h"

#include <stdio.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>
#endif

#include "common/profile_keys.h"

namespace {

const char kReleaseDate[] = "2005-01-08";
const size_t kDateCompareBytes = 11;  // the date and its terminator
const size_t kStoredDateChars = 15;
const u32 kWaitAfterVisitMs = 250;
const char kPageAddress[] = MAKER_SITE_ADDRESS "/scripts/vexaver.asp?ver=1.7d";
const char kCaption[] = "New version check...";
const char kReminderQuestion[] =
    "It's been a while since you checked for a more recent Vexa version.\n\nWould you like to "
    "check for a newer version of Vexa on the Internet?\n\nIf you choose to check for a new "
    "version, Vexa will close to allow the update to install.";
const char kButtonQuestion[] =
    "Would you like to check for a newer version of Vexa on the Internet?\n\nIf you choose to "
    "check for a new version, Vexa will close to allow the update to install.";

}  // namespace

// The remainders cap the fields at 4, 2 and 2 digits, so the text is 10 characters and a
// terminator. Zero padding and year-first order make comparing texts the same as comparing dates.
void VersionCheckFormatDate(const CalendarDate& d, char* out) {
  snprintf(out, 16, "%04u-%02u-%02u", unsigned(d.Year % 10000), unsigned(d.Month % 100),
           unsigned(d.Day % 100));
}

int VersionCheckIsDue(const CalendarDate& today, const char* lastCheck) {
  // Two months back, the day unchanged (it may name a day the month does not have).
  CalendarDate a = today;
  if (a.Month > 2) {
    a.Month -= 2;
  } else {
    // January and February wrap into the year before: 2006-01 becomes 2005-11.
    a.Month += 10;
    a.Year -= 1;
  }
  // Seven days back, counting every month as 30 days long.
  CalendarDate b = today;
  if (b.Day > 7) {
    b.Day -= 7;
  } else {
    // Adding 23 is 30 less 7: 2005-03-03 becomes 2005-02-26. The result may be a day such as
    // February 30, which still sorts correctly as text.
    b.Day += 23;
    if (b.Month > 1) {
      b.Month -= 1;
    } else {
      b.Month = 12;
      b.Year -= 1;
    }
  }
  char textA[16], textB[16], stored[16] = {0};
  VersionCheckFormatDate(a, textA);
  VersionCheckFormatDate(b, textB);
  snprintf(stored, sizeof stored, "%s", lastCheck ? lastCheck : kReleaseDate);
  // Both tests are strict: a check stored on 2005-06-10 is not due on the 17th but is on the 18th.
  // An empty stored text sorts before every date and so counts as old.
  return memcmp(kReleaseDate, textA, kDateCompareBytes) < 0 && strcmp(stored, textB) < 0;
}

void VersionCheckSaveDateOn(const VersionCheckHost& host) {
  char text[16];
  VersionCheckFormatDate(host.Today(host.Context), text);
  host.WriteDate(host.Context, text);
}

void VersionCheckVisitOn(const VersionCheckHost& host) {
  // The date is saved before EndProgram, since a host may not return from that call.
  host.OpenPage(host.Context, kPageAddress);
  host.Wait(host.Context, kWaitAfterVisitMs);
  VersionCheckSaveDateOn(host);
  host.EndProgram(host.Context);
}

int VersionCheckAskOn(const VersionCheckHost& host) {
  if (!host.AskYesNo(host.Context, kButtonQuestion, kCaption)) return 0;
  VersionCheckVisitOn(host);
  return 1;
}

int VersionCheckRemindOn(const VersionCheckHost& host) {
  char stored[kStoredDateChars + 1];
  host.ReadDate(host.Context, stored, sizeof stored);
  if (!VersionCheckIsDue(host.Today(host.Context), stored)) return 0;
  // Saved before asking: a No is not asked again for a week.
  VersionCheckSaveDateOn(host);
  if (!host.AskYesNo(host.Context, kReminderQuestion, kCaption)) return 0;
  VersionCheckVisitOn(host);
  return 1;
}

#if defined(_WIN32)

namespace {

CalendarDate HostToday(void*) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return CalendarDate{t.wYear, t.wMonth, t.wDay};
}

void HostReadDate(void*, char* out, size_t size) {
  // The release date stands in when the key is missing, so a first run is measured from it.
  GetProfileStringA(PROFILE_SECTION, PROFILE_KEY_LAST_CHECK, kReleaseDate, out, DWORD(size));
}

void HostWriteDate(void*, const char* text) {
  WriteProfileStringA(PROFILE_SECTION, PROFILE_KEY_LAST_CHECK, text);
}

int HostAsk(void* window, const char* text, const char* caption) {
  return MessageBoxA(static_cast<HWND>(window), text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void HostOpenPage(void* window, const char* address) {
  ShellExecuteA(static_cast<HWND>(window), "open", address, nullptr, nullptr, SW_SHOWNORMAL);
}

void HostWait(void*, u32 ms) { Sleep(ms); }

void HostEnd(void* window) {
  if (window) DestroyWindow(static_cast<HWND>(window));
}

VersionCheckHost WindowHost(void* window) {
  // The initialisers are positional and must follow the field order of VersionCheckHost.
  return VersionCheckHost{window,  HostToday,    HostReadDate, HostWriteDate,
                          HostAsk, HostOpenPage, HostWait,     HostEnd};
}

}  // namespace

// Saving uses only the clock and the profile, which ignore the context, so no window is needed.
void VersionCheckSaveDate() { VersionCheckSaveDateOn(WindowHost(nullptr)); }
void VersionCheckVisit(void* window) { VersionCheckVisitOn(WindowHost(window)); }
int VersionCheckRemind(void* window) { return VersionCheckRemindOn(WindowHost(window)); }

#else

void VersionCheckSaveDate() {}
void VersionCheckVisit(void*) {}
// Returning 0 tells the caller to carry on running.
int VersionCheckRemind(void*) { return 0; }

#endif
