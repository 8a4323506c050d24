// The tool dialogs as real windows: each template created from the program's resources with
// the one dialog procedure, over the scripted world of fake_effects (so no box or file dialog
// opens). Every control the dialog sets is compared with what its core says; input is driven
// as the user gives it (clicks, typed text, combo choices, keys in the popup menus); the named
// texts of the templates and combo boxes are held against the table.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "frontend/converter.h"
#include "frontend/converter_res.h"
#include "frontend/exe_builder.h"
#include "frontend/exe_builder_res.h"
#include "frontend/exe_builder_win.h"
#include "frontend/list_edit_res.h"
#include "frontend/list_edit_win.h"
#include "frontend/mixer.h"
#include "frontend/player_options.h"
#include "frontend/plim_compressor.h"
#include "frontend/plim_dialogs_res.h"
#include "frontend/tool_dialog_win.h"
#include "frontend/vexa_comp.h"
#include "frontend/vexa_dialogs_res.h"
#include "tests/frontend/dialog_texts.h"
#include "tests/frontend/fake_effects.h"
#include "tests/support/session_rule.h"

namespace {

std::string TextOf(HWND w) {
  char text[1024] = "";
  GetWindowTextA(w, text, sizeof text);
  return text;
}

std::string ClassOf(HWND w) {
  char cls[64] = "";
  GetClassNameA(w, cls, sizeof cls);
  return cls;
}

// One control as the user sees it.
struct ControlSnap {
  std::string Class, Text;
  bool Checked, Enabled, Visible;
  s32 Selection;
  std::vector<std::string> Entries;
};

BOOL CALLBACK SnapOne(HWND w, LPARAM lp) {
  auto* snaps = reinterpret_cast<std::multimap<int, ControlSnap>*>(lp);
  ControlSnap s;
  s.Class = ClassOf(w);
  s.Text = TextOf(w);
  s.Checked = SendMessageA(w, BM_GETCHECK, 0, 0) == BST_CHECKED && s.Class == "Button";
  s.Enabled = IsWindowEnabled(w) != FALSE;
  s.Visible = IsWindowVisible(w) != FALSE;
  s.Selection = -1;
  if (lstrcmpiA(s.Class.c_str(), "ComboBox") == 0) {
    s.Selection = s32(SendMessageA(w, CB_GETCURSEL, 0, 0));
    const int n = int(SendMessageA(w, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char entry[256] = "";
      SendMessageA(w, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(entry));
      s.Entries.push_back(entry);
    }
  }
  snaps->insert({GetDlgCtrlID(w), s});
  return TRUE;
}

// Every control of the dialog by id (the labels without an id under -1).
std::multimap<int, ControlSnap> Snapshot(HWND dialog) {
  std::multimap<int, ControlSnap> snaps;
  EnumChildWindows(dialog, SnapOne, reinterpret_cast<LPARAM>(&snaps));
  return snaps;
}

// The controls the dialog set are there, once each, and show what its core gave them.
void ExpectShown(HWND dialog, const DialogControls& c, const std::string& where) {
  const std::multimap<int, ControlSnap> snaps = Snapshot(dialog);
  auto one = [&](int id) -> const ControlSnap* {
    if (snaps.count(id) != 1) {
      ADD_FAILURE() << where << ": " << snaps.count(id) << " controls with id " << id;
      return nullptr;
    }
    return &snaps.find(id)->second;
  };
  for (const auto& e : c.Checks) {
    if (const ControlSnap* s = one(e.first)) {
      EXPECT_EQ(s->Checked, e.second) << where << " " << e.first;
    }
  }
  for (const auto& e : c.Texts) {
    if (const ControlSnap* s = one(e.first)) {
      EXPECT_EQ(s->Text, e.second) << where << " " << e.first;
    }
  }
  for (const auto& e : c.Selections) {
    if (const ControlSnap* s = one(e.first)) {
      EXPECT_EQ(s->Selection, e.second) << where << " " << e.first;
    }
  }
  // The enabling of whole ranges of ids (the converter's groups) names ids no control has.
  for (const auto& e : c.Enabled) {
    if (snaps.count(e.first) == 0) continue;
    if (const ControlSnap* s = one(e.first)) {
      EXPECT_EQ(s->Enabled, e.second) << where << " " << e.first;
    }
  }
  for (const auto& e : c.Menus) EXPECT_TRUE(one(e.first)) << where << " menu button " << e.first;
  for (const auto& s : snaps) EXPECT_TRUE(s.second.Visible) << where << " " << s.first;
}

INT_PTR CALLBACK PlainProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// The resource's own texts (a plain procedure: nothing rewritten) and, under the real
// procedure, the combo boxes' entries.
void ExpectNamedTexts(const char* name, HWND real, int fewestRows = 21) {
  HWND plain = CreateDialogParamA(GetModuleHandleA(nullptr), name, nullptr, PlainProc, 0);
  ASSERT_TRUE(plain) << name;
  const std::multimap<int, ControlSnap> entries = Snapshot(real);
  int rows = 0;
  for (size_t i = 0; i < kDialogTextCount; ++i) {
    const DialogText& t = kDialogTexts[i];
    if (strcmp(t.Template, name) != 0) continue;
    ++rows;
    const std::string where = std::string(name) + " " + std::to_string(t.Id) + " " + t.Text;
    HWND control = GetDlgItem(plain, t.Id);
    switch (t.Place) {
      case kTextCaption:
        EXPECT_EQ(TextOf(plain), t.Text) << where;
        break;
      case kTextOwn:
        ASSERT_TRUE(control) << where;
        EXPECT_EQ(TextOf(control), t.Text) << where;
        break;
      case kTextLabelBefore: {
        ASSERT_TRUE(control) << where;
        HWND label = GetWindow(control, GW_HWNDPREV);
        ASSERT_TRUE(label) << where;
        EXPECT_EQ(TextOf(label), t.Text) << where;
        break;
      }
      case kTextEntry: {
        ASSERT_EQ(entries.count(t.Id), 1u) << where;
        const std::vector<std::string>& e = entries.find(t.Id)->second.Entries;
        ASSERT_LT(size_t(t.Entry), e.size()) << where;
        EXPECT_EQ(e[size_t(t.Entry)], t.Text) << where;
        break;
      }
    }
  }
  EXPECT_GE(rows, fewestRows) << name;
  DestroyWindow(plain);
}

// One control of a template, where it lies in the dialog's client area.
struct PlacedControl {
  HWND Window;
  std::string Class, Text;
  RECT Rect;
  bool GroupBox;
};

std::vector<PlacedControl> PlacedControls(HWND dialog) {
  std::vector<PlacedControl> placed;
  for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    PlacedControl p{w, ClassOf(w), TextOf(w), {}, false};
    GetWindowRect(w, &p.Rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&p.Rect), 2);
    p.GroupBox = lstrcmpiA(p.Class.c_str(), "Button") == 0 &&
                 (GetWindowLongA(w, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
    placed.push_back(p);
  }
  return placed;
}

std::string Described(const PlacedControl& p) {
  return p.Class + " \"" + p.Text + "\" (id " + std::to_string(GetDlgCtrlID(p.Window)) + ")";
}

void Click(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  ASSERT_TRUE(button) << id;
  SendMessageA(button, BM_CLICK, 0, 0);
}

void Choose(HWND dialog, int id, int entry) {
  HWND box = GetDlgItem(dialog, id);
  ASSERT_TRUE(box) << id;
  SendMessageA(box, CB_SETCURSEL, WPARAM(entry), 0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
}

void Type(HWND dialog, int id, const char* text) { SetDlgItemTextA(dialog, id, text); }

// Handles what was posted to this thread's windows (a dialog's own close posts its Cancel).
void Pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

// Keys for a popup menu about to open: posted before it opens, they are the first its loop
// reads.
void PostKeys(HWND dialog, const std::vector<WPARAM>& keys) {
  for (WPARAM k : keys) {
    PostMessageA(dialog, WM_KEYDOWN, k, 0);
    PostMessageA(dialog, WM_KEYUP, k, 0xC0000000);
  }
}

class ToolDialogWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    fe = FakeFrontEnd();
    fe.Instance = GetModuleHandleA(nullptr);
  }
  // Creates the dialog modeless and shown, as it opens.
  HWND Open(const ToolDialogDesc& desc, ToolDialogContext* context) {
    context->Fe = &fe;
    window = ToolDialogWindow{&desc, context, false, false, kToolDialogStays, {}};
    HWND dialog = ToolDialogCreate(&window, nullptr);
    EXPECT_TRUE(dialog);
    if (dialog) ShowWindow(dialog, SW_SHOW);
    return dialog;
  }
  FrontEnd fe;
  ToolDialogWindow window;
};

TEST_F(ToolDialogWindows, Compressor) {
  QOR_REQUIRE_DISPLAY();
  fe.Switches[kSwitchVexaComp] = " /d50 /m2.5 /l-1 /;9 /i3 /z100 /b16 /c1";
  fe.VexaCompHint = "1 20";
  CompressorSession s{};
  s.Input = s.InOut = "clip.vxa";
  HWND d = Open(kVexaCompDialog, &s);
  ASSERT_TRUE(d);
  EXPECT_EQ(TextOf(d), "Vexa Compressor - clip.vxa ...");
  ExpectShown(d, window.Shown, "compressor");
  EXPECT_EQ(window.Shown.Texts[IDC_VC_OUTPUT], "New_clip.vxa");
  EXPECT_TRUE(Checked(d, IDC_VC_BY_PERCENT));
  EXPECT_FALSE(Enabled(d, IDC_VC_DATA_RATE));
  EXPECT_FALSE(Enabled(d, IDC_VC_AUDIO_LEVEL));
  ExpectNamedTexts("VEXACOMP", d);

  // Audio back on, a rate in bytes instead of a percentage, a new peak rate.
  Click(d, IDC_VC_COMPRESS_AUDIO);
  EXPECT_TRUE(Enabled(d, IDC_VC_AUDIO_LEVEL));
  EXPECT_TRUE(Enabled(d, IDC_VC_SOUND_FORMAT_LABEL));
  Click(d, IDC_VC_BY_DATA_RATE);
  EXPECT_FALSE(Checked(d, IDC_VC_BY_PERCENT));
  EXPECT_TRUE(Enabled(d, IDC_VC_DATA_RATE));
  EXPECT_FALSE(Enabled(d, IDC_VC_PERCENT));
  Type(d, IDC_VC_DATA_RATE, "300000");
  Click(d, IDC_VC_PEAK_BY_RATE);
  Type(d, IDC_VC_PEAK_RATE, "900000");
  // The group boxes: a click on the checked box clears it, another box is checked alone.
  Click(d, IDC_VC_EVEN_LINES);
  EXPECT_FALSE(Checked(d, IDC_VC_EVEN_LINES));
  Click(d, IDC_VC_TO_8_STEREO);
  EXPECT_TRUE(Checked(d, IDC_VC_TO_8_STEREO));
  EXPECT_FALSE(Checked(d, IDC_VC_TO_16_MONO));
  Choose(d, IDC_VC_SCALED_COMPRESSION, 5);
  // The scaling type's popup: the third entry is "Low quality (dupes or drops pixels)".
  PostKeys(d, {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
  Click(d, IDC_VC_SCALING_TYPE);
  Pump();
  Type(d, IDC_VC_HINT, "5 50");
  SendMessageA(d, WM_COMMAND, IDC_TOOL_CANCEL, 0);
  EXPECT_EQ(window.Result, IDC_TOOL_CANCEL);
  EXPECT_FALSE(IsWindowVisible(d));
  // "Compress audio:" is on again with no level: the compressor's own.
  EXPECT_EQ(fe.Switches[kSwitchVexaComp], " /d300000 /m900000 /p8 /;8 /z200 /i5 /b8 /c2");
  EXPECT_EQ(fe.VexaCompHint, "5 50");
  DestroyWindow(d);
}

TEST_F(ToolDialogWindows, CompressorInBatchModeAndItsButtons) {
  QOR_REQUIRE_DISPLAY();
  CompressorSession s{};
  s.Batch = true;
  s.Names = {"a.avi", "b.avi"};
  s.InOut = "\"a.avi\" \"b.avi\"";
  World().SaveChoice = "D:\\outs";
  HWND d = Open(kVexaCompDialog, &s);
  ASSERT_TRUE(d);
  ExpectShown(d, window.Shown, "batch");
  EXPECT_EQ(TextOf(GetDlgItem(d, IDC_VC_OUTPUT_GROUP)), " &Output directory info: ");
  EXPECT_EQ(TextOf(GetDlgItem(d, IDC_VC_OUTPUT)), "C:\\media");
  EXPECT_FALSE(Enabled(d, IDC_TOOL_RUN));
  Click(d, IDC_VC_BROWSE);
  EXPECT_EQ(TextOf(GetDlgItem(d, IDC_VC_OUTPUT)), "D:\\outs");
  // Defaults: every control back, the output field too.
  Click(d, IDC_VC_OVERWRITE);
  Click(d, IDC_TOOL_DEFAULTS);
  EXPECT_FALSE(Checked(d, IDC_VC_OVERWRITE));
  EXPECT_EQ(TextOf(GetDlgItem(d, IDC_VC_OUTPUT)), "C:\\media");
  Type(d, IDC_VC_OUTPUT, "");
  Click(d, IDC_TOOL_BATCH);
  EXPECT_EQ(window.Result, kToolDialogStays);
  Type(d, IDC_VC_OUTPUT, "D:\\outs");
  Click(d, IDC_TOOL_BATCH);
  EXPECT_EQ(window.Result, IDC_TOOL_BATCH);
  EXPECT_EQ(s.InOut, "D:\\outs");
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"folder dialog Choose the output directory...",
                                                 "current folder C:\\media",
                                                 "box Notice...: No output name chosen."}));
  DestroyWindow(d);
}

