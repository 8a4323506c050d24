// qorvideo, the front end: a file browser from which the user identifies and plays files and
// opens the tools. Its main window is the system's Open dialog with a child template (the
// button group) and a hook procedure; the dialog returns only when the user closes it. This
// file is that window; what its commands do lives in the front end's core.
#include <windows.h>
#include <commdlg.h>

#include <string>
#include <vector>

#include "frontend/front_end.h"
#include "frontend/launcher.h"
#include "frontend/names.h"
#include "frontend/play.h"
#include "frontend/qorvideo_res.h"
#include "frontend/settings.h"
#include "frontend/web_pages.h"
#include "frontend/win_effects.h"

UINT_PTR CALLBACK FrontEndHookProc(HWND hook, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK FrontEndFrameProc(HWND frame, UINT msg, WPARAM wp, LPARAM lp);

namespace {

const char kTitle[] = "QOR Video Tools";
const char kNoticeCaption[] = "Notice...";
const char kMainHelpPage[] = "lp2";
// The Open dialog's own buffer; the front end reads the file-name box itself.
const size_t kFileBufferChars = 64512;

// The three flags each let one step happen a single time: FirstShow, PlaceFrame and MeasureMargin.
// There is one instance, g_main, because the window procedures get no pointer of their own to it.
struct MainWindow {
  FrontEnd Fe;
  WNDPROC DialogProc;  // the Open dialog's own procedure of the frame window
  bool HookShown;
  bool FramePlaced;
  bool MarginMeasured;
  // Pixels added to the button group's width to give the frame's smallest width; zero until
  // MeasureMargin has run.
  s32 MarginTerm;
};

MainWindow g_main;

FrontEnd& Fe() { return g_main.Fe; }
HWND Frame() { return static_cast<HWND>(Fe().Frame); }
HWND Hook() { return static_cast<HWND>(Fe().Hook); }

// A text the Open dialog gives through one of its CDM_ messages, however long it is.
std::string DialogText(UINT message) {
  // The message answers with the size it needs. A text of 3000 characters does not fit the first
  // 1024, so the buffer grows to the size asked for and the message is sent again.
  std::vector<char> buf(1024);
  for (;;) {
    const LRESULT needed =
        SendMessageA(Frame(), message, WPARAM(buf.size()), reinterpret_cast<LPARAM>(buf.data()));
    // A negative answer is an error, such as no folder with a path being open, and reads as an
    // empty text.
    if (needed < 0) return "";
    if (size_t(needed) <= buf.size()) break;
    buf.assign(size_t(needed), 0);
  }
  buf.back() = 0;
  return buf.data();
}

// Returns a reference into the front end, so the text behind it changes with the next call; copy
// it to keep it longer.
const std::string& ReadSelection() {
  Fe().Selection = DialogText(CDM_GETSPEC);
  return Fe().Selection;
}

std::string ToolsFolderOf(HINSTANCE instance) {
  std::vector<char> name(MAX_PATH);
  for (;;) {
    // A full buffer means the name was cut, since the call then returns the buffer size itself.
    // Only a smaller count proves the name complete; otherwise the buffer doubles, 260 to 520 and
    // so on.
    const DWORD n = GetModuleFileNameA(instance, name.data(), DWORD(name.size()));
    if (n == 0) return "";
    if (n < name.size()) break;
    name.resize(name.size() * 2);
  }
  std::string folder = name.data();
  // The separator stays on the folder: C:\QOR\qorvideo.exe gives C:\QOR\, so a file name can be
  // added directly. A name without a separator gives an empty folder.
  const size_t cut = folder.find_last_of("\\:");
  folder.resize(cut == std::string::npos ? 0 : cut + 1);
  return folder;
}

// Sets the process's current folder to the browsed one after the dialog returns, whatever folder
// the dialog left behind. A null dialog pointer opens nothing.
void OpenDialog(void (*dialog)(FrontEnd&, const std::string&), const std::string& text) {
  if (dialog) dialog(Fe(), text);
  Fe().Fx->SetCurrentFolder(Fe().Path);
}

// ---- The frame window

void InsertMenuItemOnce(HMENU menu, UINT position, UINT command, const char* text) {
  // Some systems give the dialog's menu these items already.
  if (GetMenuState(menu, command, MF_BYCOMMAND) != UINT(-1)) return;
  InsertMenuA(menu, position, MF_BYPOSITION | MF_STRING, command, text);
}

void ExtendSystemMenu(HWND frame) {
  // FALSE gets the window's own copy of the system menu, which may be changed without touching
  // other windows.
  HMENU menu = GetSystemMenu(frame, FALSE);
  LONG_PTR style = GetWindowLongPtrA(frame, GWL_STYLE);
  // Whether the dialog can be sized is the frame's own style, not its menu's length.
  Fe().Sizable = (style & WS_THICKFRAME) != 0;
  // Restore goes in first because the positions 2, 3 and 4 used below count it as item 0.
  InsertMenuItemOnce(menu, 0, SC_RESTORE, "&Restore");
  if (Fe().Sizable) {
    InsertMenuItemOnce(menu, 3, SC_MINIMIZE, "Mi&nimize");
    InsertMenuItemOnce(menu, 4, SC_MAXIMIZE, "Ma&ximize");
    style |= WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  } else {
    InsertMenuItemOnce(menu, 2, SC_MINIMIZE, "Mi&nimize");
    style = (style & ~LONG_PTR(WS_MAXIMIZEBOX)) | WS_MINIMIZEBOX;
  }
  SetWindowLongPtrA(frame, GWL_STYLE, style);
  // A changed frame style shows only after SWP_FRAMECHANGED makes the window work out its frame
  // again; the other flags leave place, size and order alone.
  SetWindowPos(frame, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// A missing control gives an empty rectangle, which the minimum-size code recognises by its right
// edge not lying beyond its left.
RECT ScreenRectOf(int id) {
  RECT r = {0, 0, 0, 0};
  HWND control = GetDlgItem(Hook(), id);
  if (control) GetWindowRect(control, &r);
  return r;
}

// Measures once and keeps the result, since PlaceFrame may halve it afterwards. Without a hook
// window it returns before setting the flag, so a later call can still measure. A button 9 pixels
// inside the group gives 36.
void MeasureMargin() {
  if (g_main.MarginMeasured || !Hook()) return;
  g_main.MarginMeasured = true;
  g_main.MarginTerm = 4 * (ScreenRectOf(IDC_MAIN_VEXA).left - ScreenRectOf(IDC_MAIN_GROUP).left);
}

void PlaceFrame(HWND frame) {
  WINDOWPLACEMENT placement;
  // The length must be set before the call, or Windows refuses the structure.
  placement.length = sizeof placement;
  if (!GetWindowPlacement(frame, &placement)) return;
  const RECT& n = placement.rcNormalPosition;
  const WindowBounds placed = FrontEndPlacedRect({n.left, n.top, n.right, n.bottom}, Fe());
  placement.rcNormalPosition = RECT{placed.Left, placed.Top, placed.Right, placed.Bottom};
  // This has to come before the halving below: a first measurement made later would put the full
  // term back. It also has to be ready for the size query that placing the window can cause.
  MeasureMargin();
  if (Fe().Sizable) {
    SetWindowPlacement(frame, &placement);
    return;
  }
  // A fixed-size dialog is made sizable for the moment it is placed.
  HMENU menu = GetSystemMenu(frame, FALSE);
  // The style read here is put back unchanged after the placement, so WS_THICKFRAME lasts only for
  // that one call.
  const LONG_PTR style = GetWindowLongPtrA(frame, GWL_STYLE);
  SetWindowLongPtrA(frame, GWL_STYLE, style | WS_THICKFRAME);
  // The item is removed again by the same position, so nothing in between may add or remove items
  // before it.
  InsertMenuA(menu, 2, MF_BYPOSITION | MF_STRING, SC_SIZE, "&Size");
  g_main.MarginTerm /= 2;
  SetWindowPlacement(frame, &placement);
  SetWindowLongPtrA(frame, GWL_STYLE, style);
  RemoveMenu(menu, 2, MF_BYPOSITION);
}

// Reads the normal rectangle, so closing the window while it is maximized or minimized still keeps
// its restored place and size.
void SavePlacement(HWND frame) {
  WINDOWPLACEMENT placement;
  placement.length = sizeof placement;
  if (!GetWindowPlacement(frame, &placement)) return;
  const RECT& n = placement.rcNormalPosition;
  Fe().X = n.left;
  Fe().Y = n.top;
  Fe().W = n.right - n.left;
  Fe().H = n.bottom - n.top;
}

// ---- The hook window

void FirstShow(HWND hook) {
  FrontEnd& fe = Fe();
  // Frame() and Hook() are used by the helpers below, so both handles are stored first. The hook
  // window is a child of the Open dialog, which makes its parent the frame.
  fe.Hook = hook;
  fe.Frame = GetParent(hook);
  HWND frame = Frame();
  FrontEndWindowsEffectsAttach(frame, hook);
  HINSTANCE instance = static_cast<HINSTANCE>(fe.Instance);
  HICON vexa = LoadIconA(instance, QV_ICON_VEXA);
  HICON plimmer = LoadIconA(instance, QV_ICON_PLIMMER);
  SendDlgItemMessageA(hook, IDC_MAIN_VEXA, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(vexa));
  SendDlgItemMessageA(hook, IDC_MAIN_PLIM, BM_SETIMAGE, IMAGE_ICON,
                      reinterpret_cast<LPARAM>(plimmer));
  // Skipped when the icon did not load, because a null handle would take away the class's present
  // icon.
  if (vexa) SetClassLongPtrA(frame, GCLP_HICON, reinterpret_cast<LONG_PTR>(vexa));
  ExtendSystemMenu(frame);
  SendMessageA(frame, CDM_SETCONTROLTEXT, IDOK, reinterpret_cast<LPARAM>("&Play"));
  SendMessageA(frame, CDM_SETCONTROLTEXT, IDCANCEL, reinterpret_cast<LPARAM>("Close"));
  // From here on the frame's messages arrive in FrontEndFrameProc, which hands them on to the
  // procedure saved here.
  g_main.DialogProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FrontEndFrameProc)));
  // A frame that is already visible got its show message before its procedure was replaced, so it
  // is placed here. Otherwise FrontEndFrameProc places it when that message comes.
  if (IsWindowVisible(frame) && !g_main.FramePlaced) {
    g_main.FramePlaced = true;
    PlaceFrame(frame);
  }
  // The name from the command line is opened once, after the window shows.
  if (!fe.StartupName.empty()) PostMessageA(hook, kMessageOpenStartupName, 0, 0);
}

void OnHookShow(HWND hook) {
  if (!g_main.HookShown) {
    // Set before the call, so that messages sent while FirstShow works cannot start it a second
    // time.
    g_main.HookShown = true;
    FirstShow(hook);
  }
  PostMessageA(hook, kMessageRemind, 0, 0);
}

INT_PTR OnNotify(HWND hook, const OFNOTIFYA* note) {
  switch (note->hdr.code) {
    case CDN_FILEOK:
      // "Play" keeps the window open: the selection plays once this notice is answered.
      PostMessageA(hook, kMessagePlaySelection, 0, 0);
      // An Explorer-style dialog stays open only if this result is nonzero and the hook returns
      // nonzero too. Otherwise it would close and GetOpenFileNameA would return in WinMain.
      SetWindowLongPtrA(hook, DWLP_MSGRESULT, 1);
      return 1;
    case CDN_FOLDERCHANGE:
      // Kept current on every folder change, since the tools' current folder, the sequence search
      // and the saved settings use it.
      Fe().Path = DialogText(CDM_GETFOLDERPATH);
      return 0;
  }
  return 0;
}

void OnCommand(int id) {
  FrontEnd& fe = Fe();
  const FrontEndDialogs& d = fe.Dialogs;
  switch (id) {
    case IDC_MAIN_VEXA:
      // The selection is read afresh at each command, so a tool gets what the file-name box holds
      // at that moment.
      OpenDialog(d.VexaCompressor, ReadSelection());
      break;
    case IDC_MAIN_PLIM:
      OpenDialog(d.PlimCompressor, ReadSelection());
      break;
    case IDC_MAIN_CONVERT:
      OpenDialog(d.Converter, ReadSelection());
      break;
    case IDC_MAIN_LIST_FILES:
      OpenDialog(d.ListEditor, ReadSelection());
      break;
    case IDC_MAIN_ADVANCED_PLAY:
      FrontEndAdvancedPlay(fe, ReadSelection());
      break;
    case IDC_MAIN_MIX:
      FrontEndMixSound(fe, ReadSelection());
      break;
    case IDC_MAIN_ANALYZE:
      LaunchAnalyzer(fe, ReadSelection());
      break;
    case IDC_MAIN_FILE_INFO:
      LaunchFileInfo(fe, ReadSelection());
      break;
    case IDC_MAIN_SYSTEM_INFO:
      LaunchSystemInfo(fe);
      break;
    case IDC_MAIN_BATCH:
      LaunchBatchEditor(fe, ReadSelection());
      break;
    case IDC_MAIN_NEW_VERSION:
      FrontEndAskNewVersion(fe);
      break;
    case IDC_MAIN_HELP:
      FrontEndHelpPage(fe, kMainHelpPage);
      break;
    case IDC_MAIN_FAQ:
      FrontEndVexaFaq(fe);
      break;
    case IDC_MAIN_ABOUT:
    case IDC_MAIN_ABOUT_COMMAND:
      FrontEndAbout(fe);
      break;
  }
}

}  // namespace

