// A list file written by the front end's list editor, read back by the graphics input: the
// editor loads a list from one folder, its fields set an entry's switches, and it saves the
// list into another folder through its own save path (the list's folder put in front of bare
// names, comment and empty lines kept, CR LF). GFileOpen must then deliver every entry's
// frames, in order and with their pixels, from stills on disk.
#include <gtest/gtest.h>
#include <stdio.h>
#include <windows.h>

#include <string>
#include <vector>

#include "frontend/list_edit.h"
#include "frontend/names.h"
#include "media/imaging/imaging.h"
#include "tests/frontend/fake_effects.h"
#include "tests/media/graphics_input/gfile_fixtures.h"

namespace {

const u32 kWidth = 7, kHeight = 5;

// Still number n: every pixel different, and no two stills alike.
u32 StillPixel(u32 n, u32 x, u32 y) {
  const u32 red = 250 - 15 * n, green = 30 * y + 3 * n, blue = 11 * x + n;
  return (red << 16) | (green << 8) | blue;
}

// The still whose every pixel the delivered frame shows; 0 for none of them.
u32 StillOf(const GFile* g) {
  for (u32 n : {1u, 2u, 5u, 11u, 12u, 13u}) {
    bool same = true;
    for (u32 y = 0; y < kHeight && same; ++y)
      for (u32 x = 0; x < kWidth && same; ++x)
        same = (GFilePixel32(g, x, y) & 0xFFFFFF) == StillPixel(n, x, y);
    if (same) return n;
  }
  return 0;
}

void SaveStill(const std::string& name, u32 n) {
  KitImage image{};
  ASSERT_EQ(allocimage(&image, s32(kWidth), s32(kHeight), 24), KIT_OK);
  for (u32 y = 0; y < kHeight; ++y) {
    u8* row = image.Pixels + size_t(kHeight - 1 - y) * image.Pitch;  // bottom row first
    for (u32 x = 0; x < kWidth; ++x) {
      const u32 v = StillPixel(n, x, y);
      row[3 * x] = u8(v), row[3 * x + 1] = u8(v >> 8), row[3 * x + 2] = u8(v >> 16);
    }
  }
  EXPECT_EQ(savebmp(name.c_str(), &image, KIT_BMP_PLAIN), KIT_OK) << name;
  freeimage(&image);
}

std::string Folder(const std::string& leaf) {
  const std::string f = GFileTempName(leaf) + "\\";
  CreateDirectoryA(f.c_str(), nullptr);
  return f;
}

// ---- The editor's files on disk, replaced through a temporary file as the program does.

std::string DiskFullName(const std::string& name, const std::string& folder) {
  char full[MAX_PATH];
  const std::string joined = FrontEndJoinFolder(folder, name);
  const DWORD n = GetFullPathNameA(joined.c_str(), MAX_PATH, full, nullptr);
  return n && n < MAX_PATH ? std::string(full) : joined;
}

bool DiskRead(const std::string& name, std::string* bytes) {
  FILE* f = fopen(name.c_str(), "rb");
  if (!f) return false;
  char buf[4096];
  size_t n;
  bytes->clear();
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes->append(buf, n);
  fclose(f);
  return true;
}

bool DiskReplace(const std::string& name, const std::string& bytes) {
  const std::string temp = name + ".new";
  FILE* f = fopen(temp.c_str(), "wb");
  if (!f) return false;
  const bool written = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (fclose(f) != 0 || !written) return false;
  return MoveFileExA(temp.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

const ListFileStore kDisk = {DiskFullName, DiskRead, DiskReplace};

// The script run while the editor shows.
std::string g_savedAs;
bool g_saved;

void EditAndSave(ListEditor* e) {
  // Line 3 is "b.bmp": three times through the loop field.
  ListEditSelect(e, 3);
  e->Fields[kFieldLoop] = "3";
  ListEditUpdateLine(e);
  // Line 4 is the sequence: from its second number on, through the start field.
  ListEditSelect(e, 4);
  e->Fields[kFieldStart] = "2";
  ListEditUpdateLine(e);
  e->Name = g_savedAs;
  g_saved = ListEditSave(e);
}

TEST(GFileEditedList, AListSavedByTheEditorDeliversEveryEntry) {
  const std::string stills = Folder("stills"), lists = Folder("lists"), away = Folder("away");
  SaveStill(stills + "a.bmp", 1);
  SaveStill(stills + "b.bmp", 2);
  for (u32 n = 1; n <= 3; ++n) SaveStill(stills + "s" + std::to_string(n) + ".bmp", 10 + n);
  SaveStill(away + "c.bmp", 5);
  // The list as a user left it beside the stills: a comment, an empty line, bare names, a
  // sequence and an entry with its own folder.
  const std::string original = "# stills for the card\r\na.bmp\r\n\r\nb.bmp\r\ns?.bmp*1-3\r\n" +
                               away + "c.bmp /E1\r\n";
  GFileWriteFile(stills + "old.lst", std::vector<u8>(original.begin(), original.end()));

  FrontEnd fe = FakeFrontEnd();
  g_savedAs = lists + "saved.lst";
  g_saved = false;
  ListEditShow(fe, "\"" + stills + "old.lst\"", kDisk, EditAndSave);
  ASSERT_TRUE(g_saved);

  std::string saved;
  ASSERT_TRUE(DiskRead(g_savedAs, &saved));
  EXPECT_EQ(saved, "# stills for the card\r\n" + stills + "a.bmp\r\n\r\n" + stills + "b.bmp /L3\r\n" +
                       stills + "s?.bmp*1-3 /S2\r\n" + away + "c.bmp /E1\r\n");

  GFileArgs args;
  args.Name = g_savedAs;
  g_gfileMessages.clear();
  GFile* g = GFileOpenWith(args);
  ASSERT_NE(g, nullptr) << (g_gfileMessages.empty() ? "" : g_gfileMessages.back().first);
  EXPECT_EQ(g->Kind, u32(GFILE_LIST));
  EXPECT_EQ(g->Width, kWidth);
  EXPECT_EQ(g->Height, kHeight);
  // a once, b three times, s2 and s3, c once.
  const std::vector<u32> stillOfFrame = {1, 2, 2, 2, 12, 13, 5};
  ASSERT_EQ(g->OutputFrameCount, stillOfFrame.size());
  for (size_t f = 0; f < stillOfFrame.size(); ++f) {
    ASSERT_EQ(GFileGetPlain(g), 1) << "frame " << f;
    EXPECT_EQ(StillOf(g), stillOfFrame[f]) << "frame " << f;
  }
  GFileClose(g);
  for (const char* leaf : {"a.bmp", "b.bmp", "s1.bmp", "s2.bmp", "s3.bmp", "old.lst"})
    DeleteFileA((stills + leaf).c_str());
  DeleteFileA((away + "c.bmp").c_str());
  DeleteFileA(g_savedAs.c_str());
  for (const std::string& folder : {stills, lists, away}) RemoveDirectoryA(folder.c_str());
}

}  // namespace
