// The version-check reminder: at most once a week, and only long after the release date, asks
// whether to look for a newer version on the maker's web site. The front end and the player
// share it, with the same texts and the same profile key.
#ifndef COMMON_VERSION_REMINDER_H
#define COMMON_VERSION_REMINDER_H

#include <stddef.h>

#include "common/site_address.h"
#include "qor_types.h"

struct CalendarDate {
  u32 Year, Month, Day;
};

// "%04i-%02i-%02i" into out (16 bytes).
void VersionCheckFormatDate(const CalendarDate& date, char* out);
// Whether the reminder asks today, given the stored LastVersionCheckDate text: the release
// date lies more than two months back and the last check more than seven days.
int VersionCheckIsDue(const CalendarDate& today, const char* lastCheck);

// What the reminder asks of the program it runs in. Each program fills one (the player with
// its window, the front end with its record of outside effects).
struct VersionCheckHost {
  void* Context;
  CalendarDate (*Today)(void* context);
  // The stored LastVersionCheckDate, or "2005-01-08" when there is none; at most size - 1
  // characters.
  void (*ReadDate)(void* context, char* out, size_t size);
  void (*WriteDate)(void* context, const char* text);
  // Yes/No question with the question icon; 1 for Yes.
  int (*AskYesNo)(void* context, const char* text, const char* caption);
  void (*OpenPage)(void* context, const char* address);
  void (*Wait)(void* context, u32 ms);
  // Ends the program.
  void (*EndProgram)(void* context);
};

void VersionCheckSaveDateOn(const VersionCheckHost& host);
// Opens the version-check page, waits 250 ms, saves the date and ends the program.
void VersionCheckVisitOn(const VersionCheckHost& host);
// The front end's "New version?" button: 1 when the user chose to look (the program ends).
int VersionCheckAskOn(const VersionCheckHost& host);
// 1 when the program is to end (the user chose to look for a new version), else 0.
int VersionCheckRemindOn(const VersionCheckHost& host);

// The player's forms. window: the program's main window (an HWND), which a visit destroys.
void VersionCheckSaveDate();
void VersionCheckVisit(void* window);
int VersionCheckRemind(void* window);

#endif
