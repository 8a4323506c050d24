// One GoogleTest that needs the display, for the harness's test of the skip rule: it passes
// with a display, and without one skips or fails as tests/support/session_rule.h says.
#include <gtest/gtest.h>

#include "tests/support/session_rule.h"

TEST(SkipRuleProbe, NeedsTheDisplay) {
  QOR_REQUIRE_DISPLAY();
  SUCCEED();
}