TEST_F(ToolDialogWindows, Mixer) {
  QOR_REQUIRE_DISPLAY();
  fe.Switches[kSwitchVexaMix] = " /p /b16 /c2 /y2";
  MixSession s{};
  s.Video = "v.vxa";
  s.Sound = "s.wav";
  HWND d = Open(kVexaMixDialog, &s);
  ASSERT_TRUE(d);
  EXPECT_EQ(TextOf(d), "Vexa Audio Mixer - v.vxa ...");
  ExpectShown(d, window.Shown, "mixer");
  EXPECT_TRUE(Checked(d, IDC_MIX_TO_16_STEREO));
  EXPECT_TRUE(Checked(d, IDC_MIX_AS_8_STEREO));
  ExpectNamedTexts("VEXAMIX", d);
  Click(d, IDC_MIX_AS_NON_SOUND);
  EXPECT_FALSE(Checked(d, IDC_MIX_AS_8_STEREO));
  Click(d, IDC_MIX_TO_16_STEREO);
  Click(d, IDC_MIX_LOOP);
  Type(d, IDC_MIX_TRACK, "3");
  Type(d, IDC_MIX_OUTPUT, " out ");
  Click(d, IDC_TOOL_RUN);
  EXPECT_EQ(window.Result, IDC_TOOL_RUN);
  EXPECT_EQ(s.Output, "out.vxa");
  EXPECT_EQ(s.Sound, "s.wav");
  EXPECT_EQ(fe.Switches[kSwitchVexaMix], " /l4 /t3 /y5");
  DestroyWindow(d);
}

