// The exported functions of qorutil, the shared tool library. Plain C, stdcall on Windows,
// exported by plain name.
//
// Keep this header free of Windows headers: the portable modules include it too. Windows
// types appear here as their plain equivalents (a window is a void*).
#ifndef QORUTIL_H
#define QORUTIL_H

#include "qor_types.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// ---- Memory of the library's own heap: free what the library gives with utilfree.
void* QORAPI utilmalloc(u32 bytes);
void QORAPI utilfree(void* block);

// ---- Millisecond clock: 0 at the first call, never goes backwards.
u32 QORAPI QORTimerRead(void);

// ---- Command-line, string and file-name helpers.
// Switches are a slash, a letter (either case) and a value attached without a blank; a slash,
// a minus and a letter cancel the earlier switches of that letter. Reading a switch removes it.
// A blank is a byte 0x01-0x20.
void QORAPI Trim(char* s);
void QORAPI TrimAscii(char* s);
void QORAPI TrimL(char* s);
// Cuts the first word of line into dst (dst must hold as much as line).
void QORAPI GetAndRemoveFirst(char* dst, char* line);
// The same, but a word in double quotes may hold blanks (the quotes are dropped).
void QORAPI GetAndRemoveFirstQuoted(char* dst, char* line);
void QORAPI RemoveQuotes(char* s);
// A string switch into dst, or default copied into dst; true when found.
bool QORAPI GetSwitchStr(char* line, char letter, char* dst, const char* defaultValue);
// Trims; appends '\' unless the path is empty or ends in ':' or '\'.
void QORAPI AddBackslash(char* path);
void QORAPI RemoveMinusSwitches(char* line);
bool QORAPI GetSwitch(char* line, char letter);
s32 QORAPI GetSwitchNum(char* line, char letter, s32 defaultValue);
// Divides both by their greatest common divisor; nothing when either is 0.
void QORAPI GCDNums(u32* a, u32* b);
// Parses "29.97", "30000;1001" (a divided by b) and the like; returns where parsing stopped.
const char* QORAPI atofr(const char* text, s32* num, u32* den);
void QORAPI GetSwitchFractional(char* line, char letter, s32* num, u32* den, s32 defNum,
                                u32 defDen);
// Decimal text of v read as a signed number (buf holds 12 bytes); returns the terminator.
char* QORAPI U32toa(char* buf, u32 v);
u32 QORAPI atoU32(const char* text);
char* QORAPI findchar(const char* text, char c);
// "2 hours 1 minute" and the like (buf holds 32 bytes); returns buf.
char* QORAPI GetElapsedTime(char* buf, u32 ms);
// The '.' of the extension, or null.
const char* QORAPI HasExtension(const char* name);
// Replaces the name (a 256-byte buffer) by its full path.
void QORAPI ExpandFileName(char* name);
// Whether path names a folder; path (a 256-byte buffer) is left expanded. The current folder
// of the process is never changed, whatever stay says.
bool QORAPI IsDirectory(char* path, bool stay);
// Keeps the chosen pieces of the full path (a 256-byte buffer).
void QORAPI GetFilePieces(char* path, bool drive, bool dir, bool name, bool ext);
// Upper-case drive letter of the full path, 0 when it has none; name (256 bytes) is expanded.
char QORAPI GetDrive(char* name);
// dir followed by an 8.3 name made from prefix and number; returns dst.
char* QORAPI GetTempName(char* dst, const char* dir, const char* prefix, u32 number);
s32 QORAPI MakeFrameRate(s32 v);
u64 QORAPI qorfilesize(const char* name);
// Sends WM_COPYDATA to the window `to` from the window `from`.
intptr_t QORAPI CopyData(void* to, uintptr_t from, u32 dwData, u32 cbData, void* lpData);
// Decimal with ',' every three digits (buf holds 27 bytes); returns buf.
char* QORAPI CommaNum(char* buf, u64 v);

// ---- QORFile: buffered files with 64-bit positions, bytes and bit fields (least significant
// bit first), little-endian values.
enum { QORFILE_READ = 250, QORFILE_READWRITE = 251 };

typedef struct QORFileHandle {
  void* Handle;  // the Windows file handle; INVALID_HANDLE_VALUE when closed
  u32 WriteError;  // 1 once a write wrote fewer bytes than asked; never cleared
  char Name[260];
  u8* Buffer;
  u32 BufferSize;
  u32 ValidBytes;  // reading: bytes of the last fill; writing: the room of the buffer
  u32 BufferPos;   // reading: the next byte of the buffer; writing: bytes waiting
  u64 FileOffset;  // the Windows file position
  u64 CachedSize;  // all ones while not known
  s32 PendingBits;
  u32 BitByte;
  u32 Mode;  // 0 reading, 1 writing
} QORFileHandle;

