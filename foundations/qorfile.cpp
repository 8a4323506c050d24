// QORFile over the Win32 file calls, and LogString.
//
// One buffer serves both directions. Reading, the buffer holds ValidBytes bytes that end at
// FileOffset (the Windows file pointer) and BufferPos is the next of them; writing, it holds
// BufferPos bytes that go to FileOffset and ValidBytes is its room. Bit fields go through
// BitByte: writing, the PendingBits low bits not yet written; reading, the last raw byte of
// which PendingBits bits are used.
#include "foundations/qorfile.h"

#include <string.h>
#include <windows.h>

#include "decoder/allocator.h"

namespace {

// CachedSize holds this until the size is asked for. It equals kSeekFailed, so a failed seek
// stored by QORFileSize leaves the size unknown and the next call asks again.
const u64 kUnknownSize = ~u64(0);
const u64 kSeekFailed = ~u64(0);
const u32 kReading = 0;
const u32 kWriting = 1;

bool IsOpen(const QORFileHandle* h) {
  return h && h->Handle != INVALID_HANDLE_VALUE && h->Handle != nullptr;
}

HANDLE Win(const QORFileHandle* h) { return static_cast<HANDLE>(h->Handle); }

// Moves only the Windows file pointer. A caller has to store the result in FileOffset, as
// SetPosition does, or move the pointer back, as QORFileSize does; otherwise the buffer no longer
// matches the file.
u64 Seek(QORFileHandle* h, s64 distance, DWORD method) {
  if (!IsOpen(h)) return kSeekFailed;
  LARGE_INTEGER to, now;
  to.QuadPart = distance;
  if (!SetFilePointerEx(Win(h), to, &now, method)) return kSeekFailed;
  return u64(now.QuadPart);
}

// Reads up to n bytes at the file pointer; the bytes delivered.
u32 RawRead(QORFileHandle* h, void* dst, u32 n) {
  // ReadFile may deliver less than asked, so the loop goes on until nothing comes. A read error
  // and the end of the file look alike here: both give a short count.
  u32 total = 0;
  while (total < n) {
    DWORD got = 0;
    if (!ReadFile(Win(h), static_cast<u8*>(dst) + total, n - total, &got, nullptr) || got == 0)
      break;
    total += got;
  }
  return total;
}

// Writes n bytes at the file pointer; a short or failed write marks the handle.
u32 RawWrite(QORFileHandle* h, const void* src, u32 n) {
  DWORD put = 0;
  if (n && (!WriteFile(Win(h), src, n, &put, nullptr) || put != n)) h->WriteError = 1;
  return put;
}

void GrowCachedSize(QORFileHandle* h, u64 atLeast) {
  if (h->CachedSize != kUnknownSize && h->CachedSize < atLeast) h->CachedSize = atLeast;
}

// A buffer failure leaves the handle unbuffered rather than failing the call.
void EnsureBuffer(QORFileHandle* h) {
  // The buffer is made on first use, so a handle that is only asked for its size never allocates
  // one.
  if (h->Buffer || h->BufferSize == 0) return;
  h->Buffer = static_cast<u8*>(MemAlloc(h->BufferSize));
  if (!h->Buffer) h->BufferSize = h->ValidBytes = h->BufferPos = 0;
}

// When reading, a partly used byte has already been taken from the buffer, so it is counted back.
// With FileOffset 4096, ValidBytes 4096 and BufferPos 10 the position is 10, or 9 while
// PendingBits is not 0. When writing, pending bits do not count until their byte is put.
u64 Position(const QORFileHandle* h) {
  if (h->Mode == kWriting && h->BufferPos <= h->ValidBytes) return h->FileOffset + h->BufferPos;
  return h->FileOffset - h->ValidBytes + h->BufferPos - (h->PendingBits ? 1 : 0);
}

// With FileOffset 8192 and ValidBytes 4096 the targets 4096 to 8191 qualify, including bytes
// already read. A used-up buffer (BufferPos equal to ValidBytes) never qualifies, which is also
// how a new handle and a dropped buffer are marked.
bool InReadBuffer(const QORFileHandle* h, u64 target) {
  return h->Mode == kReading && h->BufferPos < h->ValidBytes && h->FileOffset >= h->ValidBytes &&
         target >= h->FileOffset - h->ValidBytes && target < h->FileOffset;
}

// FileOffset advances by what was really written, but the buffer is emptied in any case; after a
// short write only WriteError tells of the loss.
void WriteBuffered(QORFileHandle* h) {
  if (!h->BufferPos) return;
  h->FileOffset += RawWrite(h, h->Buffer, h->BufferPos);
  h->BufferPos = 0;
  GrowCachedSize(h, h->FileOffset);
}

// Declared early because flushing and putting call each other: PutBytes can reach Flush through
// StartWriting and SetPosition, and Flush puts the padded last byte.
u32 PutBytes(QORFileHandle* h, const void* src, u32 n);

// Pads the pending bits of a writing handle with zero bits and writes that byte.
void WritePendingByte(QORFileHandle* h) {
  if (h->Mode != kWriting || !h->PendingBits) return;
  u8 last = u8(h->BitByte);
  h->PendingBits = 0;
  h->BitByte = 0;
  PutBytes(h, &last, 1);
}

// A hard flush the system refuses marks the handle like a short write: the bytes may not be
// on the disk.
void Flush(QORFileHandle* h, bool hard) {
  WritePendingByte(h);
  // Needed for a reading handle, which WritePendingByte leaves alone: there the rest of the
  // partial byte is dropped.
  h->PendingBits = 0;
  if (h->Mode != kWriting) return;
  WriteBuffered(h);
  if (hard && !FlushFileBuffers(Win(h))) h->WriteError = 1;
}

// Returns the position before the move, not the new one.
u64 SetPosition(QORFileHandle* h, u64 target) {
  u64 current = Position(h);
  // Staying on the same byte changes nothing, so a bit position inside that byte survives.
  if (target == current) return current;
  GrowCachedSize(h, current);
  if (h->Mode == kWriting) {
    Flush(h, false);
  } else {
    if (InReadBuffer(h, target)) {
      h->BufferPos = u32(target - (h->FileOffset - h->ValidBytes));
      h->PendingBits = 0;
      return current;
    }
    // Marks the buffer as used up; otherwise its old bytes would be served as if they came from
    // the new offset.
    h->BufferPos = h->ValidBytes;
  }
  u64 moved = Seek(h, s64(target), FILE_BEGIN);
  if (moved != kSeekFailed) h->FileOffset = moved;
  h->PendingBits = 0;
  return current;
}

// Leaving writing flushes; the byte position is kept (a partial byte is padded and written,
// and reading starts at it).
void StartReading(QORFileHandle* h) {
  if (h->Mode == kReading) return;
  // Taken before the flush, since padding a partial byte moves the position on. With 3 bits
  // pending at byte 10 the flush ends at 11, and SetPosition goes back to 10.
  u64 position = Position(h);
  Flush(h, false);
  h->Mode = kReading;
  h->BufferPos = h->ValidBytes;
  SetPosition(h, position);
}

// Leaving reading drops the read buffer and the rest of a partial byte; the byte position
// is kept and the whole buffer is room again.
void StartWriting(QORFileHandle* h) {
  // Comes before the mode test because a created handle is in writing mode from the start, with
  // room counted in ValidBytes but no buffer yet for PutBytes to copy into.
  EnsureBuffer(h);
  if (h->Mode == kWriting) return;
  // The position must be computed while Mode still says reading. If 100 of 4096 buffered bytes
  // were used, it is 100, while the file pointer stands at 4096; after the switch SetPosition
  // seeks back to 100.
  u64 position = Position(h);
  h->BufferPos = 0;
  h->PendingBits = 0;
  h->BitByte = 0;
  h->Mode = kWriting;
  h->ValidBytes = h->BufferSize;
  SetPosition(h, position);
}

// Delivers raw bytes without regard to pending bits; GetStream and QORFileGetBits do the shifting
// on top of it. What the buffer holds goes first, then a small rest refills the buffer and a large
// one is read straight into dst.
u32 GetBytes(QORFileHandle* h, void* dst, u32 n) {
  StartReading(h);
  EnsureBuffer(h);
  u8* out = static_cast<u8*>(dst);
  u32 done = 0;
  for (;;) {
    u32 available = h->ValidBytes - h->BufferPos;
    if (available) {
      u32 take = available < n - done ? available : n - done;
      memcpy(out + done, h->Buffer + h->BufferPos, take);
      h->BufferPos += take;
      done += take;
    }
    if (done == n) break;
    u32 rest = n - done;
    // With a 4096-byte buffer, 100 bytes left in it and n = 5000, the remaining 4900 bypass the
    // buffer. The buffer is used up at that point, so advancing FileOffset alone keeps Position
    // right.
    if (h->Buffer && rest < h->BufferSize) {
      u32 got = RawRead(h, h->Buffer, h->BufferSize);
      h->ValidBytes = got;
      h->FileOffset += got;
      h->BufferPos = 0;
      if (!got) break;
      continue;
    }
    u32 got = RawRead(h, out + done, rest);
    h->FileOffset += got;
    done += got;
    break;
  }
  // Past the end the caller sees zero bytes, never what the buffer held before.
  if (done < n) memset(out + done, 0, n - done);
  return done;
}

u32 GetStream(QORFileHandle* h, void* dst, u32 n) {
  StartReading(h);
  u32 got = GetBytes(h, dst, n);
  s32 p = h->PendingBits;
  // Each result byte joins the unused high bits of one raw byte to the low bits of the next. With
  // p = 3, previous 0xA8 and raw 0x05 the result is 0x15 | 0xA0 = 0xB5. PendingBits stays at p
  // because whole bytes were taken.
  if (p && n) {
    u8* out = static_cast<u8*>(dst);
    u32 previous = h->BitByte;
    for (u32 i = 0; i < n; ++i) {
      u32 raw = out[i];
      out[i] = u8((previous >> p) | (raw << (8 - p)));
      previous = raw;
    }
    h->BitByte = previous;
    // At the end the rest of the partial byte was the last of the file: nothing is pending.
    if (got < n) h->PendingBits = h->BitByte = 0;
  }
  return got;
}

// Returns the bytes accepted. Buffered bytes count as accepted, so a failure to write them shows
// up only later, in WriteError and the result of QORFileClose.
u32 PutBytes(QORFileHandle* h, const void* src, u32 n) {
  StartWriting(h);
  const u8* in = static_cast<const u8*>(src);
  u32 done = 0;
  for (;;) {
    u32 room = h->ValidBytes - h->BufferPos;
    u32 rest = n - done;
    // A part-filled buffer is topped up first, while an empty one is skipped for data larger than
    // it. With 4096 bytes of room in all, 4000 used and n = 5000, 96 bytes are copied, the buffer
    // is written and the other 4904 go out directly.
    if (room && (h->BufferPos || rest <= room)) {
      u32 take = rest < room ? rest : room;
      memcpy(h->Buffer + h->BufferPos, in + done, take);
      h->BufferPos += take;
      done += take;
      if (done == n) return n;
      rest = n - done;
    }
    WriteBuffered(h);
    // Without a buffer ValidBytes is 0, so this leaves the loop for the direct write.
    if (rest >= h->ValidBytes) break;
  }
  u32 put = RawWrite(h, in + done, n - done);
  h->FileOffset += put;
  GrowCachedSize(h, h->FileOffset);
  return done + put;
}

u32 PutStream(QORFileHandle* h, const void* src, u32 n) {
  StartWriting(h);
  s32 p = h->PendingBits;
  if (!p) return PutBytes(h, src, n);
  const u8* in = static_cast<const u8*>(src);
  u8 chunk[256];
  u32 done = 0;
  while (done < n) {
    u32 count = n - done < sizeof chunk ? n - done : u32(sizeof chunk);
    for (u32 i = 0; i < count; ++i) {
      // The pending bits stay lowest and the new byte goes above them. With p = 3, BitByte 5 and
      // the byte 0xFF, w is 0x7FD: 0xFD goes out and 7 stays as the next 3 pending bits. The local
      // chunk leaves the caller's data unchanged.
      u32 w = h->BitByte | (u32(in[done + i]) << p);
      chunk[i] = u8(w);
      h->BitByte = w >> 8;
    }
    u32 put = PutBytes(h, chunk, count);
    done += put;
    if (put < count) break;
  }
  return done;
}

// Bit fields straight from and into the buffer when at least 5 bytes are there (a field of 32
// bits with pending bits spans 5): the same bits and state as the byte-and-bit path below.
bool GetBitsFromBuffer(QORFileHandle* h, u32 count, u32* value) {
  // A false answer has changed nothing, so the caller can take the slower path from the same
  // state.
  if (h->Mode != kReading || !h->Buffer || h->ValidBytes - h->BufferPos < 5) return false;
  u32 p = u32(h->PendingBits);
  u32 have = p ? 8 - p : 0;
  u64 acc = p ? h->BitByte >> p : 0;
  // The current byte is enough. Using exactly its last bits, such as p = 3 and count = 5, gives 0,
  // which means the next field starts on a fresh byte.
  if (count <= have) {
    h->PendingBits = s32((p + count) % 8);
  } else {
    // With p = 6 and count = 5, 2 bits are at hand and 3 are needed: one byte is taken, shifted up
    // by 2, and 3 of its bits count as used.
    u32 needed = count - have;
    u32 bytes = (needed + 7) / 8;
    const u8* in = h->Buffer + h->BufferPos;
    for (u32 i = 0; i < bytes; ++i) acc |= u64(in[i]) << (have + 8 * i);
    h->BitByte = in[bytes - 1];
    h->BufferPos += bytes;
    h->PendingBits = s32(needed % 8);
  }
  *value = u32(acc & ((u64(1) << count) - 1));
  return true;
}

bool PutBitsIntoBuffer(QORFileHandle* h, u32 v, u32 count) {
  if (h->Mode != kWriting || !h->Buffer || h->ValidBytes - h->BufferPos < 5) return false;
  u32 p = u32(h->PendingBits);
  // The mask is formed in 64 bits because a 32-bit shift by 32 is undefined. At most 7 + 32 = 39
  // bits gather in acc, so no more than 4 whole bytes are stored and the remainder stays in
  // BitByte.
  u64 acc = (p ? h->BitByte : 0) | (u64(v & u32((u64(1) << count) - 1)) << p);
  u32 total = p + count;
  u32 bytes = total / 8;
  u8* out = h->Buffer + h->BufferPos;
  for (u32 i = 0; i < bytes; ++i) out[i] = u8(acc >> (8 * i));
  h->BufferPos += bytes;
  h->PendingBits = s32(total % 8);
  h->BitByte = u32(acc >> (8 * bytes)) & 0xFF;
  return true;
}

u32 LittleEndian(const u8* b, u32 count) {
  u32 v = 0;
  for (u32 i = 0; i < count; ++i) v |= u32(b[i]) << (8 * i);
  return v;
}

// Takes the value straight from the buffer when the handle is reading, byte-aligned and has enough
// bytes there; otherwise GetStream changes mode, refills or shifts as needed. Bytes past the end
// of the file count as zeros.
template <u32 bytes>
u32 GetValue(QORFileHandle* h) {
  if (!IsOpen(h)) return 0;
  if (h->Mode == kReading && !h->PendingBits && h->Buffer &&
      h->ValidBytes - h->BufferPos >= bytes) {
    u32 v = LittleEndian(h->Buffer + h->BufferPos, bytes);
    h->BufferPos += bytes;
    return v;
  }
  u8 b[4] = {0, 0, 0, 0};
  GetStream(h, b, bytes);
  return LittleEndian(b, bytes);
}

// For a count known only at run time, as in QORFileGetBits. It must not exceed 4, the size of b.
u32 GetValue(QORFileHandle* h, u32 bytes) {
  if (!IsOpen(h)) return 0;
  u8 b[4] = {0, 0, 0, 0};
  GetStream(h, b, bytes);
  return LittleEndian(b, bytes);
}

// The counterpart of GetValue: the low bytes of v, least significant first, with the higher ones
// ignored. The short path needs a handle already writing, without pending bits and with room in an
// existing buffer.
template <u32 bytes>
void PutValue(QORFileHandle* h, u32 v) {
  if (!IsOpen(h)) return;
  u8 b[4] = {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)};
  if (h->Mode == kWriting && !h->PendingBits && h->Buffer &&
      h->ValidBytes - h->BufferPos >= bytes) {
    memcpy(h->Buffer + h->BufferPos, b, bytes);
    h->BufferPos += bytes;
    return;
  }
  PutStream(h, b, bytes);
}

