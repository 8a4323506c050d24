// Every command line the front end builds and every batch line, with their exact blanks.
#include <gtest/gtest.h>

#include "frontend/commands.h"

namespace {

// The blank makes a missing quote around a program path show up. The folder ends in a backslash,
// as the builders append the program name directly to it.
const std::string T = "C:\\Qor Tools\\";  // a tools folder with a blank

// Blanks are compared exactly. Switches bring their own leading blank, so " /z" follows two
// blanks, and empty switches still leave the separators around them. The offset after "|" is kept
// for the players and the mixer, dropped by the EXE builder, and added by the analyzer even when
// it is 0.
TEST(FrontEndCommands, EveryCommandLine) {
  const struct {
    // Holds the finished line beside the expected one. The last row passes a negative window
    // number, which must be written as signed decimal, "/#-5".
    std::string built, expected;
  } cases[] = {
      {CommandPlainPlay(T, kFamilyVexa, " \"a.vxa\" \"b c.vxa\"", 4660),
       "\"C:\\Qor Tools\\VexaPlay.exe\"  \"a.vxa\" \"b c.vxa\" /! /#4660 "},
      {CommandPlainPlay(T, kFamilyPlimmer, " \"p.plm\"", 4660),
       "\"C:\\Qor Tools\\PlimPlw.exe\"  \"p.plm\" /! /#4660 "},
      {CommandPlayerOptions(T, kFamilyVexa, "\"a.vxa\" \"x.exe|1234\"", " /l3 /q", 4660),
       "\"C:\\Qor Tools\\VexaPlay.exe\"  \"a.vxa\" \"x.exe|1234\"   /l3 /q /#4660 "},
      {CommandPlayerOptions(T, kFamilyPlimmer, "p q.plm", "", 4660),
       "\"C:\\Qor Tools\\PlimPlw.exe\" \"p q.plm\"  /#4660 "},
      {CommandCompressor(T, kFamilyVexa, "in.avi \"out put.vxa\"", " /q50", "", 4660),
       "\"C:\\Qor Tools\\Vexa.EXE\" in.avi \"out put.vxa\"  /q50  /#4660"},
      {CommandCompressor(T, kFamilyPlimmer, "in.avi out.plm", " /l104", "/@\"*C:\\T\\A.tmp\"", 7),
       "\"C:\\Qor Tools\\Plim.EXE\" in.avi out.plm  /l104 /@\"*C:\\T\\A.tmp\" /#7"},
      {CommandMixer(T, kFamilyVexa, "x.exe|1234", "s.wav", "o.vxa", " /t1", 4660),
       "\"C:\\Qor Tools\\VexaMix.EXE\" \"x.exe|1234\" \"s.wav\" \"o.vxa\"  /t1 /#4660"},
      {CommandMixer(T, kFamilyPlimmer, "v.plm", "s.wav", "o.plm", "", 4660),
       "\"C:\\Qor Tools\\PlimMix.EXE\" \"v.plm\" \"s.wav\" \"o.plm\"  /#4660"},
      {CommandConverter(T, "in.vxa", "out.avi", " /z", 4660),
       "\"C:\\Qor Tools\\VexaConv.EXE\" \"in.vxa\" \"out.avi\"  /z /#4660"},
      {CommandExeBuilder(T, "VexaPlay", "out.exe", " /l3", true, "\"a.vxa\" \"x.exe|99\"", 88),
       "\"C:\\Qor Tools\\QOR2EXE.EXE\" \"C:\\Qor Tools\\VexaPlay.exe\" \"out.exe\"  /l3 /o /#88 "
       "\"a.vxa\" \"x.exe\""},
      {CommandExeBuilder(T, "PlimPly", "o.exe", "", false, "\"p.plm\"", 88),
       "\"C:\\Qor Tools\\QOR2EXE.EXE\" \"C:\\Qor Tools\\PlimPly.exe\" \"o.exe\"   /#88 \"p.plm\""},
      {CommandExeBuilderList(T, "PlimPw6", 99), "\"C:\\Qor Tools\\PlimPw6\" /? /#99"},
      {CommandAnalyzer(T, "x.exe", 1234), "\"C:\\Qor Tools\\QORAna.EXE\" \"x.exe|1234\""},
      {CommandAnalyzer(T, "a b.vxa", 0), "\"C:\\Qor Tools\\QORAna.EXE\" \"a b.vxa|0\""},
      {CommandFileInfo(T, "a b.vxa", 4660), "\"C:\\Qor Tools\\QORInfo.EXE\" /#4660 \"a b.vxa\""},
      {CommandSystemInfo(T, 4660), "\"C:\\Qor Tools\\QORSIw.EXE\" /#4660"},
      {CommandBatchEditor(T, {"jobs.qlst"}, 4660),
       "\"C:\\Qor Tools\\QORBatch.EXE\" \"jobs.qlst\" /#4660"},
      {CommandBatchEditor(T, {"C:\\a b.vxa", "x.qlst"}, 4660),
       "\"C:\\Qor Tools\\QORBatch.EXE\" \"C:\\a b.vxa\" \"x.qlst\" /#4660"},
      {CommandBatchEditorDefault(T, 4660),
       "\"C:\\Qor Tools\\QORBatch.EXE\" \"C:\\Qor Tools\\Default.qlst\" /#4660 /D"},
      {CommandPlainPlay("C:\\T\\", kFamilyVexa, " \"a.vxa\"", -5),
       "\"C:\\T\\VexaPlay.exe\"  \"a.vxa\" /! /#-5 "},
  };
  for (const auto& c : cases) EXPECT_EQ(c.built, c.expected);
  // No hint file means no argument at all, not an empty "/@".
  EXPECT_EQ(HintArgument(""), "");
  EXPECT_EQ(HintArgument("C:\\Temp\\AB12.tmp"), "/@\"*C:\\Temp\\AB12.tmp\"");
}

TEST(FrontEndCommands, PlayerListQuoteRule) {
  // Between blanks when the list begins with a double quote, else between double quotes.
  EXPECT_EQ(CommandPlayerOptions("T\\", kFamilyVexa, "\"a.vxa\"", "", 1),
            "\"T\\VexaPlay.exe\"  \"a.vxa\"   /#1 ");
  // The list has no leading quote, so the command adds a pair. Giving the quoted list above a
  // second pair would break its names apart.
  EXPECT_EQ(CommandPlayerOptions("T\\", kFamilyVexa, "a.vxa", "", 1),
            "\"T\\VexaPlay.exe\" \"a.vxa\"  /#1 ");
  // An empty list does not begin with a quote either, so it takes the second path and leaves an
  // empty pair.
  EXPECT_EQ(CommandPlayerOptions("T\\", kFamilyVexa, "", "", 1), "\"T\\VexaPlay.exe\" \"\"  /#1 ");
}

// Unlike the command lines, most names here are quoted only if they contain a blank. For the EXE
// builder this covers the whole template path: "C:\Q T\VexaPlay.exe" is quoted, "C:\T\PlimPlw.exe"
// is not. The mixer keeps the offset in "x.exe|12", while the EXE builder turns "x.exe|5" into
// "x.exe". Where switches and hint are both empty, the mixer and converter lines end without a
// blank.
TEST(FrontEndCommands, BatchLines) {
  const struct {
    std::string built, expected;
  } cases[] = {
      {BatchLineFolder("C:\\media"), "cd C:\\media"},
      {BatchLineCompressor(kFamilyVexa, "in.avi out.vxa", " /q50", ""),
       "Vexa in.avi out.vxa  /q50"},
      {BatchLineCompressor(kFamilyPlimmer, "in.avi out.plm", "", "/@\"*h.tmp\""),
       "Plim in.avi out.plm  /@\"*h.tmp\""},
      {BatchLineCompressorJob(kFamilyVexa, "a b.avi", "out\\a b.vxa", " /q50", ""),
       "Vexa \"a b.avi\" \"out\\a b.vxa\"  /q50"},
      {BatchLineCompressorJob(kFamilyPlimmer, "a.avi", "a.plm", " /l104", "/@\"*h.tmp\""),
       "Plim a.avi a.plm  /l104 /@\"*h.tmp\""},
      {BatchLineMixer(kFamilyVexa, "x.exe|12", "s s.wav", "o.vxa", " /t1"),
       "VexaMix x.exe|12 \"s s.wav\" o.vxa  /t1"},
      {BatchLineMixer(kFamilyPlimmer, "v.plm", "s.wav", "o.plm", ""), "PlimMix v.plm s.wav o.plm"},
      {BatchLineConverter("a b.vxa", "c.avi", " /z"), "VexaConv \"a b.vxa\" c.avi  /z"},
      {BatchLineConverterJob("a.vxa", "o\\a.avi", ""), "VexaConv a.vxa o\\a.avi"},
      // The one-job line of the EXE builder keeps its blanks at the end.
      {BatchLineExeBuilder("C:\\Q T\\", "VexaPlay", "o.exe", " /l3", true,
                           "\"a.vxa\" \"x.exe|5\" "),
       "Qor2Exe \"C:\\Q T\\VexaPlay.exe\" o.exe  /l3 /o \"a.vxa\" \"x.exe\" "},
      {BatchLineExeBuilder("C:\\T\\", "PlimPlw", "o o.exe", "", false, "\"p.plm\""),
       "Qor2Exe C:\\T\\PlimPlw.exe \"o o.exe\"  \"p.plm\""},
      {BatchLineExeBuilderJob("C:\\T\\", "VexaPlay", "o\\a.exe", " /l3", true, "a b.vxa"),
       "Qor2Exe C:\\T\\VexaPlay.exe o\\a.exe  /l3 /o \"a b.vxa\""},
      {BatchLineExeBuilderJob("C:\\T\\", "VexaPlay", "o\\a.exe", "", false, "a.vxa"),
       "Qor2Exe C:\\T\\VexaPlay.exe o\\a.exe  a.vxa"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.built, c.expected);
}

// The output is the folder, the input's name without its own folder, and the extension of the
// kind. A backslash at the end of the folder is not doubled.
TEST(FrontEndCommands, BatchModeOutputs) {
  const struct {
    // When folder and path are equal the output is a bare name. "a.avi" gives "a.vxa", but "a.vxa"
    // would give itself and so becomes "New_a.vxa".
    const char *folder, *input;
    FileKind kind;
    const char *path, *output;
  } cases[] = {
      {"C:\\out", "a.avi", kKindVexa, "C:\\media", "C:\\out\\a.vxa"},
      {"C:\\out\\", "a.avi", kKindVexa, "C:\\media", "C:\\out\\a.vxa"},
      {"C:\\media", "a.avi", kKindVexa, "C:\\media", "a.vxa"},
      {"C:\\media", "a.vxa", kKindVexa, "C:\\media", "New_a.vxa"},
      {"C:\\out", "D:\\clips\\b.vxa", kKindAvi, "C:\\media", "C:\\out\\b.avi"},
      {"C:\\out", "img??.bmp*1-9", kKindAvi, "C:\\media", "C:\\out\\img.avi"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BatchModeOutput(c.folder, c.input, c.kind, c.path), c.output) << c.input;
}

}  // namespace
