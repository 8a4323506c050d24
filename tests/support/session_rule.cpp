/*
 * Decides from environment values whether a missing test service fails or skips a test, and
 * whether the display and sound sink are set up; an empty variable counts as unset.
 */
#include "tests/support/session_rule.h"

#include <stdlib.h>
#include <string.h>

namespace {

bool Set(const char* value) { return value && *value; }

bool SaysNo(const char* value) {
  if (!Set(value) || strcmp(value, "0") == 0) return true;
  static const char kFalse[] = "false";
  // The closing zero is compared too, so "FALSE" matches, while "fals" and "falsehood" do not.
  for (size_t i = 0; i < sizeof kFalse; ++i) {
    const char c = value[i] >= 'A' && value[i] <= 'Z' ? char(value[i] - 'A' + 'a') : value[i];
    if (c != kFalse[i]) return false;
  }
  return true;
}

}  // namespace

bool MissingServiceFails(const char* ci, const char* sessionDir) {
  return !SaysNo(ci) || Set(sessionDir);
}

bool MissingServiceFailsHere() { return MissingServiceFails(getenv("CI"), getenv("QOR_SESSION_DIR")); }

bool HaveSessionDisplay() { return Set(getenv("DISPLAY")); }

bool HaveSessionSoundSink() { return Set(getenv("PULSE_SERVER")) && Set(getenv("QOR_SINK_MONITOR")); }
