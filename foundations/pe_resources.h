// A small reader of the resources of Windows program files (PE images), without loading the
// program: it walks the headers, the section table and the resource directory through a
// caller's read function, checking every offset and count against the file's real size. The
// graphics input, the sound input and the front end read a player program's string table with
// it to find the video appended to the program.
#ifndef FOUNDATIONS_PE_RESOURCES_H
#define FOUNDATIONS_PE_RESOURCES_H

#include <stddef.h>

#include "qor_types.h"

// Where the bytes come from: ReadAt fills exactly `bytes` bytes from `offset`, or answers false.
struct PeSource {
  bool (*ReadAt)(void* context, u64 offset, void* dest, u32 bytes);
  void* Context;
  u64 Size;
};

// A PeSource over bytes in memory (which must outlive it).
struct PeMemory {
  const u8* Data;
  size_t Size;
};
PeSource PeSourceOfMemory(PeMemory* memory);

// The resource of type `type`, name id `id`, first language found: its file offset and size.
struct PeResource {
  u64 Offset;
  u32 Size;
};
bool PeFindResource(const PeSource* source, u32 type, u32 id, PeResource* out);

const u32 kPeStringTable = 6;
// Blocks of 16 strings: block b holds strings 16 x (b - 1) to 16 x (b - 1) + 15.
const u32 kPeStringBlockOfEmbeddedLine = 2;

// The byte offset a player program's string table names: the digits after the first ':' that
// is followed by a decimal digit, among the UTF-16 units of the block (`bytes` bytes). False
// when there is none or the number does not fit 64 bits.
bool PeEmbeddedOffsetInUnits(const u8* units, u32 bytes, u64* offset);

// The whole look-up: string-table block 2, else block 1, then the offset in it. False when the
// file is no program, has no such block, or the block names no offset below the file's size.
bool PeEmbeddedVideoOffset(const PeSource* source, u64* offset);

#endif
