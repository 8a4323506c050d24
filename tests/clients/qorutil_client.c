/* A program that uses qorutil as a user's program does: the public header, the import
 * library, nothing else. It calls a few functions of each kind (stdcall on i686: a wrong
 * convention or decoration would not link or would unbalance the stack) and checks what they
 * return. usage: qorutil_client WORKDIR */
#include <stdio.h>
#include <string.h>

#include "qorutil.h"

typedef void (*ExportedFunction)(void);
extern const ExportedFunction qorutil_exports[];
extern const unsigned qorutil_export_count;

static int failures;

static void Check(int ok, const char* what) {
  if (!ok) {
    printf("FAILED: %s\n", what);
    ++failures;
  }
}

static void Switches(void) {
  char line[64] = "  clip.vxa /L3 /F29.97 /Q  ";
  char first[64];
  s32 num = 0;
  u32 den = 0;
  Check(GetSwitchNum(line, 'L', -1) == 3, "GetSwitchNum");
  GetSwitchFractional(line, 'F', &num, &den, 0, 1);
  Check(num == 2997 && den == 100, "GetSwitchFractional");
  Check(GetSwitch(line, 'q') && !GetSwitch(line, 'Q'), "GetSwitch removes the switch");
  GetAndRemoveFirstQuoted(first, line);
  Check(strcmp(first, "clip.vxa") == 0, "GetAndRemoveFirstQuoted");
  {
    u32 a = 30000, b = 1002;
    GCDNums(&a, &b);
    Check(a == 5000 && b == 167, "GCDNums");
  }
  {
    char buf[32];
    Check(strcmp(CommaNum(buf, 1234567ull), "1,234,567") == 0, "CommaNum");
  }
}

static void Memory(void) {
  u8* block = (u8*)utilmalloc(1000);
  Check(block != NULL && ((uintptr_t)block & 31) == 0, "utilmalloc gives an aligned block");
  if (block) {
    memset(block, 0x5A, 1000);
    utilfree(block);
  }
}

static void Files(const char* dir) {
  char name[260];
  QORFileHandle* h;
  snprintf(name, sizeof name, "%s\\qorfile.bin", dir);
  h = QORFileCreate(0, name);
  Check(h != NULL, "QORFileCreate");
  if (!h) return;
  QORFilePut32(h, 0x12345678u);
  QORFilePutBits(h, 5, 3);
  QORFilePutBits(h, 0x3F, 6);
  QORFileClose(h);
  h = QORFileOpen(0, name, QORFILE_READ);
  Check(h != NULL, "QORFileOpen");
  if (!h) return;
  Check(QORFileSize(h) == 6, "QORFileSize");
  Check(QORFileGet32(h) == 0x12345678u, "QORFileGet32");
  Check(QORFileGetBits(h, 3) == 5 && QORFileGetBits(h, 6) == 0x3F, "QORFileGetBits");
  QORFileClose(h);
  Check(QORFileErase(name) == 0, "QORFileErase");
}

int main(int argc, char** argv) {
  unsigned i;
  if (argc != 2) {
    printf("usage: qorutil_client WORKDIR\n");
    return 2;
  }
  for (i = 0; i < qorutil_export_count; ++i) Check(qorutil_exports[i] != NULL, "an export resolves");
  Check(QORTimerRead() < 0x80000000u, "QORTimerRead");
  Switches();
  Memory();
  Files(argv[1]);
  printf("%u exports, %s\n", qorutil_export_count, failures ? "FAILED" : "all calls passed");
  return failures ? 1 : 0;
}
