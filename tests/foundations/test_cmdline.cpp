/*
 * Checks the command line, number and file name helpers, mostly through tables whose rows hold an
 * input and the exact result. The switch and word helpers edit the line in place: what they
 * recognise is cut out, so the next call sees only the rest. For that reason each row works on its
 * own writable copy, and the tests compare the remaining text as well as the returned value. Where
 * a helper has a sized form, a small buffer shows how it truncates.
 */
#include "foundations/cmdline.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>

namespace {

// A line the helpers may edit in place, with room to spare.
struct Line {
  char text[256];
  // String literals must not be written to, so the text is copied. snprintf ends it within the
  // array, cutting input beyond 255 characters.
  explicit Line(const char* s) { snprintf(text, sizeof text, "%s", s); }
};

struct FlagRow {
  const char* line;
  char letter;
  bool found;
  // The whole line after the call. On a miss it equals the input, since nothing may be cut.
  const char* after;
};

TEST(Switches, FlagTable) {
  // Only the slash and the letter are cut, so "a /l b" keeps both blanks around the gap.
  const FlagRow rows[] = {
      {"/L", 'L', true, ""},
      {"a /l b", 'L', true, "a  b"},
      {"/L3", 'L', false, "/L3"},
      {"/Lx /L", 'L', true, "/Lx "},     // a word character after the letter: not a flag
      {"/L-3", 'L', true, "-3"},         // '-' ends a flag
      {"/X/Y", 'X', true, "/Y"},
      {"/X.", 'x', true, "."},
      {"/L\xFC", 'L', false, "/L\xFC"},  // a letter of a name, not a blank
      {"/-L", 'L', false, "/-L"},
      {"/[", '{', false, "/["},          // only letters fold case
      {"/[", '[', true, ""},
      {"x/", 'L', false, "x/"},
  };
  for (const FlagRow& r : rows) {
    Line line(r.line);
    EXPECT_EQ(GetSwitch(line.text, r.letter), r.found) << r.line;
    EXPECT_STREQ(line.text, r.after) << r.line;
  }
}

// One call cuts one occurrence. The third call therefore finds nothing, and the blank between the
// two switches is left.
TEST(Switches, GivenTwiceIsReadTwice) {
  Line line("/G /g");
  EXPECT_TRUE(GetSwitch(line.text, 'G'));
  EXPECT_TRUE(GetSwitch(line.text, 'G'));
  EXPECT_FALSE(GetSwitch(line.text, 'G'));
  EXPECT_STREQ(line.text, " ");
}

struct NumRow {
  const char* line;
  char letter;
  // Returned when no switch with this letter has digits behind it.
  s32 fallback;
  s32 value;
  const char* after;
};

TEST(Switches, NumberTable) {
  // A '-' counts as a sign only with a digit after it. GetSwitch would take "/L" out of "/L-3" and
  // leave "-3", so for a letter used both ways the number has to be read first. Values out of
  // range stop at the nearest s32 limit, and all their digits are still cut.
  const NumRow rows[] = {
      {"/l3", 'L', 0, 3, ""},
      {"/L", 'L', 7, 7, "/L"},
      {"/L-3 x", 'L', 0, -3, " x"},
      {"/F29.97", 'F', 0, 29, ".97"},  // the digits only
      {"/Lx /L5", 'L', 0, 5, "/Lx "},
      {"a /L12", 'L', 0, 12, "a "},
      {"/L-x", 'L', 9, 9, "/L-x"},
      {"/L99999999999", 'L', 0, INT32_MAX, ""},
      {"/L-99999999999", 'L', 0, INT32_MIN, ""},
      {"/L2147483647", 'L', 0, INT32_MAX, ""},
      {"/L-2147483648", 'L', 0, INT32_MIN, ""},
  };
  for (const NumRow& r : rows) {
    Line line(r.line);
    EXPECT_EQ(GetSwitchNum(line.text, r.letter, r.fallback), r.value) << r.line;
    EXPECT_STREQ(line.text, r.after) << r.line;
  }
}

struct StrRow {
  const char* line;
  char letter;
  bool found;
  const char* value;
  const char* after;
};

TEST(Switches, StringTable) {
  // A quoted value runs to the closing quote or the end of the line and loses its quotes; a bare
  // one ends at a blank or a slash. A letter with no value is passed over, so "/T /Tx" yields "x"
  // from the second switch.
  const StrRow rows[] = {
      {"/T\"a b\" /X", 'T', true, "a b", " /X"},
      {"/Tname/X", 'T', true, "name", "/X"},
      {"/tname rest", 'T', true, "name", " rest"},
      {"/T\"open", 'T', true, "open", ""},
      {"/T", 'T', false, "def", "/T"},
      {"/T /Tx", 'T', true, "x", "/T "},
      {"x /T\xFC" "ber.vxa", 'T', true, "\xFC" "ber.vxa", "x "},
  };
  for (const StrRow& r : rows) {
    Line line(r.line);
    char value[64];
    EXPECT_EQ(GetSwitchStr(line.text, r.letter, value, "def"), r.found) << r.line;
    EXPECT_STREQ(value, r.value) << r.line;
    EXPECT_STREQ(line.text, r.after) << r.line;
  }
}

TEST(Switches, StringSizedFormTruncates) {
  Line line("/Tabcdefgh /X");
  // Room for four characters and the terminator. The switch is still cut whole, so "efgh" does not
  // stay behind as stray text.
  char value[5];
  EXPECT_TRUE(GetSwitchStrN(line.text, 'T', value, sizeof value, "d"));
  EXPECT_STREQ(value, "abcd");
  EXPECT_STREQ(line.text, " /X");
  // The switch is gone by now, so the default is used, and it is truncated to the same size.
  EXPECT_FALSE(GetSwitchStrN(line.text, 'T', value, sizeof value, "a long default"));
  EXPECT_STREQ(value, "a lo");
}

struct FracRow {
  const char* line;
  s32 num;
  u32 den;
  const char* after;
};

TEST(Switches, FractionTable) {
  // Fractions come back in lowest terms: 23.976 is 23976/1000, and dividing both by 8 gives
  // 2997/125. A digit, or '-' and a digit, must follow the letter, so "/F.5" falls back to 25/1
  // although atofr reads ".5".
  const FracRow rows[] = {
      {"/F29.97 x", 2997, 100, " x"},
      {"/f30000;1001", 30000, 1001, ""},
      {"/F23.976/L", 2997, 125, "/L"},
      {"/F-7.5", -15, 2, ""},
      {"/Fx", 25, 1, "/Fx"},
      {"/F.5", 25, 1, "/F.5"},
  };
  for (const FracRow& r : rows) {
    Line line(r.line);
    // Starting values that no row expects, so an output left unwritten shows up.
    s32 num = -1;
    u32 den = 0;
    GetSwitchFractional(line.text, 'F', &num, &den, 25, 1);
    EXPECT_EQ(num, r.num) << r.line;
    EXPECT_EQ(den, r.den) << r.line;
    EXPECT_STREQ(line.text, r.after) << r.line;
  }
}

// "/-X" removes the X switches before it, values included, and then itself; later ones stay. In
// "/L3 /-L /L5" that leaves two blanks and "/L5". A "/-" with no letter vanishes without
// cancelling anything.
TEST(Switches, CancelTable) {
  const struct {
    const char* line;
    const char* after;
  } rows[] = {
      {"/L3 /-L /L5", "  /L5"},
      {"/a1 /A2 /-a x", "   x"},
      {"/-L /L5", " /L5"},
      {"/Lx/Ly /-L", " "},
      {"/T\"a b\" /x /-t", " /x "},
      {"/L3 /-", "/L3 "},
      {"/T\"unclosed /-T", ""},  // the value stops at the cancelling switch
      {"/[1 /-{", "/[1 "},
  };
  for (const auto& r : rows) {
    Line line(r.line);
    RemoveMinusSwitches(line.text);
    EXPECT_STREQ(line.text, r.after) << r.line;
  }
}

// Control characters count as blanks at the ends. Bytes such as 0xFC must not, though they are
// negative where char is signed.
TEST(Words, TrimTable) {
  const struct {
    const char* in;
    const char* out;
  } rows[] = {
      {"  a b \t", "a b"}, {"\x01x\x20", "x"}, {"", ""}, {"   ", ""},
      {"\xFC" "ber ", "\xFC" "ber"}, {"\xE9t\xE9", "\xE9t\xE9"},
  };
  for (const auto& r : rows) {
    Line a(r.in), b(r.in), c(r.in);
    Trim(a.text);
    TrimAscii(b.text);
    EXPECT_STREQ(a.text, r.out);
    EXPECT_STREQ(b.text, r.out);
    TrimL(c.text);
    // TrimL touches the left end only, so the expected text is the input minus its leading blanks:
    // "  a b \t" keeps its tail.
    EXPECT_EQ(std::string(c.text), std::string(r.in).substr(strspn(r.in, " \t\x01")));
  }
}

// The blanks behind the word are cut too, so the line then starts at the next word. A comma after
// blanks still belongs to the first word: "one , two" gives "one ,".
TEST(Words, FirstWordTable) {
  const struct {
    bool quoted;
    const char* line;
    const char* word;
    const char* after;
  } rows[] = {
      {false, "  one two", "one", "two"},
      {false, "one , two", "one ,", "two"},
      {false, "one, two", "one,", "two"},
      {false, "", "", ""},
      {false, "\xFC" "ber.vxa /x", "\xFC" "ber.vxa", "/x"},
      {true, "\"my file.vxa\" /L3", "my file.vxa", "/L3"},
      {true, "\"open name", "\"open name", ""},
      {true, "plain rest", "plain", "rest"},
      {true, "  \" a \"  ", "a", ""},
  };
  for (const auto& r : rows) {
    Line line(r.line);
    char word[64];
    if (r.quoted) {
      GetAndRemoveFirstQuoted(word, line.text);
    } else {
      GetAndRemoveFirst(word, line.text);
    }
    EXPECT_STREQ(word, r.word) << r.line;
    EXPECT_STREQ(line.text, r.after) << r.line;
  }
}

TEST(Words, FirstWordSizedFormTruncatesButCutsTheWholeWord) {
  Line line("\"a long name.vxa\" next");
  // Six characters and the terminator: the word is shortened, but its full quoted text leaves the
  // line.
  char word[7];
  GetAndRemoveFirstQuotedN(word, sizeof word, line.text);
  EXPECT_STREQ(word, "a long");
  EXPECT_STREQ(line.text, "next");
  // The size passed counts, not the array's: 3 leaves room for "ne".
  GetAndRemoveFirstN(word, 3, line.text);
  EXPECT_STREQ(word, "ne");
  EXPECT_STREQ(line.text, "");
}

// A lone quote is no pair and stays. AddBackslash trims blanks but puts the backslash after a
// closing quote, so quotes have to be removed first. "C:" gets none, because "C:\" would mean the
// root instead of the drive's current directory.
TEST(Words, QuotesAndBackslash) {
  const struct {
    const char* in;
    const char* unquoted;
    const char* slashed;
  } rows[] = {
      {"\"a b\"", "a b", "\"a b\"\\"}, {" \"x\" ", "x", "\"x\"\\"}, {"\"", "\"", "\"\\"},
      {"C:", "C:", "C:"},              {"dir\\", "dir\\", "dir\\"}, {"", "", ""},
      {" d ", "d", "d\\"},
  };
  for (const auto& r : rows) {
    Line a(r.in), b(r.in);
    RemoveQuotes(a.text);
    AddBackslash(b.text);
    EXPECT_STREQ(a.text, r.unquoted) << r.in;
    EXPECT_STREQ(b.text, r.slashed) << r.in;
  }
  // The text and its terminator fill the array, so there is no room for a backslash and the text
  // must stay as it is.
  char full[4] = "abc";
  AddBackslashN(full, sizeof full);
  EXPECT_STREQ(full, "abc");
}

TEST(Numbers, AtofrTable) {
  const struct {
    const char* text;
    s32 num;
    u32 den;
    // Characters read, taken from the returned end pointer. It is 0 when no number starts the
    // text, and 1 for "2;x", where the ';' has no number behind it and is not taken.
    size_t used;
  } rows[] = {
      {"29.97", 2997, 100, 5},   {"23.976", 2997, 125, 6}, {"30000;1001", 30000, 1001, 10},
      {"-7.5", -15, 2, 4},       {"0.5;0", 1, 1, 5},       {"abc", 0, 1, 0},
      {"6;4", 3, 2, 3},          {"a;b", 0, 1, 0},         {"2;x", 2, 1, 1},
      {".5", 1, 2, 2},           {"25 fps", 25, 1, 2},     {"", 0, 1, 0},
  };
  for (const auto& r : rows) {
    s32 num = 99;
    u32 den = 99;
    const char* end = atofr(r.text, &num, &den);
    EXPECT_EQ(num, r.num) << r.text;
    EXPECT_EQ(den, r.den) << r.text;
    EXPECT_EQ(size_t(end - r.text), r.used) << r.text;
  }
}

// Both numbers are divided by their greatest common divisor, unless one is zero: 0 and 5 stay as
// they are. 0xFFFFFFFF is 65537 * 65535, which exercises the full unsigned range.
TEST(Numbers, GcdTable) {
  const struct {
    u32 a, b, ra, rb;
  } rows[] = {{0, 5, 0, 5}, {6, 4, 3, 2}, {7, 0, 7, 0}, {12, 18, 2, 3}, {5, 5, 1, 1},
              {0xFFFFFFFF, 0xFFFF, 65537, 1}};
  for (const auto& r : rows) {
    u32 a = r.a, b = r.b;
    GCDNums(&a, &b);
    EXPECT_EQ(a, r.ra);
    EXPECT_EQ(b, r.rb);
  }
}

TEST(Numbers, DecimalText) {
  // The longest result, "-2147483648", has 11 characters and needs the terminator as well.
  char buf[12];
  const struct {
    u32 v;
    const char* text;
  } rows[] = {{0, "0"}, {42, "42"}, {0xFFFFFFFF, "-1"}, {0x80000000, "-2147483648"}};
  for (const auto& r : rows) {
    char* end = U32toa(buf, r.v);
    EXPECT_STREQ(buf, r.text);
    // The returned pointer stands on the terminator, so a caller can append there.
    EXPECT_EQ(end, buf + strlen(r.text));
  }
  EXPECT_EQ(atoU32("  42"), 42u);
  // The sign wraps into the unsigned range, which makes this the inverse of the "-1" printed
  // above.
  EXPECT_EQ(atoU32("-1"), 0xFFFFFFFFu);
  EXPECT_EQ(atoU32("+7x"), 7u);
  EXPECT_EQ(atoU32("x1"), 0u);
  const char* text = "a,b";
  EXPECT_EQ(findchar(text, ','), text + 1);
  EXPECT_EQ(findchar(text, ';'), nullptr);
}

TEST(Numbers, CommaNumTable) {
  const struct {
    u64 v;
    const char* text;
  } rows[] = {{0, "0"},
              {999, "999"},
              {1000, "1,000"},
              {1234567, "1,234,567"},
              {UINT64_MAX, "18,446,744,073,709,551,615"}};
  for (const auto& r : rows) {
    // The largest value takes 20 digits, 6 commas and the terminator: 27 bytes.
    char buf[27];
    EXPECT_EQ(CommaNum(buf, r.v), buf);
    EXPECT_STREQ(buf, r.text);
  }
}

// From a minute up, two units are shown and the rest is dropped, not rounded: 0xFFFFFFFF ms is
// 1193 hours, 2 minutes and 47 seconds. The second unit appears even when it is zero.
TEST(Numbers, ElapsedTimeTable) {
  const struct {
    u32 ms;
    const char* text;
  } rows[] = {
      {0, "0 milliseconds"},        {1, "1 millisecond"},          {999, "999 milliseconds"},
      {1000, "1 second"},           {45000, "45 seconds"},         {60000, "1 minute 0 seconds"},
      {65000, "1 minute 5 seconds"}, {121000, "2 minutes 1 second"}, {3600000, "1 hour 0 minutes"},
      {7260000, "2 hours 1 minute"}, {0xFFFFFFFF, "1193 hours 2 minutes"},
  };
  for (const auto& r : rows) {
    char buf[32];
    EXPECT_EQ(GetElapsedTime(buf, r.ms), buf);
    EXPECT_STREQ(buf, r.text);
  }
  char small[8];
  GetElapsedTimeN(small, sizeof small, 7260000);
  EXPECT_STREQ(small, "2 hours");
}

// Positive values divide 100000, so 30 gives 3333; quotients of 4 and 1 both come out as 5, and 0
// stays 0. Negative values lose their sign, and down to -1500 they are also multiplied by 100.
// INT32_MIN has no positive counterpart and gives INT32_MAX.
TEST(Numbers, MakeFrameRateTable) {
  const struct {
    s32 v, rate;
  } rows[] = {{0, 0},       {-1501, 1501},      {-1500, 150000},       {-1, 100},
              {1, 100000},  {30, 3333},         {20001, 5},            {100000, 5},
              {200000, 0},  {INT32_MIN, INT32_MAX}, {-2000000000, 2000000000}};
  for (const auto& r : rows) EXPECT_EQ(MakeFrameRate(r.v), r.rate) << r.v;
}

TEST(Names, HasExtensionTable) {
  const struct {
    const char* name;
    // Offset of the last dot behind the last backslash or colon; a dot in a directory name does
    // not count.
    ptrdiff_t dot;  // -1: none
  } rows[] = {{"a.vxa", 1},   {"dir.x\\file", -1}, {"C:file", -1}, {"file", -1},
              {".hidden", 0}, {"a.b.c", 3},        {"", -1},       {"C:.x", 2}};
  for (const auto& r : rows) {
    const char* dot = HasExtension(r.name);
    EXPECT_EQ(dot ? dot - r.name : -1, r.dot) << r.name;
  }
}

// The number's hex digits become letters from A for 0 to P for 15, lowest first, and the prefix
// covers the leading ones. 0x12345678 gives IHGFEDCB, and "VX" over it makes VXGFEDCB. A prefix is
// cut to eight characters, which leave no place for the number.
TEST(Names, TempNameByteForByte) {
  const struct {
    const char* dir;
    const char* prefix;
    u32 number;
    const char* name;
  } rows[] = {
      {"C:\\tmp\\", "VX", 0x12345678, "C:\\tmp\\VXGFEDCB.AAA"},
      {"", "LONGPREFIX", 1, "LONGPREF.AAA"},
      {"d\\", "", 0, "d\\AAAAAAAA.AAA"},
      {"", "Q", 0xFFFFFFFF, "QPPPPPPP.AAA"},
  };
  for (const auto& r : rows) {
    char buf[64];
    // The fill pattern lets the check below notice a byte written behind the terminator.
    memset(buf, 0x55, sizeof buf);
    EXPECT_EQ(GetTempName(buf, r.dir, r.prefix, r.number), buf);
    EXPECT_STREQ(buf, r.name);
    EXPECT_EQ(buf[strlen(r.name) + 1], 0x55) << "wrote past the terminator";
  }
  char small[5];
  GetTempNameN(small, sizeof small, "C:\\tmp\\", "X", 0);
  EXPECT_STREQ(small, "C:\\t");
}

// Letters fold to upper case: '[' (0x5B) sorts after 'A' (0x41) but would sort before 'a' (0x61).
// Bytes compare as unsigned, and a text that is the start of another sorts first.
TEST(Names, CompareNoCaseTable) {
  const struct {
    const char *a, *b;
    s32 result;
  } rows[] = {{"abc", "ABC", 0}, {"a", "b", -1}, {"B", "a", 1},  {"ab", "a", 1},
              {"", "", 0},       {"[", "a", 1},  {"\xFC", "a", 1}, {"A", "ab", -1}};
  for (const auto& r : rows) EXPECT_EQ(CompareNoCase(r.a, r.b), r.result) << r.a << " " << r.b;
}

TEST(Names, PiecesSplitAndJoin) {
  FilePieces p;
  // The directory keeps its final backslash and the extension its dot, so joining only has to put
  // the pieces together.
  SplitFilePieces("C:\\dir.x\\sub\\name.tar.gz", &p);
  EXPECT_STREQ(p.drive, "C:");
  EXPECT_STREQ(p.dir, "\\dir.x\\sub\\");
  EXPECT_STREQ(p.name, "name.tar");
  EXPECT_STREQ(p.ext, ".gz");
  char out[64];
  // The four flags select drive, directory, name and extension, in that order.
  JoinFilePieces(out, sizeof out, p, true, true, false, false);
  EXPECT_STREQ(out, "C:\\dir.x\\sub\\");
  JoinFilePieces(out, sizeof out, p, false, false, true, true);
  EXPECT_STREQ(out, "name.tar.gz");
  // The same structure is used again, so the empty drive and extension also show that the earlier
  // pieces were cleared.
  SplitFilePieces("dir.x\\file", &p);
  EXPECT_STREQ(p.drive, "");
  EXPECT_STREQ(p.name, "file");
  EXPECT_STREQ(p.ext, "");
}

}  // namespace
