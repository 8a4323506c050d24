// overwrite and CheckForDup: the status window or the dialog host asks the user.
#include "foundations/file_questions.h"

#include <string.h>
#include <windows.h>

#include "foundations/cmdline.h"
#include "foundations/dialog_host.h"
#include "foundations/filenames.h"
#include "foundations/status_window.h"

namespace {

// Room for the longest name a Windows path call gives back, and more.
const size_t kNameBuffer = 1024;

void Append(char* out, size_t size, const char* piece) {
  size_t n = strlen(out);
  CopyBounded(out + n, size - n, piece);
}

// An existing file is asked about even when it cannot be opened for reading at the moment (a
// lock or a missing read right), so that it is never overwritten unasked.
bool FileExists(const char* name) {
  const DWORD attributes = GetFileAttributesA(name);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The full path of name into out; false when the name does not fit (it is then compared as
// given). A full path too long for out leaves the name as it is.
bool FullName(char* out, size_t size, const char* name) {
  if (strlen(name) + 1 > size) return false;
  CopyBounded(out, size, name);
  ExpandFileNameN(out, size);
  return true;
}

}  // namespace

extern "C" bool QORAPI overwrite(const char* name, s32 mode) {
  if (!name || !FileExists(name)) return true;
  char question[kNameBuffer + 32];
  CopyBounded(question, sizeof question, "File ");
  Append(question, sizeof question, name);
  Append(question, sizeof question, " exists, overwrite?");
  if (mode == 0) return StatusAsk(question, true);
  return DialogHostBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

extern "C" bool QORAPI CheckForDup(const char* out, const char* in) {
  if (!out) out = "";
  if (!in) in = "";
  char outFull[kNameBuffer];
  char inFull[kNameBuffer];
  const bool expanded = FullName(outFull, sizeof outFull, out) && FullName(inFull, sizeof inFull, in);
  if (CompareNoCase(expanded ? outFull : out, expanded ? inFull : in) != 0) return true;
  StatusMessage("Output filename must be different than the input filename.", true);
  return false;
}