QORFileHandle* QORAPI QORFileOpen(s32 bufsize, const char* name, u32 mode);
QORFileHandle* QORAPI QORFileCreate(s32 bufsize, const char* name);
QORFileHandle* QORAPI QORFileCreateWithRead(s32 bufsize, const char* name);
void QORAPI QORFileClose(QORFileHandle* h);
u32 QORAPI QORFileBitPos(QORFileHandle* h);
u64 QORAPI QORFileSize(QORFileHandle* h);
u64 QORAPI QORFileGetPos(QORFileHandle* h);
u64 QORAPI QORFileSetPos(QORFileHandle* h, u32 lo, u32 hi);
bool QORAPI QORFileIsInBuffer(QORFileHandle* h, u32 lo, u32 hi);
bool QORAPI QORFileAtEnd(QORFileHandle* h);
void QORAPI QORFileByteAlign(QORFileHandle* h);
void QORAPI QORFileAlign(QORFileHandle* h, u32 n);
void QORAPI QORFileFlush(QORFileHandle* h, bool hard);
u32 QORAPI QORFileGetNB(QORFileHandle* h, void* dst, u32 n);
u32 QORAPI QORFileGet(QORFileHandle* h, void* dst, u32 n);
u32 QORAPI QORFileGet8(QORFileHandle* h);
u32 QORAPI QORFileGet16(QORFileHandle* h);
u32 QORAPI QORFileGet32(QORFileHandle* h);
u32 QORAPI QORFileGetBits(QORFileHandle* h, u32 count);
u32 QORAPI QORFilePutNB(QORFileHandle* h, const void* src, u32 n);
u32 QORAPI QORFilePut(QORFileHandle* h, const void* src, u32 n);
void QORAPI QORFilePut8(QORFileHandle* h, u32 v);
void QORAPI QORFilePut16(QORFileHandle* h, u32 v);
void QORAPI QORFilePut32(QORFileHandle* h, u32 v);
void QORAPI QORFilePutBits(QORFileHandle* h, u32 v, u32 count);
// Copies the name into dst (260 bytes) when dst is not null; returns the handle's name.
const char* QORAPI QORFileGetName(QORFileHandle* h, char* dst);
char* QORAPI QORFileGetLine(QORFileHandle* h, char* buf, u32 max);
u32 QORAPI QORFileGetTime(QORFileHandle* h);
void QORAPI QORFileSetTime(QORFileHandle* h, u32 t);
// 0 done, 1 not found, 2 other error.
u32 QORAPI QORFileErase(const char* name);
u32 QORAPI QORFileRename(const char* newname, const char* oldname);
// Appends text to the log file (created when missing).
void QORAPI LogString(const char* logname, const char* text);

// ---- Copy of a decoded frame (Y, Cr, Cb and alpha planes) into 32-bit pixels. Call YUV_init
// with the destination format first (3: blue, green, red, 0; 5: blue, green, red, alpha);
// the copy flags hold the format in bits 0-3, 0x800 alpha plane as picture, 0x10000 swapped
// chroma planes, 0x20000 gray, 0x40000 no SIMD, and the scaling mode in bits 28-30.
// Coordinates are in decoded pixels; pitch is negative for a bottom-up buffer.
struct PlaneSet;
void QORAPI YUV_init(u32 destFormat);
void QORAPI YUV_blit_32bpp(u8* dest, u32 destX, u32 destY, s32 pitch, struct PlaneSet* planes,
                           u32 srcX, u32 srcY, u32 width, u32 height, u32 copyFlags);
void QORAPI YUV_blit_32abpp(u8* dest, u32 destX, u32 destY, s32 pitch, struct PlaneSet* planes,
                            u32 srcX, u32 srcY, u32 width, u32 height, u32 copyFlags);

// ---- Status window: one small progress window per process (title, status line, subtitle and
// a Cancel button), run on the thread that opened it. Windows are passed as void*.
typedef void(QORAPI* StatusCancelFunction)(void);
// Keeps the tool's module, the window that started the tool (it gets the report of
// StatusClose) and whether StatusClose(non-zero) closes at once (keepOpen) or waits for Done.
void* QORAPI StatusInit(void* instance, void* notify, bool keepOpen);
// Creates the hidden window; 1 on success, 0 when one is already open or it cannot be made.
s16 QORAPI StatusOpen(const char* title, const char* subtitle, StatusCancelFunction cancel);
// Shows the window when needed and sets the status text.
void QORAPI StatusSet(const char* text);
// Handles waiting messages; non-zero when a WM_QUIT arrived.
s32 QORAPI StatusCheck(void);
// Yes/No question captioned with the window's title; appends " Yes." or " No." to the status.
bool QORAPI StatusAsk(const char* text, bool defaultNo);
// Asks once whether to cancel; true once the user has said Yes (then the cancel function ran).
bool QORAPI StatusDoCancel(void);
s32 QORAPI StatusMessageTitle(const char* text, const char* caption, bool error);
s32 QORAPI StatusMessage(const char* text, bool error);
// The status window when it is shown, else the notify window.
void* QORAPI StatusGetHWND(void);
// Reports "title - subtitle\r\n  status" to the notify window (WM_COPYDATA, dwData 0x1234),
// waits for Done when asked (and keepOpen is 0), destroys the window; true when the window
// class could be released.
bool QORAPI StatusClose(u32 wait);