TEST_F(ToolDialogWindows, PlayerOptions) {
  QOR_REQUIRE_DISPLAY();
  fe.Switches[kSwitchVexaPlay] = " /l3 /i101 /a1101 /u2 /b2";
  PlayerOptionsSession s{};
  s.NameList = "\"a.vxa\" \"x.exe|1234\"";
  HWND d = Open(kVexaPlayDialog, &s);
  ASSERT_TRUE(d);
  EXPECT_EQ(TextOf(d), "Vexa Player - \"a.vxa\" \"x.exe\" ...");
  ExpectShown(d, window.Shown, "player");
  EXPECT_FALSE(Enabled(d, IDC_VP_EXE));  // no EXE builder in this build
  EXPECT_FALSE(Enabled(d, IDC_VP_DEPTH));
  ExpectNamedTexts("VEXAPLAY", d);
  // The depth list drops wider than its box.
  RECT box;
  GetWindowRect(GetDlgItem(d, IDC_VP_DEPTH), &box);
  EXPECT_EQ(SendDlgItemMessageA(d, IDC_VP_DEPTH, CB_GETDROPPEDWIDTH, 0, 0),
            (box.right - box.left) * 3 / 2);
  // 640x480 at 32 bits.
  Choose(d, IDC_VP_FULL_SCREEN, 8);
  EXPECT_TRUE(Enabled(d, IDC_VP_DEPTH));
  Choose(d, IDC_VP_DEPTH, 2);
  Click(d, IDC_VP_LOOP);
  EXPECT_FALSE(Enabled(d, IDC_VP_LOOP_COUNT));
  Click(d, IDC_VP_STYLE_NONE);
  EXPECT_FALSE(Checked(d, IDC_VP_STYLE_THICK));
  Click(d, IDC_VP_WAVEOUT);
  Click(d, IDC_TOOL_RUN);  // plays and stays open
  EXPECT_EQ(window.Result, kToolDialogStays);
  EXPECT_TRUE(IsWindowVisible(d));
  // Closing the window is Cancel.
  SendMessageA(d, WM_CLOSE, 0, 0);
  Pump();
  EXPECT_EQ(window.Result, 0);
  const std::string switches = " /z /i102 /a1101 /u2 /d208 /b2";
  EXPECT_EQ(fe.Switches[kSwitchVexaPlay], switches);
  EXPECT_EQ(TakeLog(), std::vector<std::string>{
                           "start \"C:\\Tools\\VexaPlay.exe\"  \"a.vxa\" \"x.exe|1234\"  " +
                           switches + " /#4660  in C:\\media"});
  DestroyWindow(d);
}