UINT_PTR CALLBACK FrontEndHookProc(HWND hook, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SHOWWINDOW:
      OnHookShow(hook);
      return 0;
    case WM_NOTIFY:
      return OnNotify(hook, reinterpret_cast<const OFNOTIFYA*>(lp));
    case WM_COMMAND:
      OnCommand(LOWORD(wp));
      return 0;
    case kMessageNotice:
      // The text comes as a pointer in lp and is not freed here; it must stay valid until the box
      // has been shown.
      MessageBoxA(Frame(), reinterpret_cast<const char*>(lp), kNoticeCaption, MB_OK | MB_ICONERROR);
      return 0;
    case kMessagePlaySelection:
      FrontEndPlay(Fe(), ReadSelection());
      return 0;
    case kMessageOpenStartupName:
      FrontEndOpenStartupName(Fe());
      return 0;
    case kMessageRemind:
      FrontEndRemind(Fe());
      return 0;
  }
  return 0;
}

LRESULT CALLBACK FrontEndFrameProc(HWND frame, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SHOWWINDOW:
      if (!g_main.FramePlaced && g_main.HookShown) {
        // Set before placing, because SetWindowPlacement can send this procedure further show
        // messages.
        g_main.FramePlaced = true;
        PlaceFrame(frame);
      }
      break;
    case WM_GETMINMAXINFO: {
      MeasureMargin();
      // The dialog's own procedure fills in the structure first; only then is the smallest width
      // replaced. A group 600 pixels wide with a term of 36 gives 636.
      const LRESULT result = CallWindowProcA(g_main.DialogProc, frame, msg, wp, lp);
      const RECT group = ScreenRectOf(IDC_MAIN_GROUP);
      if (group.right > group.left)
        reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize.x =
            (group.right - group.left) + g_main.MarginTerm;
      return result;
    }
    case WM_SIZE:
      // Minimizing is kept from the dialog, so it does not lay out its controls for an empty
      // client area.
      if (wp == SIZE_MINIMIZED) return 0;
      break;
    case WM_DESTROY:
      // The last moment at which the frame still exists to be asked; WinMain writes the values
      // after the dialog has returned.
      SavePlacement(frame);
      break;
  }
  return CallWindowProcA(g_main.DialogProc, frame, msg, wp, lp);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  FrontEnd& fe = Fe();
  // The effects come before FrontEndReadSettings, which reads the profile through them, and the
  // settings come before the initial folder below, which is taken from them.
  fe.Fx = FrontEndWindowsEffects();
  fe.Dialogs = FrontEndToolDialogs();
  fe.Instance = instance;
  fe.ToolsFolder = ToolsFolderOf(instance);
  fe.StartupName = FrontEndTrimmed(commandLine ? commandLine : "");
  FrontEndReadSettings(fe);

  const std::string filter = FrontEndFilterText(FrontEndMainFilter());
  // Zero-filled because the dialog reads this buffer as the initial file name; an empty one starts
  // with no name. Like the filter, it must live until the call returns.
  std::vector<char> file(kFileBufferChars, 0);
  OPENFILENAMEA ofn;
  ZeroMemory(&ofn, sizeof ofn);
  ofn.lStructSize = sizeof ofn;
  ofn.hInstance = instance;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = DWORD(file.size());
  // A null pointer leaves the choice of the starting folder to the system.
  ofn.lpstrInitialDir = fe.Path.empty() ? nullptr : fe.Path.c_str();
  ofn.lpstrTitle = kTitle;
  ofn.lpstrDefExt = "vxa";
  ofn.lpTemplateName = QV_TEMPLATE_MAIN;
  ofn.lpfnHook = FrontEndHookProc;
  ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_ALLOWMULTISELECT |
              OFN_LONGNAMES | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST |
              OFN_FILEMUSTEXIST;
  // Runs the whole session. The result is not needed, since files are played from the hook's
  // messages while the dialog is open.
  GetOpenFileNameA(&ofn);

  FrontEndWriteSettings(fe);
  return 0;
}
