// The Vexa tool dialogs as real windows: each template created from the program's resources
// with the real dialog procedure, over the scripted world of fake_effects (so no box or file
// dialog opens). Every control the dialog sets is compared with what its core says; input is
// driven as the user gives it (clicks, typed text, combo choices); the named texts of the
// templates and combo boxes are held against the table.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "frontend/tool_dialog_win.h"
#include "frontend/vexa_comp.h"
#include "frontend/vexa_dialogs_res.h"
#include "frontend/vexa_mix.h"
#include "frontend/vexa_play_options.h"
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
  for (const auto& e : c.Enabled) {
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
void ExpectNamedTexts(const char* name, HWND real) {
  HWND plain = CreateDialogParamA(GetModuleHandleA(nullptr), name, nullptr, PlainProc, 0);
  ASSERT_TRUE(plain) << name;
  const std::multimap<int, ControlSnap> entries = Snapshot(real);
  int rows = 0;
  for (size_t i = 0; i < kVexaDialogTextCount; ++i) {
    const DialogText& t = kVexaDialogTexts[i];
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
  EXPECT_GT(rows, 20) << name;
  DestroyWindow(plain);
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

class VexaDialogWindows : public ::testing::Test {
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

TEST_F(VexaDialogWindows, Compressor) {
  QOR_REQUIRE_DISPLAY();
  fe.Switches[kSwitchVexaComp] = " /d50 /m2.5 /l-1 /;9 /i3 /z100 /b16 /c1";
  fe.VexaCompHint = "1 20";
  VexaCompSession s{};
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

TEST_F(VexaDialogWindows, CompressorInBatchModeAndItsButtons) {
  QOR_REQUIRE_DISPLAY();
  VexaCompSession s{};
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

TEST_F(VexaDialogWindows, Mixer) {
  QOR_REQUIRE_DISPLAY();
  fe.Switches[kSwitchVexaMix] = " /p /b16 /c2 /y2";
  VexaMixSession s{};
  s.Video = "v.vxa";
  s.Sound = "s.wav";
  HWND d = Open(kVexaMixDialog, &s);
  ASSERT_TRUE(d);
  EXPECT_EQ(TextOf(d), "Vexa Audio Mixer - v.vxa ...");
  ExpectShown(d, window.Shown, "mixer");
  EXPECT_TRUE(Checked(d, IDC_VM_TO_16_STEREO));
  EXPECT_TRUE(Checked(d, IDC_VM_AS_8_STEREO));
  ExpectNamedTexts("VEXAMIX", d);
  Click(d, IDC_VM_AS_NON_SOUND);
  EXPECT_FALSE(Checked(d, IDC_VM_AS_8_STEREO));
  Click(d, IDC_VM_TO_16_STEREO);
  Click(d, IDC_VM_LOOP);
  Type(d, IDC_VM_TRACK, "3");
  Type(d, IDC_VM_OUTPUT, " out ");
  Click(d, IDC_TOOL_RUN);
  EXPECT_EQ(window.Result, IDC_TOOL_RUN);
  EXPECT_EQ(s.Output, "out.vxa");
  EXPECT_EQ(s.Sound, "s.wav");
  EXPECT_EQ(fe.Switches[kSwitchVexaMix], " /l4 /t3 /y5");
  DestroyWindow(d);
}

TEST_F(VexaDialogWindows, PlayerOptions) {
  QOR_REQUIRE_DISPLAY();
  fe.Switches[kSwitchVexaPlay] = " /l3 /i101 /a1101 /u2 /b2";
  VexaPlaySession s{};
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

}  // namespace