std::string Text(HWND dialog, int id) { return TextOf(GetDlgItem(dialog, id)); }
s32 Selection(HWND dialog, int id) {
  return s32(SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0));
}
// Chooses entry `n` of the popup menu the button opens (the menu opens with no entry
// highlighted), or dismisses it with n -1.
void ChooseFromMenu(HWND dialog, int button, int n) {
  std::vector<WPARAM> keys(size_t(n + 1), VK_DOWN);
  keys.push_back(VK_RETURN);
  PostKeys(dialog, n < 0 ? std::vector<WPARAM>{VK_ESCAPE} : keys);
  Click(dialog, button);
  Pump();
}

TEST_F(ToolDialogWindows, PlimmerCompressor) {
  QOR_REQUIRE_DISPLAY();
  fe.Switches[kSwitchPlimComp] = "/l104 /n50 /&\"my pal.bmp\"";
  fe.PlimCompHint = "1 9 0 0 1";
  CompressorSession s{};
  s.Input = s.InOut = "clip.avi";
  HWND d = Open(kPlimCompDialog, &s);
  ASSERT_TRUE(d);
  ExpectShown(d, window.Shown, "Plimmer compressor");
  ExpectNamedTexts("PLMCOMP", d);
  EXPECT_EQ(TextOf(d), "Plimmer Compressor - clip.avi ...");
  EXPECT_EQ(Text(d, IDC_PC_OUTPUT), "clip.plm");
  EXPECT_EQ(Text(d, IDC_PC_HINT), "1 9 0 0 1");
  EXPECT_TRUE(Checked(d, IDC_PC_PERCENT_BOX));
  EXPECT_EQ(Text(d, IDC_PC_PERCENT), "50");
  EXPECT_FALSE(Enabled(d, IDC_PC_RATE));
  EXPECT_TRUE(Checked(d, IDC_PC_PAL_FILE_BOX));
  EXPECT_EQ(Text(d, IDC_PC_PAL_FILE), "my pal.bmp");

  Click(d, IDC_PC_LOSSLESS);
  EXPECT_FALSE(Enabled(d, IDC_PC_RATE));
  EXPECT_FALSE(Enabled(d, IDC_PC_PERCENT));
  Click(d, IDC_PC_AUDIO);
  for (int id : {IDC_PC_AUDIO_LEVEL, IDC_PC_AUDIO_RATE, IDC_PC_8_MONO, IDC_PC_16_STEREO,
                 IDC_PC_AUDIO_LEVEL_LABEL, IDC_PC_AUDIO_RATE_LABEL})
    EXPECT_FALSE(Enabled(d, id)) << id;
  Click(d, IDC_PC_INTERLACED);
  Click(d, IDC_PC_DOUBLED);
  EXPECT_FALSE(Checked(d, IDC_PC_INTERLACED));
  EXPECT_TRUE(Checked(d, IDC_PC_DOUBLED));
  Type(d, IDC_PC_FORCE, "25");
  Click(d, IDC_PC_PAL_INPUT);
  // "Low quality (dupes or drops pixels)", then the menu dismissed: the type stays.
  ChooseFromMenu(d, IDC_PC_SCALING_TYPE, 2);
  ChooseFromMenu(d, IDC_PC_SCALING_TYPE, -1);
  EXPECT_EQ(MenuChoice(window.Shown, IDC_PC_SCALING_TYPE), 2);
  Type(d, IDC_PC_OUTPUT, "");
  Click(d, IDC_TOOL_RUN);
  EXPECT_EQ(window.Result, kToolDialogStays);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"box Notice...: No output name chosen."}));
  Type(d, IDC_PC_HINT, "");
  SendMessageA(d, WM_COMMAND, IDC_TOOL_CANCEL, 0);
  EXPECT_EQ(window.Result, IDC_TOOL_CANCEL);
  EXPECT_EQ(fe.Switches[kSwitchPlimComp], " /n0 /m3.0 /l-1 /v8 /f25 /p2 /z200");
  EXPECT_EQ(fe.PlimCompHint, "");
  DestroyWindow(d);
}

// The templates' layout: no two controls (group boxes aside, which hold others) overlap or
// touch, and a label beside a field is centred on it to a dialog unit. Each check runs on the
// templates as built into the program.
TEST_F(ToolDialogWindows, TemplatesKeepControlsApartAndLabelsCentredOnTheirFields) {
  QOR_REQUIRE_DISPLAY();
  for (const char* name : {"VEXACOMP", "VEXAMIX", "VEXAPLAY", "PLMCOMP", "PLIMMIX", "PLMPLAY",
                           "VEXACONV", "LISTFILE", "QOR2EXE"}) {
    HWND d = CreateDialogParamA(GetModuleHandleA(nullptr), name, nullptr, PlainProc, 0);
    ASSERT_TRUE(d) << name;
    RECT unit = {0, 0, 4, 8};  // pixels of 4 horizontal and 8 vertical dialog units
    MapDialogRect(d, &unit);
    const std::vector<PlacedControl> placed = PlacedControls(d);
    for (size_t i = 0; i < placed.size(); ++i) {
      const PlacedControl& a = placed[i];
      if (a.GroupBox) continue;
      for (size_t j = i + 1; j < placed.size(); ++j) {
        const PlacedControl& b = placed[j];
        if (b.GroupBox) continue;
        // Pictures at one place are alternatives, one of them shown; a label may reach the
        // field it labels, since its text ends before its rectangle does.
        if (EqualRect(&a.Rect, &b.Rect)) continue;
        const bool labelOfB = j == i + 1 && lstrcmpiA(a.Class.c_str(), "Static") == 0;
        const bool apart = (labelOfB ? a.Rect.right <= b.Rect.left : a.Rect.right < b.Rect.left) ||
                           b.Rect.right < a.Rect.left || a.Rect.bottom < b.Rect.top ||
                           b.Rect.bottom < a.Rect.top;
        EXPECT_TRUE(apart) << name << ": " << Described(a) << " and " << Described(b)
                           << " overlap or touch";
      }
      // A label and the field after it on the same row.
      if (i + 1 == placed.size() || lstrcmpiA(a.Class.c_str(), "Static") != 0) continue;
      const PlacedControl& field = placed[i + 1];
      if (lstrcmpiA(field.Class.c_str(), "Edit") != 0 && lstrcmpiA(field.Class.c_str(), "ComboBox") != 0)
        continue;
      if (a.Rect.bottom <= field.Rect.top || field.Rect.bottom <= a.Rect.top) continue;
      const double offUnits = ((a.Rect.top + a.Rect.bottom) - (field.Rect.top + field.Rect.bottom)) /
                              2.0 * 8.0 / unit.bottom;
      // Within a unit, with the pixels' rounding: two units off shows.
      EXPECT_LE(offUnits < 0 ? -offUnits : offUnits, 1.5)
          << name << ": " << Described(a) << " lies off the middle of " << Described(field);
    }
    DestroyWindow(d);
  }
}

