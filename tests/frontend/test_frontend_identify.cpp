// Identification by the first bytes, and the string block of player program files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/identify.h"
#include "tests/frontend/fake_effects.h"

namespace {

// A string-table block of 16 strings as a program file holds it: each a length, then the text.
std::vector<u16> Block(const std::vector<std::u16string>& strings) {
  std::vector<u16> units;
  for (size_t i = 0; i < 16; ++i) {
    const std::u16string s = i < strings.size() ? strings[i] : u"";
    units.push_back(u16(s.size()));
    units.insert(units.end(), s.begin(), s.end());
  }
  return units;
}

std::u16string Padded(const std::u16string& text, size_t length) {
  return text + std::u16string(length - text.size(), u'~');
}

TEST(FrontEndIdentify, MagicTable) {
  const struct {
    const char* bytes;
    size_t count;
    VideoKind kind;
  } cases[] = {
      {"VXAf", 4, kVideoVexa},     {"VXAg", 4, kVideoVexa},    {"VXAh", 4, kVideoVexa},
      {"VXAi", 4, kVideoVexa},     {"VXAb", 4, kVideoOldVexa}, {"VXAj", 4, kVideoOldVexa},
      {"VXA\0", 4, kVideoOldVexa}, {"PLM2", 4, kVideoPlimmer}, {"PLM4", 4, kVideoPlimmer},
      {"PLM3", 4, kVideoNone},     {"plm2", 4, kVideoNone},    {"vxai", 4, kVideoNone},
      {"VXA", 3, kVideoNone},      {"", 0, kVideoNone},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FrontEndClassifyMagic(reinterpret_cast<const u8*>(c.bytes), c.count), c.kind)
        << c.bytes;
}

TEST(FrontEndIdentify, FilesByName) {
  FrontEnd fe = FakeFrontEnd();
  PutFile("C:\\media\\a.vxa", "VXAi and the rest");
  PutFile("C:\\media\\p.plm", "PLM4...");
  PutFile("C:\\media\\three.vxa", "VXA");
  PutFile("C:\\media\\p3.plm", "PLM3....");
  PutFile("D:\\clips\\full.vxa", "VXAg....");
  PutFile("\\\\server\\share\\u.vxa", "VXAf....");
  const struct {
    const char* list;
    VideoKind kind;
  } cases[] = {
      {"\"a.vxa\"", kVideoVexa},
      {"A.VXA", kVideoVexa},
      {"\"p.plm\" \"a.vxa\"", kVideoPlimmer},  // the first name counts
      {"three.vxa", kVideoNone},               // three bytes
      {"p3.plm", kVideoNone},
      {"missing.vxa", kVideoNone},
      {"\"D:\\clips\\full.vxa\"", kVideoVexa},  // a full path is not joined to Path
      {"\\\\server\\share\\u.vxa", kVideoVexa},
      {"", kVideoNone},
  };
  for (const auto& c : cases) EXPECT_EQ(FrontEndIdentify(fe, c.list, true), c.kind) << c.list;
  EXPECT_TRUE(TakeLog().empty()) << "no box for these";
}

TEST(FrontEndIdentify, OldRevisionIsReported) {
  FrontEnd fe = FakeFrontEnd();
  PutFile("C:\\media\\old.vxa", "VXAb....");
  EXPECT_EQ(FrontEndIdentify(fe, "old.vxa", false), kVideoOldVexa);
  EXPECT_EQ(TakeLog(), std::vector<std::string>{
                           "box Notice...: This Vexa file uses an old or beta Vexa file format - "
                           "please re-Vexa the original video file."});
}

TEST(FrontEndIdentify, PlayerProgramWithAVideo) {
  FrontEnd fe = FakeFrontEnd();
  PutPlayerProgram("C:\\media\\x.exe", "/l3 /q:1234", "VXAi");
  EXPECT_EQ(FrontEndIdentify(fe, "\"x.exe\"", true), kVideoVexa);
  EXPECT_EQ(fe.EmbeddedOffset, 1234);
  EXPECT_EQ(fe.EmbeddedSwitches, "/l3 /q");
  // Without looking inside, the program file itself is read, and the last findings cleared.
  EXPECT_EQ(FrontEndIdentify(fe, "\"x.exe\"", false), kVideoNone);
  EXPECT_EQ(fe.EmbeddedOffset, 0);
  EXPECT_EQ(fe.EmbeddedSwitches, "");
  // A screensaver counts; a player program without string tables is read from 0.
  PutPlayerProgram("C:\\media\\s.SCR", ":1234", "VXAi");
  EXPECT_EQ(FrontEndIdentify(fe, "s.SCR", true), kVideoVexa);
  PutFile("C:\\media\\plain.exe", "VXAh");
  EXPECT_EQ(FrontEndIdentify(fe, "plain.exe", true), kVideoVexa);
  EXPECT_EQ(fe.EmbeddedOffset, 0);
  // Only program files are looked into.
  PutPlayerProgram("C:\\media\\y.vxa", ":1234", "VXAi");
  EXPECT_EQ(FrontEndIdentify(fe, "y.vxa", true), kVideoNone);
}

TEST(FrontEndIdentify, StringBlockReading) {
  const struct {
    std::vector<u16> block;
    const char* switches;
    s32 offset;
  } cases[] = {
      {Block({Padded(u"/l3 /q:1234", 512)}), "/l3 /q", 1234},
      {Block({u"", Padded(u"", 40)}), "", 0},
      {Block({Padded(u"/s", 512)}), "/s", 0},
      // A length whose low byte is a letter adds no letter: only the strings' own text counts.
      {Block({Padded(u"/l3 :77", 0x41)}), "/l3 ", 77},
      {Block({u"ab", u"cd:5"}), "abcd", 5},
      {Block({Padded(u"/q:99999999999", 512)}), "/q", 0},  // no offset beyond 31 bits
      {Block({Padded(u"/x:a /y:12", 512)}), "/xa /y", 12},
      {Block({Padded(u"~/l1~:8", 512)}), "~/l1~", 8},  // only trailing padding is cut
      {{600, u'/', u'k', u':', u'4'}, "/k", 4},        // a length past the block's end
      {{}, "", 0},
  };
  for (const auto& c : cases) {
    const EmbeddedCommand e = FrontEndParseStringBlock(c.block.data(), c.block.size());
    EXPECT_EQ(e.Switches, c.switches);
    EXPECT_EQ(e.Offset, c.offset) << c.switches;
  }
  const EmbeddedCommand longOne =
      FrontEndParseStringBlock(Block({std::u16string(400, u'z')}).data(), 400 + 16);
  EXPECT_EQ(longOne.Switches, std::string(255, 'z'));
}

}  // namespace