void PutValue(QORFileHandle* h, u32 v, u32 bytes) {
  if (!IsOpen(h)) return;
  u8 b[4] = {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)};
  PutStream(h, b, bytes);
}

QORFileHandle* OpenHandle(s32 bufsize, const char* name, DWORD access, DWORD share,
                          DWORD disposition, u32 mode, DWORD* error) {
  *error = ERROR_INVALID_PARAMETER;
  if (!name) return nullptr;
  QORFileHandle* h = static_cast<QORFileHandle*>(MemAlloc(sizeof(QORFileHandle)));
  if (!h) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
  memset(h, 0, sizeof *h);
  h->Handle = INVALID_HANDLE_VALUE;
  // A negative size stands for its magnitude, so -4096 gives 4096. Negating in unsigned arithmetic
  // also copes with the lowest s32 value.
  u32 size = bufsize < 0 ? 0u - u32(bufsize) : u32(bufsize);
  h->BufferSize = h->ValidBytes = size;
  size_t nameLength = strlen(name);
  // Only the copy kept in the handle is cut; CreateFileA gets the whole name. The cleared record
  // supplies the terminator.
  if (nameLength > sizeof h->Name - 1) nameLength = sizeof h->Name - 1;
  memcpy(h->Name, name, nameLength);
  HANDLE file = CreateFileA(name, access, share, nullptr, disposition,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    // The error code is fetched before this because freeing memory may change it. No buffer exists
    // yet.
    MemFree(h);
    return nullptr;
  }
  *error = 0;
  h->Handle = file;
  h->Mode = mode;
  // A reader starts with a used-up buffer and a writer with an empty one; in both cases Position
  // gives 0.
  h->BufferPos = mode == kReading ? h->ValidBytes : 0;
  h->CachedSize = kUnknownSize;
  return h;
}