// Every tool dialog once, with one field of its switch table, the template's label of that
// field, and what Cancel ends the dialog with.
struct EveryToolDialog {
  struct Entry {
    const ToolDialogDesc* Desc;
    ToolDialogContext* Session;
    SwitchSlot Slot;
    int Field;
    const char* Label;
    s32 Closed;
  };
  EveryToolDialog() {
    vexaComp.Input = vexaComp.InOut = plimComp.Input = plimComp.InOut = "clip.avi";
    vexaMix.Video = "v.vxa";
    plimMix.Video = "v.plm";
    vexaMix.Sound = plimMix.Sound = "s.wav";
    vexaPlay.NameList = plimPlay.NameList = "\"a.vxa\"";
    conv.Input = "clip.avi";
    conv.Output = "New_clip.avi";
    conv.Kind = kKindAvi;
    const char* readAhead = "Read-ahead memory (bytes):";
    Entries = {
        {&kVexaCompDialog, &vexaComp, kSwitchVexaComp, IDC_VC_CONTRAST,
         "Contrast - 0 (none) to 127 (max):", IDC_TOOL_CANCEL},
        {&kPlimCompDialog, &plimComp, kSwitchPlimComp, IDC_PC_FORCE,
         "Force (no adding or removing) to:", IDC_TOOL_CANCEL},
        {&kVexaMixDialog, &vexaMix, kSwitchVexaMix, IDC_MIX_TRACK,
         "Mix into what Vexa track number (replaces existing track data):", IDC_TOOL_CANCEL},
        {&kPlimMixDialog, &plimMix, kSwitchPlimMix, IDC_MIX_TRACK,
         "Mix into what track number (1 to 7 - replaces existing track):", IDC_TOOL_CANCEL},
        {&kVexaPlayDialog, &vexaPlay, kSwitchVexaPlay, IDC_VP_READ_AHEAD, readAhead, 0},
        {&kPlimPlayDialog, &plimPlay, kSwitchPlimPlay, IDC_PP_READ_AHEAD, readAhead, 0},
        {&kVexaConvDialog, &conv, kSwitchVexaConv, IDC_CV_FORCE,
         "Force (no adding or removing) to:", IDC_TOOL_CANCEL},
    };
  }
  CompressorSession vexaComp{}, plimComp{};
  MixSession vexaMix{}, plimMix{};
  PlayerOptionsSession vexaPlay{}, plimPlay{};
  ConvSession conv{};
  std::vector<Entry> Entries;
};

