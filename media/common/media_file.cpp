/*
 * Gives readers and writers one byte-file interface over a disk file or a read-only block of
 * memory. Each open call allocates a zeroed record, and a non-null Memory in it sends later calls
 * down the memory path; otherwise they go to the Disk functions, which wrap QORFile on Windows and
 * C stdio elsewhere. A short write sets Failed, which stays set until MediaFileClose combines it
 * with the result of the last flush and frees the record.
 */
#include "media/common/media_file.h"

#include <string.h>

#include "decoder/allocator.h"
#include "qorutil.h"

#if defined(_WIN32)
#include "foundations/qorfile.h"
#else
#include <errno.h>
#include <stdio.h>
#endif

struct MediaFile {
#if defined(_WIN32)
  QORFileHandle* Disk;
#else
  FILE* Disk;
#endif
  const u8* Memory;  // a memory view when not null
  u64 MemorySize;
  u64 MemoryPos;
  u32 Failed;
  char Name[kMediaNameRoom];
};

namespace {

MediaFile* NewRecord(const char* name) {
  MediaFile* f = static_cast<MediaFile*>(MemAlloc(sizeof(MediaFile)));
  if (!f) return nullptr;
  memset(f, 0, sizeof *f);
  size_t n = name ? strlen(name) : 0;
  // A longer name is cut to 259 characters; the zero fill above supplies the terminator.
  if (n > sizeof f->Name - 1) n = sizeof f->Name - 1;
  if (n) memcpy(f->Name, name, n);
  return f;
}

#if defined(_WIN32)
QORFileHandle* DiskOpen(const char* name, u32 buffer, bool create) {
  return create ? QORFileCreate(s32(buffer), name) : QORFileOpen(s32(buffer), name, QORFILE_READ);
}
u32 DiskRead(QORFileHandle* d, void* dest, u32 n) { return QORFileGet(d, dest, n); }
u32 DiskWrite(QORFileHandle* d, const void* src, u32 n) {
  const u32 put = QORFilePut(d, src, n);
  // An error noted on the handle makes the count 0, so MediaFileWrite sees a short write and sets
  // Failed.
  return d->WriteError ? 0 : put;
}
bool DiskSeek(QORFileHandle* d, u64 at) {
  QORFileSetPos64(d, at);  // gives the position it left
  return QORFileGetPos(d) == at;
}
u64 DiskPosition(QORFileHandle* d) { return QORFileGetPos(d); }
u64 DiskSize(QORFileHandle* d) { return QORFileSize(d); }
bool DiskClose(QORFileHandle* d) {
  // Buffered bytes may fail only when flushed, so WriteError is read after the flush, and before
  // the close gives up the handle.
  QORFileFlush(d, false);
  const bool ok = !d->WriteError;
  QORFileClose(d);
  return ok;
}
bool DiskReplace(const char* target, const char* temp) {
  return QORFileReplace(target, temp) == kQORFileReplaced;
}
bool DiskErase(const char* name) { return QORFileErase(name) != 2; }
#else
FILE* DiskOpen(const char* name, u32 buffer, bool create) { return fopen(name, create ? "w+b" : "rb"); }
u32 DiskRead(FILE* d, void* dest, u32 n) { return u32(fread(dest, 1, n, d)); }
u32 DiskWrite(FILE* d, const void* src, u32 n) { return u32(fwrite(src, 1, n, d)); }
bool DiskSeek(FILE* d, u64 at) { return fseeko(d, off_t(at), SEEK_SET) == 0; }
u64 DiskPosition(FILE* d) {
  const off_t at = ftello(d);
  return at < 0 ? 0 : u64(at);
}
u64 DiskSize(FILE* d) {
  // The size is found by seeking to the end, so the caller's position is kept and put back.
  const off_t at = ftello(d);
  if (at < 0 || fseeko(d, 0, SEEK_END) != 0) return 0;
  const off_t end = ftello(d);
  fseeko(d, at, SEEK_SET);
  return end < 0 ? 0 : u64(end);
}
bool DiskClose(FILE* d) {
  // The stream's error state must be read before fclose, which runs even after a failed flush.
  const bool flushed = fflush(d) == 0 && !ferror(d);
  return fclose(d) == 0 && flushed;
}
// rename replaces the target in one step.
bool DiskReplace(const char* target, const char* temp) { return rename(temp, target) == 0; }
// A file that was already absent counts as erased.
bool DiskErase(const char* name) { return remove(name) == 0 || errno == ENOENT; }
#endif

MediaFile* OpenDisk(const char* name, u32 buffer, bool create) {
  if (!name) return nullptr;
  MediaFile* f = NewRecord(name);
  if (!f) return nullptr;
  f->Disk = DiskOpen(name, buffer, create);
  if (!f->Disk) {
    MemFree(f);
    return nullptr;
  }
  return f;
}

}  // namespace

