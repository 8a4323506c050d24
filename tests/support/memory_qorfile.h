// A QORFileHandle whose bits go into memory: the stand-in of QORFile's writing calls for
// programs that link no QORFile (native tests, the benchmark, the test writers that build files
// in memory): QORFilePutBits, QORFilePut, QORFilePut32, QORFileByteAlign, QORFileGetPos and
// QORFileSetPos. Bits are packed as QORFile packs them: least significant first, bytes
// continuing at the current bit position; a position set behind the end is written over, as a
// writer does that fills in a size it left blank.
#ifndef TESTS_SUPPORT_MEMORY_QORFILE_H
#define TESTS_SUPPORT_MEMORY_QORFILE_H

#include <vector>

#include "qorutil.h"

QORFileHandle* MemoryQorFileCreate();
void MemoryQorFileClose(QORFileHandle* h);
// The write position in bits (the bits written so far, without QORFileSetPos).
u64 MemoryQorFileBits(const QORFileHandle* h);
// The bytes written so far, a partial byte padded with zero bits; the handle starts empty again.
std::vector<u8> MemoryQorFileTake(QORFileHandle* h);

#endif