// Pumps the thread's messages through the dialog manager, as a modal dialog's loop does, so
// that keys become the dialog's commands.
void PumpDialog(HWND dialog) {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (IsWindow(dialog) && IsDialogMessageA(dialog, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

// Settings grown too long for the profile: the main buttons refuse them and the dialog stays;
// Cancel, the close box and Esc close it all the same and keep the old settings.
TEST_F(ToolDialogWindows, SettingsTooLongToKeepDoNotHoldTheDialogOpen) {
  QOR_REQUIRE_DISPLAY();
  EveryToolDialog every;
  // A word that is no switch: every successful gather drops it.
  const std::string old = " /o kept";
  const std::string refusal =
      "box Notice...: These settings are too long to keep: a tool's switches can hold at most "
      "255 characters.";
  // The close box and Esc reach every dialog as its Cancel: they are tried on the first.
  enum Way { kCancelButton, kCloseBox, kEscape };
  for (const EveryToolDialog::Entry& t : every.Entries) {
    for (Way way : {kCancelButton, kCloseBox, kEscape}) {
      if (way != kCancelButton && &t != &every.Entries[0]) continue;
      const std::string where = std::string(t.Desc->Template) + " way " + std::to_string(way);
      fe.Switches[t.Slot] = old;
      HWND d = Open(*t.Desc, t.Session);
      ASSERT_TRUE(d) << where;
      Type(d, t.Field, std::string(300, '7').c_str());
      Click(d, IDC_TOOL_RUN);
      EXPECT_EQ(window.Result, kToolDialogStays) << where;
      EXPECT_TRUE(IsWindowVisible(d)) << where;
      if (way == kCancelButton) {
        Click(d, IDC_TOOL_CANCEL);
      } else if (way == kCloseBox) {
        SendMessageA(d, WM_SYSCOMMAND, SC_CLOSE, 0);
      } else {
        SetFocus(GetDlgItem(d, t.Field));
        PostMessageA(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageA(GetFocus(), WM_KEYUP, VK_ESCAPE, 0xC0000000);
      }
      PumpDialog(d);
      EXPECT_EQ(window.Result, t.Closed) << where;
      EXPECT_FALSE(IsWindowVisible(d)) << where;
      EXPECT_EQ(fe.Switches[t.Slot], old) << where;
      EXPECT_EQ(TakeLog(), (std::vector<std::string>{refusal, refusal})) << where;
      DestroyWindow(d);
    }
  }
}

// A switch value with a blank would reopen cut short and put a loose word on the tool's command
// line: the main button refuses it with a box that names the field by its label, and the old
// settings stay.
TEST_F(ToolDialogWindows, ValuesThatWouldNotReadBackWholeAreNamedAndNotKept) {
  QOR_REQUIRE_DISPLAY();
  EveryToolDialog every;
  const std::string old = " /o kept";
  for (const EveryToolDialog::Entry& t : every.Entries) {
    const std::string where = t.Desc->Template;
    fe.Switches[t.Slot] = old;
    HWND d = Open(*t.Desc, t.Session);
    ASSERT_TRUE(d) << where;
    Type(d, t.Field, "10 20");
    Click(d, IDC_TOOL_RUN);
    EXPECT_EQ(window.Result, kToolDialogStays) << where;
    EXPECT_EQ(fe.Switches[t.Slot], old) << where;
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{
                             "box Notice...: The value \"10 20\" of \"" + std::string(t.Label) +
                             "\" cannot be passed on as a switch: it must be one word of plain "
                             "characters, without a blank, a slash (/) or a double quote (\"). "
                             "These settings are not kept."}))
        << where;
    DestroyWindow(d);
  }
}

TEST_F(ToolDialogWindows, PlimmerCompressorButtonsAndBatchMode) {
  QOR_REQUIRE_DISPLAY();
  CompressorSession s{};
  s.Input = "a.avi";
  s.Batch = true;
  HWND d = Open(kPlimCompDialog, &s);
  ASSERT_TRUE(d);
  ExpectShown(d, window.Shown, "Plimmer compressor in batch mode");
  EXPECT_EQ(Text(d, PLIM_LABEL(IDC_PC_OUTPUT)), " &Output directory info: ");
  EXPECT_EQ(Text(d, IDC_PC_OUTPUT), "C:\\media");
  EXPECT_FALSE(Enabled(d, IDC_TOOL_RUN));
  SendMessageA(d, WM_COMMAND, IDC_TOOL_RUN, 0);  // as Enter sends it
  EXPECT_EQ(window.Result, kToolDialogStays);
  World().SaveChoice = "D:\\out";
  Click(d, IDC_PC_BROWSE);
  EXPECT_EQ(Text(d, IDC_PC_OUTPUT), "D:\\out");
  Click(d, IDC_PC_HELP);
  Click(d, IDC_PC_FAQ);
  Click(d, IDC_PC_OVERWRITE);
  Click(d, IDC_TOOL_DEFAULTS);
  EXPECT_EQ(fe.Switches[kSwitchPlimComp], "/l104");
  ExpectShown(d, window.Shown, "Plimmer compressor after Defaults");
  EXPECT_FALSE(Checked(d, IDC_PC_OVERWRITE));
  EXPECT_TRUE(Checked(d, IDC_PC_AUDIO));
  Type(d, IDC_PC_OUTPUT, "D:\\out");
  Click(d, IDC_TOOL_BATCH);
  EXPECT_EQ(window.Result, IDC_TOOL_BATCH);
  EXPECT_EQ(s.InOut, "D:\\out");
  EXPECT_EQ(TakeLog(),
            (std::vector<std::string>{"folder dialog Choose the output directory...",
                                      "current folder C:\\media",
                                      "shell open http://www.vexa.invalid/vexahcwp.htm#START",
                                      "shell open http://www.vexa.invalid/plmfaq.htm"}));
  DestroyWindow(d);
}

TEST_F(ToolDialogWindows, PlimmerMixer) {
  QOR_REQUIRE_DISPLAY();
  fe.Switches[kSwitchPlimMix] = "/l104";
  MixSession s{};
  s.Video = "p.plm";
  s.Sound = "s.wav";
  HWND d = Open(kPlimMixDialog, &s);
  ASSERT_TRUE(d);
  ExpectShown(d, window.Shown, "Plimmer mixer");
  ExpectNamedTexts("PLIMMIX", d);
  EXPECT_EQ(TextOf(d), "Plimmer Audio Mixer - p.plm ...");
  EXPECT_EQ(Text(d, IDC_MIX_SOUND), "s.wav");
  EXPECT_EQ(Text(d, IDC_MIX_OUTPUT), "New_p.plm");
  EXPECT_EQ(Text(d, IDC_MIX_LEVEL), "4");
  EXPECT_TRUE(Checked(d, IDC_MIX_VEXA_AUDIO));
  Click(d, IDC_MIX_TO_8_MONO);
  Click(d, IDC_MIX_TO_16_MONO);
  Click(d, IDC_MIX_AS_NON_SOUND);
  Click(d, IDC_MIX_AS_NON_SOUND);
  EXPECT_FALSE(Checked(d, IDC_MIX_TO_8_MONO));
  EXPECT_TRUE(Checked(d, IDC_MIX_TO_16_MONO));
  EXPECT_FALSE(Checked(d, IDC_MIX_AS_NON_SOUND));
  World().Chosen = {"C:\\media\\t.wav"};
  Click(d, IDC_MIX_BROWSE_SOUND);
  EXPECT_EQ(Text(d, IDC_MIX_SOUND), "t.wav");
  Type(d, IDC_MIX_SOUND, "");
  Click(d, IDC_TOOL_RUN);
  EXPECT_EQ(window.Result, kToolDialogStays);
  // A minus sign alone removes the track.
  Type(d, IDC_MIX_SOUND, "-");
  Click(d, IDC_TOOL_RUN);
  EXPECT_EQ(window.Result, IDC_TOOL_RUN);
  EXPECT_EQ(s.Sound, "-");
  EXPECT_EQ(s.Output, "New_p.plm");
  EXPECT_EQ(fe.Switches[kSwitchPlimMix], " /l104 /b16 /c1");
  EXPECT_EQ(TakeLog(),
            (std::vector<std::string>{
                "open dialog Choose the input sound filename... index 3 in C:\\media",
                "current folder C:\\media",
                "box Notice...: No input sound filename and/or output Plimmer filename chosen."}));
  DestroyWindow(d);
}

TEST_F(ToolDialogWindows, PlimmerPlayerOptions) {
  QOR_REQUIRE_DISPLAY();
  fe.Switches[kSwitchPlimPlay] = " /l3 /v386 /d2";
  PlayerOptionsSession s{};
  s.NameList = "\"a.plm\" \"x.exe|1234\"";
  HWND d = Open(kPlimPlayDialog, &s);
  ASSERT_TRUE(d);
  ExpectShown(d, window.Shown, "Plimmer player options");
  ExpectNamedTexts("PLMPLAY", d);
  EXPECT_EQ(TextOf(d), "Plimmer Player - \"a.plm\" \"x.exe\" ...");
  EXPECT_TRUE(Checked(d, IDC_PP_LOOP_BOX));
  EXPECT_TRUE(Enabled(d, IDC_PP_LOOP));
  EXPECT_FALSE(Enabled(d, IDC_PP_RATE));
  EXPECT_EQ(Selection(d, IDC_PP_RESOLUTION), 2);
  EXPECT_TRUE(Checked(d, IDC_PP_NO_ACCELERATION));
  EXPECT_EQ(Selection(d, IDC_PP_ZOOM), 0);
  EXPECT_EQ(Selection(d, IDC_PP_BLITTING), 2);

  Click(d, IDC_PP_NO_ACCELERATION);
  Choose(d, IDC_PP_ZOOM, 2);
  Click(d, IDC_PP_RATE_BOX);
  EXPECT_TRUE(Enabled(d, IDC_PP_RATE));
  Type(d, IDC_PP_RATE, "12");
  Click(d, IDC_PP_STYLE_THIN);
  Click(d, IDC_TOOL_RUN);
  EXPECT_EQ(window.Result, kToolDialogStays);  // the dialog stays open after Play
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{
                           "start \"C:\\Tools\\PlimPlw.exe\"  \"a.plm\" \"x.exe|1234\"   /l3 "
                           "/f12 /i2 /d2 /v258 /#4660  in C:\\media"}));
  World().Answers = {kAnswerYes};
  Click(d, IDC_PP_SET_QUICK);
  EXPECT_EQ(World().Profile["PlimQuickPlay"], " /l3 /f12 /i2 /d2 /v258");
  Click(d, IDC_TOOL_DEFAULTS);
  ExpectShown(d, window.Shown, "Plimmer player options after Defaults");
  EXPECT_FALSE(Checked(d, IDC_PP_STYLE_THIN));
  EXPECT_TRUE(Checked(d, IDC_PP_STYLE_NORMAL));
  EXPECT_FALSE(Enabled(d, IDC_PP_LOOP));
  SendMessageA(d, WM_CLOSE, 0, 0);
  Pump();
  EXPECT_EQ(window.Result, 0);
  EXPECT_EQ(fe.Switches[kSwitchPlimPlay], "");
  DestroyWindow(d);
}

