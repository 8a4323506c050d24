// The version-check reminder's date rule: only long after the release date, at most weekly.
#include <gtest/gtest.h>

#include "common/version_reminder.h"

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
      {{2026, 1, 3}, "2025-12-10", 1},  // B is 2025-12-26
      {{2026, 1, 3}, "2025-12-26", 0},
      {{2026, 1, 3}, "2025-12-25", 1},
      {{2005, 3, 8}, "2004-01-01", 0},  // within two months of the release
      {{2005, 3, 9}, "2004-01-01", 1},  // A = 2005-01-09
      {{2005, 2, 20}, "", 0},           // A = 2004-12-20
      {{2030, 6, 1}, "", 1},            // an empty key sorts first
      {{2030, 6, 1}, "garbage", 0},     // and letters last
  };
  for (const Case& c : cases)
    EXPECT_EQ(VersionCheckIsDue(c.Today, c.Last), c.Due)
        << c.Today.Year << "-" << c.Today.Month << "-" << c.Today.Day << " last " << c.Last;
}

}  // namespace

// The reminder and the "New version?" button in the front end, over its scripted effects:
// the page is never really opened, and ending the program closes the main window.
#include "frontend/web_pages.h"
#include "tests/frontend/fake_effects.h"

namespace {

using Log = std::vector<std::string>;

const char kReminder[] =
    "box New version check...: It's been a while since you checked for a more recent Vexa "
    "version.\n\nWould you like to check for a newer version of Vexa on the Internet?\n\nIf you "
    "choose to check for a new version, Vexa will close to allow the update to install.";
const char kPage[] = "shell open " MAKER_SITE_ADDRESS "/scripts/vexaver.asp?ver=1.7d";

TEST(VersionReminder, FrontEndReminder) {
  FrontEnd fe = FakeFrontEnd();
  World().Today = {2026, 5, 20};
  // Silent when checked today; asked when long ago, the date saved before the question.
  World().Profile["LastVersionCheckDate"] = "2026-05-20";
  FrontEndRemind(fe);
  EXPECT_TRUE(TakeLog().empty());
  World().Profile["LastVersionCheckDate"] = "2026-05-01";
  World().Answers = {kAnswerNo};
  FrontEndRemind(fe);
  EXPECT_EQ(TakeLog(), (Log{"profile LastVersionCheckDate=2026-05-20", kReminder}));
  World().Profile.erase("LastVersionCheckDate");  // the release date when none is stored
  World().Answers = {kAnswerYes};
  FrontEndRemind(fe);
  EXPECT_EQ(TakeLog(), (Log{"profile LastVersionCheckDate=2026-05-20", kReminder, kPage,
                            "profile LastVersionCheckDate=2026-05-20", "close main window"}));
  EXPECT_EQ(World().Now, 250u) << "waits 250 ms after opening the page";
}

TEST(VersionReminder, FrontEndButtonAndPages) {
  FrontEnd fe = FakeFrontEnd();
  World().Answers = {kAnswerNo, kAnswerYes};
  FrontEndAskNewVersion(fe);
  FrontEndAskNewVersion(fe);
  const std::string question =
      "box New version check...: Would you like to check for a newer version of Vexa on the "
      "Internet?\n\nIf you choose to check for a new version, Vexa will close to allow the update "
      "to install.";
  EXPECT_EQ(TakeLog(), (Log{question, question, kPage, "profile LastVersionCheckDate=2026-05-20",
                            "close main window"}));
  FrontEndHelpPage(fe, "lp2");
  FrontEndVexaFaq(fe);
  FrontEndPlimFaq(fe);
  FrontEndAbout(fe);
  const Log log = TakeLog();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "shell open " MAKER_SITE_ADDRESS "/vexahlp2.htm#START");
  EXPECT_EQ(log[1], "shell open " MAKER_SITE_ADDRESS "/vexafaq.htm");
  EXPECT_EQ(log[2], "shell open " MAKER_SITE_ADDRESS "/plmfaq.htm");
  EXPECT_EQ(log[3].rfind("box About QOR Video Tools...: QOR Video Tools featuring Vexa and "
                         "Plimmer!\n\nVexa Version 1.7d   Plimmer Version 4.2a\n\n",
                         0),
            0u);
}

}  // namespace