// ---- Dialog host: shows the tool's dialog "QORDialog" (window class "QORClass", icon "Vexa")
// and runs the tool's work in a second thread while the calling thread runs the dialog.
// A non-zero result of the work closes the dialog; 0 leaves it open with "&Done".
typedef s32(QORAPI* QORDialogWork)(u32 userValue, void* dialog);
// A button or menu command of the dialog (IDCANCEL = 2 also for closing it during the work);
// 0 destroys the dialog.
typedef s32(QORAPI* QORDialogCommand)(s32 id, void* dialog);
typedef void(QORAPI* QORDialogTimer)(void* dialog);
// Sees every message of the dialog first; a non-zero result is the answer and ends it there.
typedef intptr_t(QORAPI* QORDialogFilter)(void* window, u32 message, uintptr_t wParam,
                                          intptr_t lParam);
// The work's result once the dialog is gone; 0 when the dialog cannot be created.
s32 QORAPI QORDialogInit(void* instance, void* parent, u32 userValue, s32 nCmdShow,
                         bool autoClose, QORDialogWork work, QORDialogCommand command);
// Yes/No (flags 0x20 and above in bits 5+: Yes/No/Cancel); the low 5 bits choose the default:
// 0 the second button, 2 the third, others the first. 1 Yes, 0 No, 2 Cancel.
s32 QORAPI QORDialogAsk(const char* text, u32 flags);
// OK (0x20 in bits 5+: OK/Cancel, low bits 2: Cancel as default). 0 OK, 2 otherwise.
s32 QORAPI QORDialogMessage(const char* text, u32 flags);
// Installs the filter; returns the one it replaces.
QORDialogFilter QORAPI QORDialogSetFilter(QORDialogFilter filter);
// Installs the timer callback and starts timer 1 of the dialog; SetTimer's result.
uintptr_t QORAPI QORDialogSetTimer(QORDialogTimer timer, u32 ms);

// ---- Questions about files a tool is about to write.
// True when name does not exist or the user allows overwriting it (mode 0: asked over the
// status window; else asked over the dialog host's dialog).
bool QORAPI overwrite(const char* name, s32 mode);
// False (after telling the user) when both names lead to the same file.
bool QORAPI CheckForDup(const char* out, const char* in);


// ---- Huffman encoder: static codes for 8-bit or 16-bit values, written into a QORFile bit
// stream together with their tree. Count a block's values (HuffAddStat), write the tree
// (HuffStartEncode), then code the same values in the same order (HuffEncode). A 16-bit encoder
// codes its values' low and high bytes through two 8-bit encoders of its own and may code a
// repeat of one of the three most recent distinct values through an escape value.
typedef struct HuffEncoder {
  u32 InputBytes;   // 1 per value coded by an 8-bit encoder, 2 by a 16-bit one
  u32 OutputBits;   // code bits written since the last tree
  QORFileHandle* Output;
  struct HuffEncoder* LowTree;   // the byte encoders of a 16-bit encoder; null in an 8-bit one
  struct HuffEncoder* HighTree;
  u32 Recent[3];    // the three most recent distinct values, slot 0 the latest (16-bit only)
  u32 Escapes[3];   // while counting: hits of each recent slot; then the three escape values
  u32* Codes;       // per value: its count while counting, then its code, bit-reversed
  u8* Lengths;      // per value: its code length; 255 when it has no code
  u8 StatsPresent;  // a value was counted since HuffInitStats
  u8 TooDeep;       // a tree needed a code longer than 30 bits; stays for the encoder's life
} HuffEncoder;

// An 8-bit encoder when eightBit is not 0, else a 16-bit one; null when memory runs out.
HuffEncoder* QORAPI HuffOpen(u8 eightBit);
void QORAPI HuffSetOutput(HuffEncoder* e, QORFileHandle* output);
void QORAPI HuffClose(HuffEncoder* e);
// Starts a block: no counts, no recent values, no codes.
void QORAPI HuffInitStats(HuffEncoder* e);
// Forgets the recent values (where the caller's format resets them, in both passes).
void QORAPI HuffInitLasts(HuffEncoder* e);
void QORAPI HuffAddStat(HuffEncoder* e, u32 value);
// Writes the tree of the counted values; its size figure (12 nothing counted, 20 one value,
// else 8 per inner node + 16), or -1: no memory, a code longer than 30 bits (then part of a
// tree has been written), or a 16-bit block that leaves fewer than four values unused.
s32 QORAPI HuffStartEncode(HuffEncoder* e);
// Writes the code of a value counted for the current tree.
void QORAPI HuffEncode(HuffEncoder* e, u32 value);

#ifdef __cplusplus
}
#endif

#endif