TEST_F(ToolDialogWindows, Converter) {
  QOR_REQUIRE_DISPLAY();
  fe.Switches[kSwitchVexaConv] = "/z";
  ConvSession s{};
  s.Input = "clip.avi";
  s.Output = "New_clip.avi";
  s.Kind = kKindAvi;
  HWND d = Open(kVexaConvDialog, &s);
  ASSERT_TRUE(d);
  ExpectShown(d, window.Shown, "converter");
  ExpectNamedTexts("VEXACONV", d);
  EXPECT_EQ(TextOf(d), "Vexa Converter - clip.avi ...");
  EXPECT_EQ(Text(d, IDC_CV_OUTPUT), "New_clip.avi");
  EXPECT_FALSE(Checked(d, IDC_CV_PALETTE));
  EXPECT_FALSE(Enabled(d, IDC_CV_PAL_USE));
  EXPECT_FALSE(Enabled(d, CONV_LABEL(IDC_CV_PAL_USE)));  // labels follow their group
  EXPECT_TRUE(Enabled(d, IDC_CV_FORCE));
  EXPECT_TRUE(Enabled(d, IDC_CV_RATE));

  ChooseFromMenu(d, IDC_CV_OUTPUT_TYPE, kConvWav);
  EXPECT_FALSE(Checked(d, IDC_CV_VIDEO));
  EXPECT_TRUE(Checked(d, IDC_CV_AUDIO));
  EXPECT_FALSE(Enabled(d, IDC_CV_FORCE));
  EXPECT_FALSE(Enabled(d, IDC_CV_SCALING_TYPE));
  EXPECT_EQ(Text(d, IDC_CV_OUTPUT), "clip.wav");

  ChooseFromMenu(d, IDC_CV_OUTPUT_TYPE, kConvGif);
  EXPECT_TRUE(Checked(d, IDC_CV_PALETTE));
  EXPECT_TRUE(Enabled(d, IDC_CV_PAL_USE));
  EXPECT_FALSE(Enabled(d, IDC_CV_PAL_FILE));
  EXPECT_FALSE(Enabled(d, IDC_CV_TRACK));
  Click(d, IDC_CV_PAL_FILE_BOX);
  EXPECT_TRUE(Enabled(d, IDC_CV_PAL_FILE));
  EXPECT_TRUE(Enabled(d, IDC_CV_PAL_BROWSE));
  World().Chosen = {"C:\\pal\\a b.pal"};
  Click(d, IDC_CV_PAL_BROWSE);
  EXPECT_EQ(Text(d, IDC_CV_PAL_FILE), "C:\\pal\\a b.pal");
  EXPECT_EQ(Text(d, IDC_CV_OUTPUT), "clip.gif");
  Click(d, IDC_CV_PALETTE);  // unchecked: the type falls back to Default
  EXPECT_EQ(MenuChoice(window.Shown, IDC_CV_OUTPUT_TYPE), kConvDefault);
  EXPECT_EQ(Text(d, IDC_CV_OUTPUT), "New_clip.avi");
  Click(d, IDC_CV_ODD);
  Click(d, IDC_CV_ODD);
  Click(d, IDC_CV_EVEN);
  Click(d, IDC_TOOL_RUN);
  EXPECT_EQ(window.Result, IDC_TOOL_RUN);
  EXPECT_EQ(s.Output, "New_clip.avi");
  EXPECT_EQ(fe.Switches[kSwitchVexaConv], " /;1 /n-1 /&\"C:\\pal\\a b.pal\"");
  EXPECT_EQ(fe.ConvOutputType, kConvDefault);
  DestroyWindow(d);
}

