/*
 * Runs the converter dialog by routing each accepted click to a change of the ConvDialog state.
 * The start operation puts a ConvWindow on the stack and passes its address to the procedure,
 * which calls Init once and then Command for each click. Most clicks go through ChangeControls, so
 * the state holds what the user typed before it is changed, and only the differences are written
 * back.
 */
#include "frontend/converter_dialog_win.h"

#include "frontend/converter_res.h"
#include "frontend/qorvideo_res.h"
#include "frontend/web_pages.h"

namespace {

const char kTemplate[] = QV_NAME_TEXT(CONV_TEMPLATE_NAME);
const char kHelpPage[] = "con";

void Init(HWND dialog, ConvWindow* w) {
  VexaConvDlgInit(*w->Host.Fe, w->Dialog);
  ApplyControls(dialog, nullptr, w->Dialog->Controls);
}

void Command(HWND dialog, ConvWindow* w, int id) {
  FrontEnd& fe = *w->Host.Fe;
  ConvDialog& d = *w->Dialog;
  switch (id) {
    case IDC_TOOL_RUN:
    case IDC_TOOL_BATCH:
    case IDC_TOOL_CANCEL:
      ReadControls(dialog, &d.Controls);
      // A gather that returns false leaves the dialog open with the user's entries; Cancel gathers
      // too, but passes false as its last argument.
      if (VexaConvDlgGather(fe, &d, id != IDC_TOOL_CANCEL)) ToolDialogEnd(dialog, &w->Host, id);
      return;
    case IDC_TOOL_DEFAULTS:
      ChangeControls(dialog, &d.Controls, [&] { VexaConvDlgDefaults(fe, &d); });
      return;
    case IDC_CV_HELP:
      FrontEndHelpPage(fe, kHelpPage);
      return;
    case IDC_CV_FAQ:
      FrontEndVexaFaq(fe);
      return;
    case IDC_CV_BROWSE:
      ChangeControls(dialog, &d.Controls, [&] { VexaConvDlgBrowseOutput(fe, dialog, &d); });
      return;
    case IDC_CV_PAL_BROWSE:
      ChangeControls(dialog, &d.Controls, [&] { VexaConvDlgBrowsePalette(fe, dialog, &d); });
      return;
    case IDC_CV_OUTPUT_TYPE:
      VexaConvDlgOutputTypeMenu(dialog, w);
      return;
    case IDC_CV_SCALING_TYPE: {
      // The scaling type is kept in the dialog record and not in a control, so nothing is read or
      // written back here.
      const s32 chosen = ToolDialogMenu(dialog, &w->Host, id, kScalingTypeItems, d.ScalingType);
      if (chosen >= 0) d.ScalingType = chosen;
      return;
    }
  }
  ChangeControls(dialog, &d.Controls, [&] { VexaConvDlgClicked(&d, id); });
}

}  // namespace

void VexaConvDlgOutputTypeMenu(HWND dialog, ConvWindow* w) {
  ConvDialog& d = *w->Dialog;
  const s32 chosen =
      ToolDialogMenu(dialog, &w->Host, IDC_CV_OUTPUT_TYPE, kConvOutputTypeItems, d.OutputType);
  // A dismissed menu gives -1, which must not reach the state as an output type.
  if (chosen < 0) return;
  ChangeControls(dialog, &d.Controls, [&] { VexaConvDlgChooseOutputType(&d, chosen); });
}

INT_PTR CALLBACK VexaConvDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  return ToolDialogMessage<ConvWindow>(dialog, msg, wp, lp, Init, Command);
}

void VexaConvDlgStart(FrontEnd& fe, const std::string& selection) {
  VexaConvStartWith(fe, selection, [](FrontEnd& f, ConvDialog& d) {
    // The record may live on the stack because RunModal returns only after the dialog has ended.
    ConvWindow w = {{&f, false, -1, nullptr}, &d};
    return RunModal(f, kTemplate, VexaConvDlgProc, &w);
  });
}
