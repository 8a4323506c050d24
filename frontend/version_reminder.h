// The version-check reminder: at most once a week, and only long after the release date, asks
// whether to look for a newer version on the maker's web site. The front end and the player
// share it, with the same texts and the same profile key.
#ifndef FRONTEND_VERSION_REMINDER_H
#define FRONTEND_VERSION_REMINDER_H

#include "qor_types.h"

// The address of the maker's web site in front of its pages (help, FAQ, version check). A
// reserved example address: nothing answers there.
#define MAKER_SITE_ADDRESS "http://www.example.com/vexa"

struct CalendarDate {
  u32 Year, Month, Day;
};

// "%04i-%02i-%02i" into out (16 bytes).
void VersionCheckFormatDate(const CalendarDate& date, char* out);
// Whether the reminder asks today, given the stored LastVersionCheckDate text: the release
// date lies more than two months back and the last check more than seven days.
int VersionCheckIsDue(const CalendarDate& today, const char* lastCheck);

// Windows only. window: the program's main window (an HWND).
void VersionCheckSaveDate();
// Opens the version-check page, waits 250 ms, saves the date and destroys the main window.
void VersionCheckVisit(void* window);
// 1 when the program is to end (the user chose to look for a new version), else 0.
int VersionCheckRemind(void* window);

#endif
