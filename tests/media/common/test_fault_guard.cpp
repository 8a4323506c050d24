// Crash guards: faults of every kind the guard takes return to it (again and again), guards nest
// on a thread and threads keep their own, C++ exceptions inside a guarded call are left to
// their handlers, and warnings go out once per place.
#include <gtest/gtest.h>
#include <windows.h>

#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "media/common/fault_guard.h"

namespace {

// The pointer itself is volatile, so the optimizer must load it at each use and cannot reason from
// a known bad address. Address 64 lies in the lowest page, which Windows keeps unmapped for
// ordinary programs.
int* volatile gNowhere = reinterpret_cast<int*>(uintptr_t(64));
volatile int gZero = 0;
volatile size_t gCopyBytes = 4096;
volatile double gHalf = 0.5;

// The access goes through a volatile int because an ordinary read with a discarded result could be
// dropped, and then nothing would fault.
void ReadNowhere() { (void)*static_cast<volatile int*>(gNowhere); }
void WriteNowhere() { *static_cast<volatile int*>(gNowhere) = 1; }
void DivideByZero() {
  volatile int quotient = 7 / gZero;
  (void)quotient;
}
void IllegalInstruction() { __builtin_trap(); }
// A fault inside a system library rather than in our own code.
void CopyFromNowhere() {
  // The target holds 4096 bytes, the same as gCopyBytes, so only the source address can fault. The
  // volatile length keeps the copy size unknown when compiling, which discourages replacing the
  // call with inline moves.
  static char to[4096];
  memcpy(to, gNowhere, gCopyBytes);
}
// Each level needs a frame of at least 4096 bytes. Adding room[0] after the inner call returns
// keeps that frame in use, so the recursion cannot become a loop that uses no stack. Testing the
// volatile gZero hides that the recursion has no end.
int Deeper(int depth) {
  volatile char room[4096];
  room[depth % 4096] = char(depth);
  return gZero == 0 ? Deeper(depth + 1) + room[0] : 0;
}
void OverflowTheStack() { (void)Deeper(0); }

struct FaultCase {
  const char* Name;
  void (*Call)();
  DWORD Code;
};

TEST(FaultGuard, EveryKindOfFaultReturnsToTheGuardEveryTime) {
  const FaultCase cases[] = {
      {"read of an unmapped address", ReadNowhere, EXCEPTION_ACCESS_VIOLATION},
      {"write to an unmapped address", WriteNowhere, EXCEPTION_ACCESS_VIOLATION},
      {"inside a system library", CopyFromNowhere, EXCEPTION_ACCESS_VIOLATION},
      {"integer division by zero", DivideByZero, EXCEPTION_INT_DIVIDE_BY_ZERO},
      {"illegal instruction", IllegalInstruction, EXCEPTION_ILLEGAL_INSTRUCTION},
      {"stack overflow", OverflowTheStack, EXCEPTION_STACK_OVERFLOW},
  };
  for (const FaultCase& c : cases) {
    // Three times: a guard that took a fault (a stack overflow included) guards again.
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(std::string(c.Name) + ", round " + std::to_string(round));
      // Computed before the fault and compared after it: 0.5 * 3 is exactly 1.5, so plain equality
      // works. The value may sit in a register across the guarded call, where a guard that failed
      // to restore registers would spoil it.
      const double kept = gHalf * 3;
      bool after = false;
      u32 code = 0;
      EXPECT_FALSE(FaultGuarded([&] {
        c.Call();
        after = true;
      }, &code));
      EXPECT_FALSE(after);
      EXPECT_EQ(code, c.Code);
      EXPECT_EQ(kept, 1.5);
    }
  }
}

TEST(FaultGuard, ACallThatReturnsIsUntouched) {
  int result = 0;
  // Starts at a value other than 0, so the check below proves that a call without a fault also
  // writes the code.
  u32 code = 123;
  EXPECT_TRUE(FaultGuarded([&] { result = 42; }, &code));
  EXPECT_EQ(result, 42);
  EXPECT_EQ(code, 0u);
}