QORFileHandle* OpenExisting(s32 bufsize, const char* name, u32 mode, DWORD* error) {
  DWORD access;
  if (mode == QORFILE_READ) {
    access = GENERIC_READ;
  } else if (mode == QORFILE_READWRITE) {
    access = GENERIC_READ | GENERIC_WRITE;
  } else {
    *error = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  // Also a read-write handle starts in reading mode; the first put switches it through
  // StartWriting.
  return OpenHandle(bufsize, name, access, FILE_SHARE_READ, OPEN_EXISTING, kReading, error);
}

// 0 for success, 1 when the file or path was not found, 2 for other errors. It has to follow the
// Windows call directly, before something else replaces the last error.
u32 FileCallResult(BOOL ok) {
  if (ok) return 0;
  DWORD error = GetLastError();
  return (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) ? 1 : 2;
}

bool Exists(const char* name) { return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

// These three move the Windows file pointer beneath the buffer: FileOffset, the buffered bytes and
// the pending bits stay as they were, so QORFileGetPos does not show the move.
u64 QORFileSeekSet(QORFileHandle* h, u64 position) { return Seek(h, s64(position), FILE_BEGIN); }
u64 QORFileSeekCurrent(QORFileHandle* h, s64 distance) { return Seek(h, distance, FILE_CURRENT); }
u64 QORFileSeekEnd(QORFileHandle* h, s64 distance) { return Seek(h, distance, FILE_END); }

u64 QORFileSetPos64(QORFileHandle* h, u64 position) {
  return IsOpen(h) ? SetPosition(h, position) : 0;
}

u32 QORFileReplace(const char* target, const char* source) {
  if (!target || !source) return kQORFileMoveFailed;
  // One rename that replaces what is there: never a moment without a file under the target name.
  if (MoveFileExA(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return kQORFileReplaced;
  // Both files still being there means that the rename was refused and the old target is intact;
  // otherwise, for instance when source is missing, the general failure is reported.
  return Exists(source) && Exists(target) ? kQORFileTargetKept : kQORFileMoveFailed;
}

// The result points into the handle and ends with QORFileClose; dst receives a copy, cut to size
// and terminated.
const char* QORFileGetNameN(QORFileHandle* h, char* dst, size_t size) {
  if (!IsOpen(h)) {
    if (dst && size) dst[0] = 0;
    return nullptr;
  }
  if (dst && size) {
    size_t n = strlen(h->Name);
    if (n > size - 1) n = size - 1;
    memcpy(dst, h->Name, n);
    dst[n] = 0;
  }
  return h->Name;
}

extern "C" {

QORFileHandle* QORAPI QORFileOpen(s32 bufsize, const char* name, u32 mode) {
  DWORD error;
  return OpenExisting(bufsize, name, mode, &error);
}

// An existing file is emptied, and no one else can open it while this handle lives;
// QORFileCreateWithRead lets others read it.
QORFileHandle* QORAPI QORFileCreate(s32 bufsize, const char* name) {
  DWORD error;
  return OpenHandle(bufsize, name, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, kWriting,
                    &error);
}

QORFileHandle* QORAPI QORFileCreateWithRead(s32 bufsize, const char* name) {
  DWORD error;
  return OpenHandle(bufsize, name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS,
                    kWriting, &error);
}

u32 QORAPI QORFileClose(QORFileHandle* h) {
  if (!IsOpen(h)) return 0;
  Flush(h, false);
  // Read after the flush, whose own write may set the flag, and before the handle is freed.
  const bool written = !h->WriteError;
  const bool closed = CloseHandle(Win(h)) != 0;
  h->Handle = INVALID_HANDLE_VALUE;
  MemFree(h->Buffer);
  MemFree(h);
  return written && closed ? 1 : 0;
}

u32 QORAPI QORFileBitPos(QORFileHandle* h) { return IsOpen(h) ? u32(h->PendingBits) : 0; }

u64 QORAPI QORFileSize(QORFileHandle* h) {
  if (!IsOpen(h)) return 0;
  if (h->CachedSize == kUnknownSize) {
    u64 saved = Seek(h, 0, FILE_CURRENT);
    u64 end = Seek(h, 0, FILE_END);
    // The pointer goes back to where it was because FileOffset still describes that place.
    if (saved != kSeekFailed) Seek(h, s64(saved), FILE_BEGIN);
    h->CachedSize = end;
  }
  u64 known = h->CachedSize == kUnknownSize ? 0 : h->CachedSize;
  u64 position = Position(h);
  // Buffered bytes may reach beyond the size on disk: with 1000 bytes stored and 50 more waiting
  // at the end, the answer is 1050.
  return known > position ? known : position;
}

u64 QORAPI QORFileGetPos(QORFileHandle* h) { return IsOpen(h) ? Position(h) : 0; }

u64 QORAPI QORFileSetPos(QORFileHandle* h, u32 lo, u32 hi) {
  return QORFileSetPos64(h, (u64(hi) << 32) | lo);
}

bool QORAPI QORFileIsInBuffer(QORFileHandle* h, u32 lo, u32 hi) {
  return IsOpen(h) && InReadBuffer(h, (u64(hi) << 32) | lo);
}

// An unusable handle counts as at its end, so that reading loops stop. While bits of the last byte
// are unread, Position still names that byte and the answer is false.
bool QORAPI QORFileAtEnd(QORFileHandle* h) {
  if (!IsOpen(h)) return true;
  return Position(h) >= QORFileSize(h);
}

void QORAPI QORFileByteAlign(QORFileHandle* h) {
  if (!IsOpen(h)) return;
  WritePendingByte(h);
  h->PendingBits = 0;
}

void QORAPI QORFileAlign(QORFileHandle* h, u32 n) {
  if (!IsOpen(h) || n <= 1) return;
  QORFileByteAlign(h);
  u64 position = Position(h);
  // At position 10 with n = 4, r is 2 and the target 12. Bytes already in the file are skipped
  // unchanged; only the part beyond its size is filled with zeros.
  u64 r = position % n;
  if (!r) return;
  u64 target = position + (n - r);
  u64 size = QORFileSize(h);
  if (target <= size) {
    SetPosition(h, target);
    return;
  }
  SetPosition(h, size);
  static const u8 kZeros[4096] = {};
  u64 missing = target - size;
  while (missing) {
    u32 count = missing < sizeof kZeros ? u32(missing) : u32(sizeof kZeros);
    // A short write ends the filling, since going on could repeat it without end.
    if (PutBytes(h, kZeros, count) < count) break;
    missing -= count;
  }
}

void QORAPI QORFileFlush(QORFileHandle* h, bool hard) {
  if (IsOpen(h)) Flush(h, hard);
}

// Leaves BitByte and PendingBits untouched and starts at the next raw byte; QORFileGet is the form
// that honours a bit position.
u32 QORAPI QORFileGetNB(QORFileHandle* h, void* dst, u32 n) {
  return IsOpen(h) && n ? GetBytes(h, dst, n) : 0;
}

u32 QORAPI QORFileGet(QORFileHandle* h, void* dst, u32 n) {
  return IsOpen(h) && n ? GetStream(h, dst, n) : 0;
}

u32 QORAPI QORFileGet8(QORFileHandle* h) { return GetValue<1>(h); }
u32 QORAPI QORFileGet16(QORFileHandle* h) { return GetValue<2>(h); }
u32 QORAPI QORFileGet32(QORFileHandle* h) { return GetValue<4>(h); }

u32 QORAPI QORFileGetBits(QORFileHandle* h, u32 count) {
  if (!IsOpen(h) || !count) return 0;
  if (count > 32) count = 32;
  u32 fast;
  if (GetBitsFromBuffer(h, count, &fast)) return fast;
  StartReading(h);
  // Whole bytes come first, then the remaining d bits above them: a count of 11 reads one byte and
  // puts 3 bits at bit 8.
  u32 whole = count / 8;
  u32 d = count % 8;
  u32 value = whole ? GetValue(h, whole) : 0;
  if (!d) return value;
  // Fetched only now because GetStream clears PendingBits when the whole bytes ran into the end of
  // the file.
  s32 p = h->PendingBits;
  u32 have = p ? 8 - u32(p) : 0;
  u32 bits = p ? h->BitByte >> p : 0;
  if (d > have) {
    u8 raw = 0;
    if (GetBytes(h, &raw, 1)) {
      bits |= u32(raw) << have;
      h->BitByte = raw;
      h->PendingBits = s32((u32(p) + d) % 8);
    } else {
      // Bits past the end are zeros and consume nothing: the position stays at the end.
      h->PendingBits = 0;
      h->BitByte = 0;
    }
  } else {
    h->PendingBits = s32((u32(p) + d) % 8);
  }
  return value | ((bits & ((1u << d) - 1)) << (8 * whole));
}

// Pending bits are not written first, so they end up behind these bytes; QORFilePut shifts the
// data in after them instead.
u32 QORAPI QORFilePutNB(QORFileHandle* h, const void* src, u32 n) {
  return IsOpen(h) && n ? PutBytes(h, src, n) : 0;
}

u32 QORAPI QORFilePut(QORFileHandle* h, const void* src, u32 n) {
  return IsOpen(h) && n ? PutStream(h, src, n) : 0;
}

void QORAPI QORFilePut8(QORFileHandle* h, u32 v) { PutValue<1>(h, v); }
void QORAPI QORFilePut16(QORFileHandle* h, u32 v) { PutValue<2>(h, v); }
void QORAPI QORFilePut32(QORFileHandle* h, u32 v) { PutValue<4>(h, v); }

void QORAPI QORFilePutBits(QORFileHandle* h, u32 v, u32 count) {
  if (!IsOpen(h) || !count) return;
  if (count > 32) count = 32;
  if (PutBitsIntoBuffer(h, v, count)) return;
  StartWriting(h);
  u32 whole = count / 8;
  u32 d = count % 8;
  if (whole) PutValue(h, v, whole);
  if (!d) return;
  v >>= 8 * whole;  // whole is at most 3 here
  s32 p = h->PendingBits;
  u32 w = (p ? h->BitByte : 0) | ((v & ((1u << d) - 1)) << p);
  p += s32(d);
  if (p < 8) {
    h->PendingBits = p;
    h->BitByte = w;
    return;
  }
  // A byte is complete. With 6 bits pending and d = 5 there are 11 bits: 8 go out and 3 stay
  // pending.
  u8 low = u8(w);
  h->PendingBits = p - 8;
  h->BitByte = w >> 8;
  PutBytes(h, &low, 1);
}

const char* QORAPI QORFileGetName(QORFileHandle* h, char* dst) {
  return QORFileGetNameN(h, dst, sizeof h->Name);
}

// The result is always terminated when max is not 0. It holds at most max - 1 characters, and the
// rest of a longer line is left for the next call. An empty line and the end of the file both give
// an empty string; QORFileAtEnd tells them apart.
char* QORAPI QORFileGetLine(QORFileHandle* h, char* buf, u32 max) {
  if (!buf || max == 0) return buf;
  buf[0] = 0;
  if (max < 2 || !IsOpen(h)) return buf;
  u32 n = 0;
  while (n < max - 1) {
    u8 b;
    if (h->Mode == kReading && !h->PendingBits && h->Buffer && h->BufferPos < h->ValidBytes) {
      b = h->Buffer[h->BufferPos++];
    } else if (!GetStream(h, &b, 1)) {
      break;
    }
    buf[n++] = char(b);
    if (b == '\n') break;
  }
  while (n && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) --n;
  buf[n] = 0;
  return buf;
}

u32 QORAPI QORFileGetTime(QORFileHandle* h) {
  if (!IsOpen(h)) return 0;
  FILETIME written;
  if (!GetFileTime(Win(h), nullptr, nullptr, &written)) return 0;
  // Only the high half of the time is returned. A FILETIME counts 100 ns steps, so one unit here
  // is 2^32 of them, about 429 seconds.
  return written.dwHighDateTime;
}

void QORAPI QORFileSetTime(QORFileHandle* h, u32 t) {
  if (!IsOpen(h)) return;
  // Waiting bytes go out first, because a later write would renew the time set here.
  Flush(h, false);
  FILETIME time;
  time.dwLowDateTime = 0;
  time.dwHighDateTime = t;
  SetFileTime(Win(h), &time, &time, &time);
}

u32 QORAPI QORFileErase(const char* name) { return name ? FileCallResult(DeleteFileA(name)) : 2; }

// The new name comes first. MoveFileA does not replace an existing file, so a taken name gives 2.
u32 QORAPI QORFileRename(const char* newname, const char* oldname) {
  if (!newname || !oldname) return 2;
  return FileCallResult(MoveFileA(oldname, newname));
}

void QORAPI LogString(const char* logname, const char* text) {
  if (!logname || !text) return;
  DWORD error;
  QORFileHandle* h = OpenExisting(1024, logname, QORFILE_READWRITE, &error);
  if (h) {
    // Moves to the end so that text is appended; PutStream then switches the handle to writing at
    // this position. No line end is added to the text.
    SetPosition(h, QORFileSize(h));
  } else if (error == ERROR_FILE_NOT_FOUND) {
    // Only a missing log is created: after a sharing failure creating it would truncate it.
    h = QORFileCreate(1024, logname);
  }
  if (!h) return;
  PutStream(h, text, u32(strlen(text)));
  QORFileClose(h);
}

// Opens without a buffer, as no data is read. A file that cannot be opened gives 0, just like an
// empty one.
u64 QORAPI qorfilesize(const char* name) {
  QORFileHandle* h = QORFileOpen(0, name, QORFILE_READ);
  if (!h) return 0;
  u64 size = QORFileSize(h);
  QORFileClose(h);
  return size;
}

}  // extern "C"
