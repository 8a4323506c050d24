/*
 * Finds a resource in a Windows program file through a caller's read callback and parses a decimal
 * file offset out of string-table text. PeEmbeddedVideoOffset asks PeFindResource for a block,
 * loads it into a temporary buffer and hands its units to PeEmbeddedOffsetInUnits. PeFindResource
 * fills an Image from the headers, descends the resource tree through FindEntry and Subdirectory,
 * and lets FileOffsetOf turn virtual addresses into file positions. Nothing is kept between calls,
 * and each access to the file goes through Read, which tests the range before the callback runs.
 */
#include "foundations/pe_resources.h"

#include <string.h>

#include <memory>
#include <new>

namespace {

// The parts of the headers this reader looks at.
const u32 kDosNewHeaderAt = 0x3C;
const u32 kCoffHeaderBytes = 20;
const u32 kSectionBytes = 40;
const u32 kOptionalMagic32 = 0x10B;
const u32 kOptionalMagic64 = 0x20B;
const u32 kResourceDirectoryIndex = 2;
const u32 kDirectoryHeaderBytes = 16;
const u32 kDirectoryEntryBytes = 8;
const u32 kSubdirectoryBit = 0x80000000u;
// A string-table block holds 16 strings of at most 65535 units; larger is no string block.
const u32 kLargestStringBlock = 16 * (2 + 2 * 65535);
// More sections than the format allows means the header is damaged.
const u32 kMostSections = 96;

u32 Le16(const u8* p) { return u32(p[0]) | u32(p[1]) << 8; }
u32 Le32(const u8* p) { return Le16(p) | Le16(p + 2) << 16; }

// Subtracting instead of adding keeps the test from wrapping: with Size 100, offset 98 and bytes 4
// the remainder 2 is too small, and offset > Size is ruled out before the subtraction.
bool Read(const PeSource* s, u64 offset, void* dest, u32 bytes) {
  if (offset > s->Size || bytes > s->Size - offset) return false;
  return s->ReadAt(s->Context, offset, dest, bytes);
}

struct Section {
  u32 VirtualAddress, VirtualSize, RawSize, RawOffset;
};

struct Image {
  const PeSource* Source;
  u64 SectionTable;
  u32 SectionCount;
  u32 ResourceRva, ResourceSize;
};

bool ReadHeaders(const PeSource* s, Image* image) {
  u8 dos[64];
  if (!Read(s, 0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return false;
  const u64 pe = Le32(dos + kDosNewHeaderAt);
  // Signature (4), COFF header (20) and the first 2 bytes of the optional header, 26 bytes, so
  // that the magic arrives with the same read.
  u8 head[4 + kCoffHeaderBytes + 2];
  if (!Read(s, pe, head, sizeof head) || memcmp(head, "PE\0\0", 4) != 0) return false;
  const u8* coff = head + 4;
  image->Source = s;
  image->SectionCount = Le16(coff + 2);
  const u32 optionalBytes = Le16(coff + 16);
  if (image->SectionCount > kMostSections) return false;
  const u64 optional = pe + 4 + kCoffHeaderBytes;
  image->SectionTable = optional + optionalBytes;
  const u32 magic = Le16(head + 4 + kCoffHeaderBytes);
  const u32 countAt = magic == kOptionalMagic32 ? 92 : magic == kOptionalMagic64 ? 108 : 0;
  if (countAt == 0 || optionalBytes < countAt + 4) return false;
  u8 count[4];
  if (!Read(s, optional + countAt, count, 4)) return false;
  const u32 directories = Le32(count);
  // With the 32-bit magic this is 92 + 4 + 16 = 112, so the optional header must claim at least
  // 120 bytes; with the 64-bit magic it is 128 and 136.
  const u64 directoryAt = countAt + 4 + u64(kResourceDirectoryIndex) * 8;
  if (directories <= kResourceDirectoryIndex || directoryAt + 8 > optionalBytes) return false;
  u8 entry[8];
  if (!Read(s, optional + directoryAt, entry, 8)) return false;
  image->ResourceRva = Le32(entry);
  image->ResourceSize = Le32(entry + 4);
  return image->ResourceRva != 0 && image->ResourceSize != 0;
}

// The file offset of `bytes` bytes at a relative virtual address, all inside one section's
// stored data.
bool FileOffsetOf(const Image* image, u32 rva, u32 bytes, u64* offset) {
  for (u32 i = 0; i < image->SectionCount; ++i) {
    u8 raw[kSectionBytes];
    if (!Read(image->Source, image->SectionTable + u64(i) * kSectionBytes, raw, sizeof raw)) {
      return false;
    }
    Section sec{Le32(raw + 12), Le32(raw + 8), Le32(raw + 16), Le32(raw + 20)};
    if (rva < sec.VirtualAddress) continue;
    const u64 into = u64(rva) - sec.VirtualAddress;
    // A section whose stored data ends too early is passed over, not an error. With VirtualAddress
    // 0x1000, RawSize 0x200 and RawOffset 0x400, address 0x1010 gives into 0x10 and file offset
    // 0x410.
    if (into + bytes > sec.RawSize) continue;
    *offset = u64(sec.RawOffset) + into;
    return *offset + bytes <= image->Source->Size;
  }
  return false;
}

// Reads `bytes` bytes at `at` within the resource data.
bool ReadResource(const Image* image, u32 at, void* dest, u32 bytes) {
  if (at > image->ResourceSize || bytes > image->ResourceSize - at) return false;
  u64 offset;
  return FileOffsetOf(image, image->ResourceRva + at, bytes, &offset) &&
         Read(image->Source, offset, dest, bytes);
}

// The entry of a directory with the given id (or, with anyId, its first entry): its offset
// word. Named entries come first in a directory; only id entries are matched.
bool FindEntry(const Image* image, u32 directory, bool anyId, u32 id, u32* target) {
  u8 head[kDirectoryHeaderBytes];
  if (!ReadResource(image, directory, head, sizeof head)) return false;
  const u32 named = Le16(head + 12), ids = Le16(head + 14);
  for (u32 i = 0; i < named + ids; ++i) {
    u8 entry[kDirectoryEntryBytes];
    const u64 at = u64(directory) + kDirectoryHeaderBytes + u64(i) * kDirectoryEntryBytes;
    // The offset is compared in 64 bits before it is narrowed, so a large one cannot wrap to a
    // small one.
    if (at > image->ResourceSize || !ReadResource(image, u32(at), entry, sizeof entry)) {
      return false;
    }
    if (i < named && !anyId) continue;
    if (anyId || Le32(entry) == id) {
      *target = Le32(entry + 4);
      return true;
    }
  }
  return false;
}

// A set top bit marks a further directory; the other 31 bits are its offset from the start of the
// resource data.
bool Subdirectory(u32 target, u32* directory) {
  if (!(target & kSubdirectoryBit)) return false;
  *directory = target & ~kSubdirectoryBit;
  return true;
}

bool MemoryReadAt(void* context, u64 offset, void* dest, u32 bytes) {
  const PeMemory* m = static_cast<const PeMemory*>(context);
  if (offset > m->Size || bytes > m->Size - offset) return false;
  memcpy(dest, m->Data + offset, bytes);
  return true;
}

}  // namespace

// The source keeps the address of the PeMemory itself, so that struct has to stay in place as well
// as its bytes.
PeSource PeSourceOfMemory(PeMemory* memory) {
  return PeSource{MemoryReadAt, memory, memory->Size};
}

bool PeFindResource(const PeSource* source, u32 type, u32 id, PeResource* out) {
  Image image{};
  if (!ReadHeaders(source, &image)) return false;
  u32 target, types, names, languages;
  // Three levels: type, name, language; a level that does not lead to a further directory (or
  // a last one that does) is a damaged tree.
  if (!FindEntry(&image, 0, false, type, &target) || !Subdirectory(target, &types)) return false;
  if (!FindEntry(&image, types, false, id, &target) || !Subdirectory(target, &names)) return false;
  if (!FindEntry(&image, names, true, 0, &languages) || (languages & kSubdirectoryBit)) {
    return false;
  }
  u8 data[8];
  if (!ReadResource(&image, languages, data, sizeof data)) return false;
  // Unlike the offsets within the tree, this address is relative to the image, so it goes to
  // FileOffsetOf without ResourceRva added.
  const u32 rva = Le32(data), size = Le32(data + 4);
  u64 offset;
  if (!FileOffsetOf(&image, rva, size, &offset)) return false;
  out->Offset = offset;
  out->Size = size;
  return true;
}

bool PeEmbeddedOffsetInUnits(const u8* units, u32 bytes, u64* offset) {
  const u32 count = bytes / 2;
  auto digit = [&](u32 i) {
    const u32 u = Le16(units + 2 * i);
    return u >= '0' && u <= '9' ? int(u - '0') : -1;
  };
  for (u32 i = 0; i + 1 < count; ++i) {
    if (Le16(units + 2 * i) != ':' || digit(i + 1) < 0) continue;
    u64 value = 0;
    for (u32 k = i + 1; k < count && digit(k) >= 0; ++k) {
      const u64 d = u64(digit(k));
      // Tests before multiplying: 1844674407370955161 may still take the digit 5, which makes the
      // largest 64-bit value, but not a 6.
      if (value > (~u64(0) - d) / 10) return false;
      value = value * 10 + d;
    }
    *offset = value;
    return true;
  }
  return false;
}

bool PeEmbeddedVideoOffset(const PeSource* source, u64* offset) {
  PeResource block;
  // Block 1 is tried only when the look-up of block 2 fails; a block 2 without a number ends the
  // search.
  if (!PeFindResource(source, kPeStringTable, kPeStringBlockOfEmbeddedLine, &block) &&
      !PeFindResource(source, kPeStringTable, 1, &block)) {
    return false;
  }
  if (block.Size > kLargestStringBlock) return false;
  std::unique_ptr<u8[]> units(new (std::nothrow) u8[block.Size ? block.Size : 1]);
  if (!units || !Read(source, block.Offset, units.get(), block.Size)) return false;
  // The offset may already be stored when the last test fails, so callers may use it only after
  // true.
  return PeEmbeddedOffsetInUnits(units.get(), block.Size, offset) && *offset < source->Size;
}
