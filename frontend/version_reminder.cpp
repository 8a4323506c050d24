/*
 * Decides from calendar dates whether to ask about a newer version, and on Windows asks and opens
 * the web page. VersionCheckRemind reads the stored date from the profile, lets VersionCheckIsDue
 * judge it and passes a Yes on to VersionCheckVisit. Dates are compared as fixed-width text, so
 * string order is date order. On other systems the window functions do nothing and the reminder
 * returns 0.
 */
#include "frontend/version_reminder.h"

#include <stdio.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

const char kReleaseDate[] = "2005-01-08";
const size_t kDateCompareBytes = 11;  // the date and its terminator

}  // namespace

// The remainders hold the fields to 4, 2 and 2 digits, so the text is ten characters and a
// terminator whatever the input.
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
    a.Month += 10;
    a.Year -= 1;
  }
  // Seven days back, counting every month as 30 days long.
  CalendarDate b = today;
  if (b.Day > 7) {
    b.Day -= 7;
  } else {
    // Day 5 becomes day 28 of the month before.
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
  // Both comparisons are strict. On 2005-03-09 textA is 2005-01-09, just past the release date,
  // and textB is 2005-03-02: a last check on 2005-03-01 is due, one on 2005-03-02 is not.
  return memcmp(kReleaseDate, textA, kDateCompareBytes) < 0 && strcmp(stored, textB) < 0;
}

#if defined(_WIN32)

namespace {

const char kSection[] = "QOR Video Tools";
const char kKey[] = "LastVersionCheckDate";
const char kCaption[] = "New version check...";
const char kQuestion[] =
    "It's been a while since you checked for a more recent Vexa version.\n\nWould you like to "
    "check for a newer version of Vexa on the Internet?\n\nIf you choose to check for a new "
    "version, Vexa will close to allow the update to install.";

CalendarDate Today() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return CalendarDate{t.wYear, t.wMonth, t.wDay};
}

}  // namespace

void VersionCheckSaveDate() {
  char text[16];
  VersionCheckFormatDate(Today(), text);
  WriteProfileStringA(kSection, kKey, text);
}

void VersionCheckVisit(void* window) {
  HWND w = static_cast<HWND>(window);
  ShellExecuteA(w, "open", MAKER_SITE_ADDRESS "/scripts/vexaver.asp?ver=1.7d", nullptr, nullptr,
                SW_SHOWNORMAL);
  Sleep(250);
  VersionCheckSaveDate();
  if (w) DestroyWindow(w);
}

int VersionCheckRemind(void* window) {
  char stored[16];
  GetProfileStringA(kSection, kKey, kReleaseDate, stored, sizeof stored);
  if (!VersionCheckIsDue(Today(), stored)) return 0;
  // Saved before asking: a No is not asked again for a week.
  VersionCheckSaveDate();
  if (MessageBoxA(static_cast<HWND>(window), kQuestion, kCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
    return 0;
  // A window passed in is destroyed in this call, so the caller must not use it after a 1.
  VersionCheckVisit(window);
  return 1;
}

#else

void VersionCheckSaveDate() {}
void VersionCheckVisit(void*) {}
int VersionCheckRemind(void*) { return 0; }

#endif