TEST_F(ToolDialogWindows, ExeBuilder) {
  QOR_REQUIRE_DISPLAY();
  for (bool vexa : {true, false}) {
    ExeBuilderSession s{};
    s.Fe = &fe;
    s.Vexa = vexa;
    s.Inputs = vexa ? "\"a.vxa\"" : "\"a.plm\"";
    s.SwitchText = "/s";
    window = ToolDialogWindow{&kExeBuilderDialog, &s, false, false, kToolDialogStays, {}};
    HWND d = CreateDialogParamA(GetModuleHandleA(nullptr), QV_TEMPLATE_QOR2EXE, nullptr,
                                ExeBuilderDialogProc, reinterpret_cast<LPARAM>(&window));
    ASSERT_TRUE(d);
    ShowWindow(d, SW_SHOW);
    EXPECT_EQ(TextOf(d), "QOR Video to EXE Compiler...");
    // The picture of the dialog's format, not the other's.
    EXPECT_EQ(IsWindowVisible(GetDlgItem(d, IDC_EB_VEXA_PICTURE)) != FALSE, vexa);
    EXPECT_EQ(IsWindowVisible(GetDlgItem(d, IDC_EB_PLIMMER_PICTURE)) != FALSE, !vexa);
    EXPECT_EQ(Text(d, IDC_EB_OUTPUT), "a.exe");
    EXPECT_EQ(Text(d, IDC_EB_SWITCHES), "/s");
    EXPECT_TRUE(Checked(d, IDC_EB_WINDOWS));
    EXPECT_EQ(Enabled(d, IDC_EB_DOS), !vexa);
    EXPECT_EQ(Enabled(d, IDC_EB_SCREEN_SAVER), vexa);
    if (vexa) {
      ExpectNamedTexts("QOR2EXE", d, 15);
      Click(d, IDC_EB_SCREEN_SAVER);
      EXPECT_EQ(Text(d, IDC_EB_OUTPUT), "a.scr");
    } else {
      Click(d, IDC_EB_DOS);
    }
    Type(d, IDC_EB_OUTPUT, " ");
    Click(d, IDC_TOOL_RUN);
    EXPECT_EQ(window.Result, kToolDialogStays) << "no output: the dialog stays";
    Type(d, IDC_EB_OUTPUT, "show");
    Click(d, IDC_TOOL_RUN);
    EXPECT_EQ(window.Result, IDC_TOOL_RUN);
    EXPECT_EQ(s.Output, "show.exe");
    EXPECT_EQ(fe.ExeTarget, vexa ? kTargetWindows : kTargetDos);
    DestroyWindow(d);
  }
}

TEST_F(ToolDialogWindows, ListEditor) {
  QOR_REQUIRE_DISPLAY();
  ListEditor e{};
  e.Fe = &fe;
  e.Store = &kListFileDisk;
  e.Lines = {"a.bmp /S5", "b.bmp"};
  e.Title = "List file editor - C:\\l.lst";
  ListEditSelect(&e, 0);
  ListEditWindow w{&e, 0, false, 0};
  HWND d = ListEditCreate(&w, nullptr);
  ASSERT_TRUE(d);
  ShowWindow(d, SW_SHOW);
  ExpectNamedTexts("LISTFILE", d, 12);
  EXPECT_EQ(TextOf(d), "List file editor - C:\\l.lst");
  HWND box = GetDlgItem(d, IDC_LE_LINES);
  auto lines = [box] {
    std::vector<std::string> shown;
    const int n = int(SendMessageA(box, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char line[512] = "";
      SendMessageA(box, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(line));
      shown.push_back(line);
    }
    return shown;
  };
  EXPECT_EQ(lines(), (std::vector<std::string>{"a.bmp /S5", "b.bmp"}));
  EXPECT_EQ(SendMessageA(box, LB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(Text(d, IDC_LE_START), "5");
  Type(d, IDC_LE_END, "7");
  EXPECT_EQ(lines(), (std::vector<std::string>{"a.bmp /S5 /E7", "b.bmp"}));
  EXPECT_EQ(SendMessageA(box, LB_GETCURSEL, 0, 0), 0) << "the rewritten line stays selected";
  // Another line's fields replace the first's without rewriting either line.
  SendMessageA(box, LB_SETCURSEL, 1, 0);
  SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_LE_LINES, LBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
  EXPECT_EQ(Text(d, IDC_LE_START), "");
  EXPECT_EQ(Text(d, IDC_LE_END), "");
  EXPECT_EQ(e.Lines, (std::vector<std::string>{"a.bmp /S5 /E7", "b.bmp"}));
  Click(d, IDC_LE_MOVE_UP);
  EXPECT_EQ(lines(), (std::vector<std::string>{"b.bmp", "a.bmp /S5 /E7"}));
  EXPECT_EQ(SendMessageA(box, LB_GETCURSEL, 0, 0), 0);
  Click(d, IDC_LE_REMOVE);
  EXPECT_EQ(lines(), (std::vector<std::string>{"a.bmp /S5 /E7"}));
  EXPECT_EQ(Text(d, IDC_LE_END), "7");
  // Changed: closing asks (the scripted answer No), then the editor closes.
  World().Answers = {kAnswerNo};
  Click(d, IDC_LE_CLOSE);
  EXPECT_EQ(w.Result, IDC_LE_CLOSE);
  EXPECT_FALSE(IsWindowVisible(d));
  DestroyWindow(d);
}

}  // namespace