bool MediaNameWithExtension(char* out, size_t size, const char* name, const char* ext) {
  if (!name) return false;
  const size_t n = strlen(name);
  const size_t add = HasExtension(name) ? 0 : strlen(ext);
  // The 1 is the terminator: "clip" with ".flc" needs 4 + 4 + 1 = 9 bytes.
  if (n + add + 1 > size) return false;
  memcpy(out, name, n);
  memcpy(out + n, ext, add);
  out[n + add] = 0;
  return true;
}

bool MediaTempName(char* out, size_t size, const char* target) {
  if (!target) return false;
  const size_t n = strlen(target);
  // sizeof ".tmp" is 5, terminator included, so "out.flc" needs 7 + 5 = 12 bytes.
  if (n + sizeof ".tmp" > size) return false;
  memcpy(out, target, n);
  memcpy(out + n, ".tmp", sizeof ".tmp");
  return true;
}

bool MediaFileReplace(const char* target, const char* temp) {
  return target && temp && DiskReplace(target, temp);
}

bool MediaFileErase(const char* name) { return name && DiskErase(name); }

MediaFile* MediaFileOpenRead(const char* name, u32 bufferBytes) {
  return OpenDisk(name, bufferBytes, false);
}

MediaFile* MediaFileCreate(const char* name, u32 bufferBytes) {
  return OpenDisk(name, bufferBytes, true);
}

MediaFile* MediaFileOpenMemory(const void* data, size_t bytes, const char* name) {
  MediaFile* f = NewRecord(name);
  if (!f) return nullptr;
  // Null data still needs a non-null Memory, or the record would pass for a disk file with a null
  // Disk.
  static const u8 kEmpty[1] = {0};
  f->Memory = data ? static_cast<const u8*>(data) : kEmpty;
  f->MemorySize = data ? bytes : 0;
  return f;
}

u32 MediaFileRead(MediaFile* f, void* dest, u32 bytes) {
  if (!f || !bytes) return 0;
  if (!f->Memory) return DiskRead(f->Disk, dest, bytes);
  // A seek may leave the position past the end; the test then gives 0 instead of a wrapped
  // difference. With size 10 and position 8, a read of 4 delivers 2.
  const u64 left = f->MemoryPos < f->MemorySize ? f->MemorySize - f->MemoryPos : 0;
  const u32 n = left < bytes ? u32(left) : bytes;
  if (n) memcpy(dest, f->Memory + f->MemoryPos, n);
  f->MemoryPos += n;
  return n;
}

u32 MediaFileWrite(MediaFile* f, const void* src, u32 bytes) {
  if (!f || !bytes) return 0;
  // A memory view accepts no bytes, so writing to one marks it failed.
  const u32 put = f->Memory ? 0 : DiskWrite(f->Disk, src, bytes);
  if (put != bytes) f->Failed = 1;
  return put;
}

bool MediaFileSeek(MediaFile* f, u64 position) {
  if (!f) return false;
  if (f->Memory) {
    // The position is not checked against the size; MediaFileRead copes with one beyond it.
    f->MemoryPos = position;
    return true;
  }
  return DiskSeek(f->Disk, position);
}

u64 MediaFilePosition(MediaFile* f) {
  if (!f) return 0;
  return f->Memory ? f->MemoryPos : DiskPosition(f->Disk);
}

u64 MediaFileSize(MediaFile* f) {
  if (!f) return 0;
  return f->Memory ? f->MemorySize : DiskSize(f->Disk);
}

bool MediaFileFailed(MediaFile* f) { return f && f->Failed; }

const char* MediaFileName(MediaFile* f) { return f ? f->Name : nullptr; }

bool MediaFileClose(MediaFile* f) {
  if (!f) return true;
  bool ok = !f->Failed;
  // DiskClose runs even when Failed is already set, since the handle must be released either way.
  if (!f->Memory && !DiskClose(f->Disk)) ok = false;
  MemFree(f);
  return ok;
}
