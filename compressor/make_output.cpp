/*
 * Builds the temporary name of an output file and ends that file by erasing it or moving it over
 * the target, with failures sent to an optional status callback.
 */
#include "compressor/make_output.h"

#include <stdio.h>
#include <string.h>

#include "foundations/qorfile.h"

void MakeReport(VexaMakeStatusCallback status, s32 level, void* source, const char* text) {
  if (status) status(level, source, text);
}

bool MakeTempName(const char* target, char temp[kMakeNameBytes]) {
  // The suffix takes four characters and the terminator one, so the longest target that fits has
  // 251.
  if (!target || strlen(target) + 4 >= kMakeNameBytes) return false;
  snprintf(temp, kMakeNameBytes, "%s.tmp", target);
  return true;
}

void MakeFinishOutput(const char* target, const char* temp, bool keep,
                      VexaMakeStatusCallback status, void* source) {
  if (!keep) {
    QORFileErase(temp);
    return;
  }
  const u32 result = QORFileReplace(target, temp);
  if (result == kQORFileTargetKept) {
    char text[2 * kMakeNameBytes + sizeof(kMakeCantOverwrite)];
    snprintf(text, sizeof(text), kMakeCantOverwrite, target, temp);
    MakeReport(status, VEXAMAKE_ERROR, source, text);
  } else if (result != kQORFileReplaced) {
    MakeReport(status, VEXAMAKE_ERROR, source, kMakeCantRename);
  }
}
