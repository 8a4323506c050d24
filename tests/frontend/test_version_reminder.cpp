// The version-check reminder's date rule: only long after the release date, at most weekly.
#include <gtest/gtest.h>

#include "frontend/version_reminder.h"

namespace {

TEST(VersionReminder, DateText) {
  char text[16];
  VersionCheckFormatDate({2026, 3, 7}, text);
  EXPECT_STREQ(text, "2026-03-07");
}

TEST(VersionReminder, WhenItAsks) {
  struct Case {
    CalendarDate Today;
    const char* Last;
    int Due;
  };
  const Case cases[] = {
      {{2026, 12, 15}, "2005-01-08", 1},
      {{2026, 12, 15}, "2026-12-15", 0},  // checked today
      {{2026, 12, 15}, "2026-12-08", 0},  // seven days back is not before B
      {{2026, 12, 15}, "2026-12-07", 1},
      {{2026, 1, 3}, "2025-12-10", 1},    // B is 2025-12-26
      {{2026, 1, 3}, "2025-12-26", 0},
      {{2026, 1, 3}, "2025-12-25", 1},
      {{2005, 3, 8}, "2004-01-01", 0},    // within two months of the release
      {{2005, 3, 9}, "2004-01-01", 1},    // A = 2005-01-09
      {{2005, 2, 20}, "", 0},             // A = 2004-12-20
      {{2030, 6, 1}, "", 1},              // an empty key sorts first
      {{2030, 6, 1}, "garbage", 0},       // and letters last
  };
  for (const Case& c : cases)
    EXPECT_EQ(VersionCheckIsDue(c.Today, c.Last), c.Due)
        << c.Today.Year << "-" << c.Today.Month << "-" << c.Today.Day << " last " << c.Last;
}

}  // namespace