TEST(FaultGuard, InnerGuardsTakeTheirFaultsAndTheOuterCallGoesOn) {
  std::vector<std::string> trail;
  u32 innerCode = 0, outerCode = 0;
  const bool outer = FaultGuarded([&] {
    trail.push_back(FaultGuarded([] {}) ? "inner returned" : "inner faulted");
    trail.push_back(FaultGuarded([] { WriteNowhere(); }, &innerCode) ? "inner returned"
                                                                     : "inner faulted");
    // Three deep: the fault goes to the innermost guard only.
    trail.push_back(FaultGuarded([&] {
                      // This push happens while the argument of the enclosing push_back is still
                      // being evaluated, so "deepest faulted" lands in the trail before "middle
                      // returned".
                      trail.push_back(FaultGuarded([] { DivideByZero(); }) ? "deepest returned"
                                                                           : "deepest faulted");
                    })
                        ? "middle returned"
                        : "middle faulted");
    // With the inner guards gone, the outer one takes the next fault.
    ReadNowhere();
    trail.push_back("outer went on after its own fault");
  }, &outerCode);
  EXPECT_FALSE(outer);
  EXPECT_EQ(innerCode, u32(EXCEPTION_ACCESS_VIOLATION));
  EXPECT_EQ(outerCode, u32(EXCEPTION_ACCESS_VIOLATION));
  // Four entries only: the fault in ReadNowhere abandons the rest of the outer call, so its last
  // push never runs.
  const std::vector<std::string> expected = {"inner returned", "inner faulted", "deepest faulted",
                                             "middle returned"};
  EXPECT_EQ(trail, expected);
}

TEST(FaultGuard, CppExceptionsInsideTheCallAreLeftToTheirHandlers) {
  int caught = 0;
  // On Windows a C++ throw can travel through the same exception machinery as a fault. A guard
  // that took it would return false and leave caught at 0.
  EXPECT_TRUE(FaultGuarded([&] {
    try {
      throw 42;
    } catch (int v) {
      caught = v;
    }
  }));
  EXPECT_EQ(caught, 42);
}

TEST(FaultGuard, EachThreadFaultsIntoItsOwnGuard) {
  std::atomic<int> taken{0};
  auto work = [&] {
    for (int i = 0; i < 300; ++i) {
      u32 code = 0;
      const bool outer = FaultGuarded([&] {
        // A round adds two: one when the inner guard takes the write fault with the right code,
        // one when the outer call then returns normally. Three threads of 300 rounds give 1800.
        if (!FaultGuarded([] { WriteNowhere(); }, &code) && code == EXCEPTION_ACCESS_VIOLATION)
          ++taken;
      });
      if (outer) ++taken;
    }
  };
  std::thread a(work), b(work);
  work();
  a.join();
  b.join();
  EXPECT_EQ(taken.load(), 3 * 300 * 2);
}

struct Message {
  std::string Text;
  s32 Level;
  bool operator==(const Message& o) const { return Text == o.Text && Level == o.Level; }
};
// Global because the callback is a plain function without a context argument; the test clears it
// before use.
std::vector<Message> gMessages;
s32 QORAPI Record(const char* text, s32 level) {
  gMessages.push_back({text, level});
  return 0;
}

TEST(FaultWarning, OncePerPlaceAndOnlyWhenDelivered) {
  static FaultWarning reading, writing;
  gMessages.clear();
  FaultWarnOnce(&reading, nullptr, "not delivered");  // no callback: the place stays unused
  FaultWarnOnce(&reading, Record, "reading crashed");
  FaultWarnOnce(&reading, Record, "reading crashed again");
  FaultWarnOnce(&writing, Record, "writing crashed");
  FaultWarnOnce(&writing, Record, "writing crashed again");
  const std::vector<Message> expected = {{"reading crashed", MESSAGE_WARNING},
                                         {"writing crashed", MESSAGE_WARNING}};
  EXPECT_EQ(gMessages, expected);
  // The delivered warning above already used up this place, so both functions work on the same
  // state.
  EXPECT_FALSE(FaultWarnFirstTime(&reading));
  static FaultWarning fresh;
  EXPECT_TRUE(FaultWarnFirstTime(&fresh));
  EXPECT_FALSE(FaultWarnFirstTime(&fresh));
}

}  // namespace
