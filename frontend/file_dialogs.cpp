/*
 * Builds the requests for the file and folder dialogs, runs them through fe.Fx and hands the
 * choice back. The caller's string changes only on success, and the current folder is reset to
 * fe.Path whether or not the user chose something.
 */
#include "frontend/file_dialogs.h"

#include <vector>

#include "foundations/compare_nocase.h"

bool FrontEndSaveDialog(FrontEnd& fe, std::string* name, FileKind kind, const std::string& title,
                        void* owner) {
  // A kind past the table becomes kKindNone, so kFileKinds is never indexed out of range.
  const FileKind k = kind < kFileKindCount ? kind : kKindNone;
  std::string proposed = *name;
  FrontEndSetExtension(&proposed, kFileKinds[k].Extension);
  // Case is ignored, so a proposal differing from the source only in case also gets the prefix.
  if (CompareNoCase(proposed.c_str(), name->c_str()) == 0) proposed = FrontEndNewPrefixed(proposed);
  FileDialogRequest request{owner,   title,    FrontEndKindFilter(k),   1,
                            fe.Path, proposed, kFileKinds[k].Extension, false};
  std::string chosen;
  const bool ok = fe.Fx->SaveFile(request, &chosen);
  fe.Fx->SetCurrentFolder(fe.Path);
  if (ok) *name = chosen;
  return ok;
}

bool FrontEndChooseFolder(FrontEnd& fe, void* owner, const std::string& title,
                          std::string* folder) {
  std::string chosen;
  const bool ok = fe.Fx->ChooseFolder(owner, title, &chosen);
  fe.Fx->SetCurrentFolder(fe.Path);
  if (ok) *folder = chosen;
  return ok;
}

bool FrontEndOpenDialog(FrontEnd& fe, u32 filterIndex, std::string* list, const std::string& title,
                        void* owner) {
  // For 0x80000005 the filter index is 5 and MultiSelect is true.
  FileDialogRequest request{owner,
                            title,
                            FrontEndMainFilter(),
                            filterIndex & ~kOpenMultiSelect,
                            fe.Path,
                            "",
                            "vxa",
                            (filterIndex & kOpenMultiSelect) != 0};
  std::vector<std::string> chosen;
  // An accepted dialog with no names counts as cancelled, which protects chosen[0] below.
  const bool ok = fe.Fx->OpenFiles(request, &chosen) && !chosen.empty();
  fe.Fx->SetCurrentFolder(fe.Path);
  if (!ok) return false;
  // A lone entry is a full path; with more, the first is the folder.
  if (chosen.size() == 1) {
    *list = FrontEndMakeRelative(chosen[0], fe.Path);
  } else {
    *list = FrontEndMultiSelectToList(
        chosen[0], std::vector<std::string>(chosen.begin() + 1, chosen.end()), fe.Path);
  }
  return true;
}

bool FrontEndCheckNameField(FrontEnd& fe, const std::string& text) {
  if (text.find('"') == std::string::npos) return true;
  FrontEndTell(fe, "A file name cannot contain a double quote (\").");
  return false;
}
