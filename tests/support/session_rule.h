// When a test that needs the test session's services (the display, the sound sink, the
// wineserver) may skip. Outside CI and outside the session it skips, so that a plain ctest on a
// machine without them still passes; under CI (CI set to anything but "", "0" or "false", in
// any case) or inside the session (QOR_SESSION_DIR set) a missing service fails the test: a
// run that was to test windows or sound never passes without testing them. The scripts follow
// the same rule through tests/harness/skip-rule.
#ifndef TESTS_SUPPORT_SESSION_RULE_H
#define TESTS_SUPPORT_SESSION_RULE_H

// The rule itself, from the values of CI and QOR_SESSION_DIR (null when unset).
bool MissingServiceFails(const char* ci, const char* sessionDir);
// The rule for this process's environment.
bool MissingServiceFailsHere();

bool HaveSessionDisplay();    // DISPLAY is set
bool HaveSessionSoundSink();  // PULSE_SERVER and QOR_SINK_MONITOR are set

// In a GoogleTest body or SetUp: goes on when `present`, else fails or skips the test by the
// rule, naming `what` is missing.
#define QOR_REQUIRE_SERVICE(present, what)                                                  \
  if (present) {                                                                            \
  } else if (MissingServiceFailsHere())                                                     \
    FAIL() << what << " is missing; under CI and inside the test session that is a failure"; \
  else                                                                                      \
    GTEST_SKIP() << what << " is missing (run inside tests/harness/session)"

#define QOR_REQUIRE_DISPLAY() QOR_REQUIRE_SERVICE(HaveSessionDisplay(), "the display (DISPLAY)")

#endif
