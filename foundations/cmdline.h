// Command-line switches, words, quoted names, fractions, numbers and file-name pieces.
// Windows-free. The exported forms are declared in qorutil.h; the forms with a size below are
// the ones the rest of the system uses: they never write more than `size` bytes (terminator
// included) and truncate what does not fit.
#ifndef FOUNDATIONS_CMDLINE_H
#define FOUNDATIONS_CMDLINE_H

#include <stddef.h>

#include "foundations/compare_nocase.h"  // CompareNoCase, a module of its own
#include "qor_types.h"
#include "qorutil.h"

// The one definition of a blank: the bytes 0x01-0x20. Bytes 0x80-0xFF are letters of names.
inline bool CmdIsBlank(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 0x20;
}

// Switch letters compare without regard to case when both are ASCII letters.
bool CmdLetterMatches(char onLine, char wanted);

// Bounded copy: at most size - 1 bytes and a terminator (nothing for size 0).
void CopyBounded(char* dst, size_t size, const char* src);

void GetAndRemoveFirstN(char* dst, size_t size, char* line);
void GetAndRemoveFirstQuotedN(char* dst, size_t size, char* line);
bool GetSwitchStrN(char* line, char letter, char* dst, size_t size, const char* defaultValue);
void AddBackslashN(char* path, size_t size);
char* GetElapsedTimeN(char* buf, size_t size, u32 ms);
char* GetTempNameN(char* dst, size_t size, const char* dir, const char* prefix, u32 number);
char* CommaNumN(char* buf, size_t size, u64 v);

// A path taken apart the Windows way: "C:", "\dir\sub\", "name", ".ext" (each may be empty;
// the extension is the last '.' after the last separator).
struct FilePieces {
  char drive[3];
  char dir[260];
  char name[260];
  char ext[260];
};
void SplitFilePieces(const char* path, FilePieces* out);
// Rebuilds dst from the chosen pieces in order drive, folder, name, extension.
void JoinFilePieces(char* dst, size_t size, const FilePieces& pieces, bool drive, bool dir,
                    bool name, bool ext);

#endif
