// Whether a test runs where the test session's services must be there: under CI, or inside
// tests/harness/session. There a missing display or media framework fails a test; elsewhere
// the test skips.
#ifndef TESTS_SUPPORT_SESSION_H
#define TESTS_SUPPORT_SESSION_H

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

inline bool SessionRequired() {
  const char* ci = getenv("CI");
  const char* session = getenv("QOR_SESSION_DIR");
  return (ci && strcmp(ci, "true") == 0) || (session && *session);
}

// Use where a service is missing: fails inside the session or under CI, else skips.
#define SESSION_SERVICE_MISSING(what)                                            \
  do {                                                                           \
    if (SessionRequired()) FAIL() << what << " is missing in the test session";  \
    GTEST_SKIP() << what << " is missing (run inside tests/harness/session)";    \
  } while (0)

#endif
