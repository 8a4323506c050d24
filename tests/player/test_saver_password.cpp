// The screensaver password check against a stand-in panel library.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdlib.h>
#include <string>

#include "player/saver_password.h"

namespace {

// Builds a full path beside the test program, so the library is found whatever the current
// directory is. The + 1 keeps the separator.
std::string StandIn() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p = path;
  return p.substr(0, p.find_last_of("\\/") + 1) + "password_standin.dll";
}

// The count is kept in the process environment, which the library shares with the test; an unset
// variable reads as 0.
int Asked() {
  char text[16];
  const DWORD n = GetEnvironmentVariableA("QOR_PASSWORD_ASKED", text, sizeof text);
  return n ? atoi(text) : 0;
}

// Also resets the count, so Asked() covers only the checks made since the last Answer.
void Answer(const char* a) {
  SetEnvironmentVariableA("QOR_PASSWORD_ANSWER", a);
  SetEnvironmentVariableA("QOR_PASSWORD_ASKED", "0");
}

TEST(SaverPassword, RefusedIsAskedAgainAndAcceptedIsRemembered) {
  const std::string lib = StandIn();
  PlayerSaverPasswordForTest(1, 1, lib.c_str());
  Answer("0");
  EXPECT_EQ(PlayerCheckSaverPassword(nullptr), 0);
  EXPECT_EQ(PlayerCheckSaverPassword(nullptr), 0);
  EXPECT_EQ(Asked(), 2);
  Answer("1");
  EXPECT_EQ(PlayerCheckSaverPassword(nullptr), 1);
  Answer("0");
  EXPECT_EQ(PlayerCheckSaverPassword(nullptr), 1);  // passed once: no more questions
  EXPECT_EQ(Asked(), 0);
}

TEST(SaverPassword, NoQuestionWithoutAPasswordOrOutsideThe9xFamily) {
  const std::string lib = StandIn();
  // Each pair turns off one of the two conditions. The answer is set to refuse, so a result of 1
  // can only come from not asking.
  for (const auto& c : {std::make_pair(1, 0), std::make_pair(0, 1)}) {
    PlayerSaverPasswordForTest(c.first, c.second, lib.c_str());
    Answer("0");
    EXPECT_EQ(PlayerCheckSaverPassword(nullptr), 1);
    EXPECT_EQ(Asked(), 0);
  }
}

TEST(SaverPassword, WithoutThePanelTheSaverCanStillEnd) {
  PlayerSaverPasswordForTest(1, 1, "no_such_panel.cpl");
  EXPECT_EQ(PlayerCheckSaverPassword(nullptr), 1);
}

}  // namespace
