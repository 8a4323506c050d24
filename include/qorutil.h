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
  u32 WriteError;  // 1 once a write came up short or a hard flush failed; never cleared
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
// Flushes and closes; 1 when everything written through the handle reached the file, else 0.
u32 QORAPI QORFileClose(QORFileHandle* h);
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

// ---- Imaging kit: still pictures in BMP, PCX, TGA, GIF, TIFF, PNG and JPEG files.
// A KitImage holds a picture the way a Windows device-independent bitmap does: rows bottom-up
// (the first row in memory is the picture's bottom row), each padded to a multiple of 4 bytes;
// 8 bits per pixel with a palette, or 24 bits per pixel as blue, green, red. Callers embed the
// record, fill it with allocimage and release its pixels with freeimage.
typedef struct KitRgbQuad {
  u8 Blue, Green, Red, Reserved;
} KitRgbQuad;

typedef struct KitImage {
  u8* Pixels;   // Height rows of Pitch bytes, bottom row first
  u32 Width;
  u32 Height;
  u32 Bits;     // 8 (indices into Palette) or 24 (blue, green, red)
  u32 Pitch;    // bytes per row: ((Width * Bits + 31) / 32) * 4
  u32 Colours;  // palette entries in use, 1 to 256, for 8-bit images; 0 for 24-bit ones
  KitRgbQuad Palette[256];
} KitImage;

// What an info call reads from a file's headers without decoding its picture.
typedef struct KitInfo {
  u32 Width;
  u32 Height;
  u32 Bits;             // colour bits per pixel as stored: 1, 2, 4, 8 (palette or gray; gray
                        // of 16-bit samples loads as 8-bit levels and counts 8), 15, 16, 24,
                        // 48; alpha is counted apart (a 32-bit TGA is 24 + 8)
  u32 AlphaBits;        // 0 without alpha
  u32 Colours;          // entries of the file's palette, 0 without one
  u32 Frames;           // pictures in the file (GIF may hold several), else 1
  u32 BitsPerSample;    // TIFF, PNG and JPEG: bits of one sample
  u32 SamplesPerPixel;  // TIFF, PNG and JPEG: samples of one pixel, alpha included
  u32 Photometric;      // TIFF: 0 white is zero, 1 black is zero, 2 RGB, 3 palette
  u32 JpegType;         // JPEG: one of KIT_JPEG_...
} KitInfo;

// Results of the kit's calls: 0 on success, else one of these.
enum {
  KIT_OK = 0,
  KIT_ERR_OPEN = -1,         // the file cannot be opened or read
  KIT_ERR_MEMORY = -2,       // out of memory
  KIT_ERR_NOT_FORMAT = -3,   // not a file of this format
  KIT_ERR_TRUNCATED = -4,    // the file ends before a part its headers announce
  KIT_ERR_CORRUPT = -5,      // a header field holds an impossible value
  KIT_ERR_UNSUPPORTED = -6,  // a valid variant of the format that the kit does not read
  KIT_ERR_SIZE = -7,         // width or height is 0, or the picture is past the kit's limits
  KIT_ERR_PALETTE = -8,      // a palette of more than 256 colours
  KIT_ERR_DEPTH = -9,        // the image's depth does not suit the file or the format
  KIT_ERR_IMAGE = -10,       // the image record is not a usable allocated image
  KIT_ERR_OPTION = -11,      // an option value the saver does not define
  KIT_ERR_WRITE = -12,       // the file cannot be written
  KIT_ERR_CODING = -13       // the compressed picture data is damaged
};

// KitInfo.JpegType: the coding process named by the frame header. The kit reads baseline,
// extended and progressive pictures of 8-bit samples with 1 or 3 components; every other
// process (lossless, hierarchical, arithmetic coding, 12-bit samples) is KIT_JPEG_UNKNOWN.
enum { KIT_JPEG_UNKNOWN = 0, KIT_JPEG_BASELINE = 1, KIT_JPEG_EXTENDED = 2, KIT_JPEG_PROGRESSIVE = 3 };

// Width and height from 1 to 65535 and no more than 2^25 pixels in all.
enum { KIT_MAX_SIDE = 65535, KIT_MAX_PIXELS = 1 << 25 };

// An image of width x height pixels at 8 or 24 bits, zero-filled (8-bit images get a gray
// ramp of 256 colours); image is overwritten, not freed first.
s32 QORAPI allocimage(KitImage* image, s32 width, s32 height, s32 bits);
// Releases the pixels and zeroes the record; a zeroed record is ignored.
void QORAPI freeimage(KitImage* image);
// Info: reads the headers of a file into info.
s32 QORAPI bmpinfo(const char* name, KitInfo* info);
s32 QORAPI pcxinfo(const char* name, KitInfo* info);
s32 QORAPI tgainfo(const char* name, KitInfo* info);
s32 QORAPI gifinfo(const char* name, KitInfo* info);
s32 QORAPI tiffinfo(const char* name, KitInfo* info);
s32 QORAPI pnginfo(const char* name, KitInfo* info);
s32 QORAPI jpeginfo(const char* name, KitInfo* info);
// Load: decodes the file's (first) picture into the top-left corner of an allocated image;
// what lies outside the image is cut off. Files of 8 bits or less load as their own indices
// and palette into an 8-bit image (gray files with a gray ramp), or as colours into a 24-bit
// one; deeper files need a 24-bit image.
s32 QORAPI loadbmp(const char* name, KitImage* image);
s32 QORAPI loadpcx(const char* name, KitImage* image);
s32 QORAPI loadtga(const char* name, KitImage* image);
s32 QORAPI loadgif(const char* name, KitImage* image);
s32 QORAPI loadtif(const char* name, KitImage* image);
s32 QORAPI loadpng(const char* name, KitImage* image);
s32 QORAPI loadjpg(const char* name, KitImage* image);
// Load with alpha: the colours into image and the alpha into the 8-bit image alpha (255 where
// the file has none).
s32 QORAPI loadtgawithalpha(const char* name, KitImage* image, KitImage* alpha);
s32 QORAPI loadtifwithalpha(const char* name, KitImage* image, KitImage* alpha);
// Draws the image with its top-left corner at (x, y) of a device context (an HDC).
s32 QORAPI viewimage(void* dc, const KitImage* image, s32 x, s32 y);
// A 24-bit image reduced to at most colours (2 to 256) palette entries in an 8-bit image; an
// image of no more colours keeps them exactly. Both images are allocated; the common top-left
// area is converted.
s32 QORAPI convertrgbtopal(s32 colours, const KitImage* src, KitImage* dst);
// An 8-bit image expanded through its palette into a 24-bit image (the common top-left area).
s32 QORAPI convertpaltorgb(const KitImage* src, KitImage* dst);

// ---- One-time initialisations, once per process (callers keep to one thread).
// The imaging kit: its own result the first time (1 ready, 0 not), then 1.
s32 QORAPI QORVICInit(void);
// Video for Windows' file library.
void QORAPI QORAVIInit(void);
// ---- Media input and output: the callback and frame rate the readers and writers share.
// A caller's progress and error sink: levels 0 and 1 progress (1 starts a pass), 2 error,
// 3 a declined overwrite, 4 warning. A non-zero low byte answering progress cancels.
typedef s32(QORAPI* MessageCallback)(const char* text, s32 level);
// MessageLevel: the level a MessageCallback is given; level 1 marks the first message of a pass.
enum { MESSAGE_PROGRESS = 0, MESSAGE_FIRST_OF_PASS = 1, MESSAGE_ERROR = 2, MESSAGE_DECLINED = 3,
       MESSAGE_WARNING = 4 };
// Frames per second = Num / Den.
typedef struct FrameRatePair {
  s32 Num;
  u32 Den;
} FrameRatePair;

// ---- FLIC animations (FLI and FLC, 8-bit). The reader decodes one frame per call into the
// caller's buffer of Pitch x BufferHeight palette indices, which must keep the previous frame
// between calls (frames are deltas); after the last frame it starts again at the first.
typedef struct QORFlic {
  u32 FileSize;      // as the header says
  u32 Pitch;         // width rounded up to 4: the rows of the caller's buffer
  u32 BufferHeight;  // height rounded up to 4
  u32 FrameCount;
  s32 FrameTime;     // negative: minus the frame duration in 1/100000 s
  u32 Width;
  u32 Height;
  void* File;
  u32 CurrentFrame;  // frames decoded since the first; 0: the next call decodes the first
  u32 FrameDataSize;  // the last frame's size less its header
  u32 FirstFrameOffset;
  u8 Palette[768];   // 256 red, green, blue triples, 8 bits each
} QORFlic;

// Opens name, or name.flc and then name.fli when it has no extension; null when nothing opens
// or the file is not a FLIC this reader takes.
QORFlic* QORAPI QORFlicOpen(const char* name);
// 2 when the frame carried a palette, 1 otherwise (also when no frame could be read), 0 for a
// handle without a file.
u8 QORAPI QORFlicGetNext(QORFlic* flic, u8* pixels);
// Decodes until `frame` frames have been decoded since the first (0 only rewinds); 2 when a
// decoded frame changed the palette, 1 otherwise, 0 without a file or when the file ends first.
u8 QORAPI QORFlicGoto(QORFlic* flic, u32 frame, u8* pixels);
u8* QORAPI QORFlicGetPalette(QORFlic* flic);
// The name that opened (with the extension that was added); copied to dst (260 bytes) when
// dst is not null. Null when the handle has no file.
const char* QORAPI QORFlicGetName(QORFlic* flic, char* dst);
void QORAPI QORFlicClose(QORFlic* flic);

// The FLIC writer: FLC files of 8-bit frames, each written as the change from the one before,
// and a loop frame from the last back to the first at the close. frameTime: milliseconds when
// 0 or above, else minus the duration in 1/100000 s. Widths must be even, sides 1 to 8192.
typedef struct QOROFlic QOROFlic;
// Adds ".flc" to a name without extension; null when the file cannot be made.
QOROFlic* QORAPI QOROFlicCreate(const char* name, u32 width, u32 height, s32 frameTime);
// pixels: width x height indices, rows packed; palette: 768 bytes or null (unchanged). False
// once the file has reported a write error.
bool QORAPI QOROFlicPutNext(QOROFlic* flic, const u8* pixels, const u8* palette);
// Finishes and closes the file; its size, or 0 when any write failed.
u32 QORAPI QOROFlicClose(QOROFlic* flic);

// ---- OGFile: frames (and for AVI sound) out to a FLIC, an AVI file or numbered stills; the
// kind follows the name's extension: .flc (8-bit only), .avi, .bmp, .jpg, .tga, .tif, .pcx and
// .gif (8-bit only), .png.
// OGFileFlags: ask the overwrite question with a message box (and report no unsupported
// kind), or do not ask it at all.
enum { OGFILE_ASK_IN_BOX = 1, OGFILE_NO_OVERWRITE_QUESTION = 2 };
// The head of the writer's record; its state follows.
typedef struct OGFile {
  char Name[128];         // the output name
  char FirstName[128];    // stills: the first file's name
  char Description[256];  // stills: the first name, later "first to current"
} OGFile;
// depthMode: any of its low 3 bits set means 8-bit frames with palettes; otherwise frames are
// 32-bit pixels (blue, green, red, unused) written as 24 bits. sourcePitch is in pixels.
// For an AVI, a dialog asks for the compressor (owned by parent).
OGFile* QORAPI OGFileCreate(void* parent, const char* name, u32 frameCount, u32 rateNum,
                            u32 rateDen, u32 width, u32 height, u32 sourcePitch,
                            MessageCallback callback, u32 flags, u32 depthMode);
// palette: 768 bytes red, green, blue for 8-bit frames.
void QORAPI OGFilePut(OGFile* out, const u8* pixels, const u8* palette);
// AVI only: the bytes of sound wanted now (0 for other kinds or without a sound track). The
// first call makes the sound track in this format: ask before the first OGFilePut, then give
// the sound of each frame with one OGFilePutSound.
u32 QORAPI OGFilePutSoundAmount(OGFile* out, u32 sampleRate, u32 bits, u32 channels);
void QORAPI OGFilePutSound(OGFile* out, const void* data, u32 bytes);
// Bytes of output written; 0 (with an error message) when any of it could not be written.
u64 QORAPI OGFileClose(OGFile* out);


// ---- QuickTime movies: QTFile renders the frames of a movie's first visual track into a
// 32-bit picture (blue, green, red, alpha bytes, top row first); QTSFile extracts the sound of
// one audible track as PCM (16-bit signed or 8-bit unsigned, little-endian), about one second
// of movie time per extraction. Both share one process-wide environment that the first open
// starts (a failed start is not retried) and QORQTShutdown stops; close every reader first.
// All calls come from one thread, whose waiting window messages the reads dispatch.
typedef struct QTFile {
  u32 Width;
  u32 Height;
  u32 Pitch;          // bytes per row of the picture
  u32 BitsPerPixel;   // 32
  u32 FrameCount;
  FrameRatePair Rate;  // time scale x frame count / duration
  u32 FrameDataSize;  // the movie's bytes over the span of the last frame read
  u32 HasSound;
  u32 HasAlpha;       // the visual track's pictures carry alpha
  u8 Colours[256][4];  // blue, green, red, 0; unused at 32 bits
  u8* Pixels;          // the picture's first byte
  void* Movie;
  void* Track;
  void* World;
  void* SavedPort;
  void* SavedDevice;
  u32 Duration;     // movie time units
  u32 CurrentTime;
  u32 NextFrame;
  u8* Picture;      // Height x Pitch bytes
} QTFile;

typedef struct QTSFile {
  u32 SampleRate;
  u32 BitsPerSample;
  u32 Channels;
  u32 TotalBytes;             // the track's sample frames x BytesPerFrame
  u32 VideoFramesTimesScale;  // video samples x the movie's own time scale; 0 without video
  u32 Duration;               // movie time units of the sound's time scale
  u32 BytesPerFrame;
  void* Movie;
  u32 CurrentTime;
  void* SoundTrack;
  void* Exporter;
  void* Pcm;           // two seconds of sound
  u8* Pending;         // extracted bytes not handed out yet
  u32 PendingBytes;
  u32 TimeScale;
  u32 FullDuration;
  u32 RemainingTime;
} QTSFile;

// The rate is used only for movies whose frame count comes from their duration (15/1 when
// either part is 0). Reports at level 4 only a name the movie framework cannot open.
QTFile* QORAPI QTFileOpen(const char* name, s32 rateNum, u32 rateDen, MessageCallback callback);
// Renders the frame NextFrame into the picture and advances; returns 0.
u32 QORAPI QTFileGet(QTFile* file);
// The next QTFileGet renders `frame`, walking from the movie's start again.
void QORAPI QTFileGoto(QTFile* file, u32 frame);
void QORAPI QTFileClose(QTFile* file);
// track counts the audible tracks from 1 (0 means 1). Reports at level 4 a missing sound
// exporter and a sound track that cannot be rendered.
QTSFile* QORAPI QTSFileOpen(const char* name, u32 track, MessageCallback callback);
// Copies up to `bytes` bytes of PCM; at the end, 16 bytes of silence (no more than asked).
u32 QORAPI QTSFileGet(QTSFile* file, void* buffer, u32 bytes);
// Moves to the millisecond; returns the new position in movie time units.
u32 QORAPI QTSFileGoto(QTSFile* file, u32 ms);
void QORAPI QTSFileClose(QTSFile* file);
void QORAPI QORQTShutdown(void);

// ---- Graphics input (GFile): frames from any supported input (Vexa, Plimmer, a video inside a
// player program, FLIC, RLA, AVI, QuickTime, DirectShow media, BMP, PCX, TGA, GIF, TIFF, JPEG and
// PNG stills, raw frame files, sound-only inputs, numbered image sequences and list files),
// scaled, cropped, filtered and delivered at a chosen rate as 32-bit pixels or 8-bit indices
// into a palette. A handle belongs to one thread at a time.
// GFileKind.
enum {
  GFILE_BMP = 3, GFILE_GIF = 4, GFILE_TIFF = 5, GFILE_JPEG = 6, GFILE_TGA = 7, GFILE_PNG = 8,
  GFILE_PCX = 9, GFILE_AVI = 32, GFILE_QUICKTIME = 33, GFILE_DIRECTSHOW = 34, GFILE_FLIC = 128,
  GFILE_PLIMMER = 129, GFILE_RAW = 130, GFILE_VEXA = 131, GFILE_RLA = 132, GFILE_LIST = 256,
  GFILE_SOUND_ONLY = 512
};
// GFileOpenFlags: the low 3 bits 0 for 32-bit output, n = 1..7 for 8-bit output with palette
// mode n - 1 (0 the source's own palette where it has one, 2 a computed palette that also ends
// where the source palette changes, others always computed).
enum {
  GFILE_PALETTE_BITS = 7,
  GFILE_KEEP_ALPHA = 0x100,
  GFILE_HALF_HEIGHT = 0x200,
  GFILE_HALF_WIDTH = 0x400,
  GFILE_DEINTERLACE_EVEN = 0x800,
  GFILE_DEINTERLACE_ODD = 0x1000,
  GFILE_DEINTERLACE_BLEND = 0x2000,
  GFILE_FILTER_TRIANGLE = 0x4000,
  GFILE_FILTER_BOX = 0x8000
};

// The head of the handle, which callers read; the reader's and pipeline's state follows it.
struct Resampler;
typedef struct GFile {
  char Name[128];        // the resolved input name (a list: the list's name)
  char FormatName[128];  // "AVI", "Flic", "List", ... (empty for a raw frame file)
  u32 Output32;          // 1: frames are 32-bit pixels; 0: 8-bit indices into OutputPalette
  u32 KeepAlpha;         // 32-bit output keeps the source's alpha in the top byte
  u32 Kind;              // GFILE_...
  u32 Width, Height;     // the frames delivered (the crop window)
  u32 SourceWidth, SourceHeight;
  u32 HasSound, HasAlpha;
  u32 OpenFlags;         // the GFileOpenFlags as normalised by the open
  s32 FrameTime;         // minus the output frame duration in 1/100000 s
  FrameRatePair OutputRate, ReadRate, SourceRate;
  u32 SourceFrameCount;       // frames in the chosen range
  u32 SourceFramesRead;
  u32 OutputFrameCount;
  u32 OutputFramesDelivered;
  u32 ScaledWidth, ScaledHeight;  // the picture after scaling, before cropping
  s32 WidthArgument, HeightArgument;
  struct Resampler* Resample[2];
  u32 ResampleFilter;    // 0 cubic, 1 triangle, 2 box
  u32* Work[2];          // 32-bit frames of the scaled size, used in turn by the passes
  const u8* FrameBase;   // the current source frame's first pixel
  u32 SourceBits;        // 8, 16, 24 or 32 (32 when the picture is scaled)
  u32 CurrentBits;
  u32 UnscaledBits;
  u8* Output;            // the delivered frame, OutputPitch bytes a row, top row first
  u32 OutputPitch;       // bytes
  u32 FrameDataSize;     // the last source frame's size in its file (a statistic)
  u64 FileSize;
  u32 TotalSourceFrames;  // before the range was applied
  u8 OutputPalette[768];  // 8-bit output: 256 red, green, blue triples
} GFile;

// Opens an input. Rates: 0 in either part of the read rate takes the source's; 0 in either part
// of the output rate takes the read rate. Width and height: 0 the source's; -1 keeps the aspect
// ratio from the other; -2 to -1000 the source's times -value; below -1000 the source's times
// (-value - 1000) / 1000. Crop width and height 0: the scaled size. Start and end frames are
// 1-based and inclusive (0: first, last). A null palette file takes colours from the input, a
// null prefix gives "Processing". Null (after "Error opening: ..." at level 2) when nothing
// opens the input.
GFile* QORAPI GFileOpen(const char* name, u32 flags, s32 readRateNum, u32 readRateDen,
                        s32 outputRateNum, u32 outputRateDen, s32 width, s32 height, s32 cropX,
                        s32 cropY, u32 cropWidth, u32 cropHeight, u32 startFrame, u32 endFrame,
                        u32 paletteInterval, u32 paletteFirst, u32 paletteCount,
                        u32 paletteAlternation, u32 systemColourMode, u32 ditherMode,
                        const char* paletteFile, const char* messagePrefix,
                        MessageCallback callback);
// Delivers the next output frame into Output: 1, or 0 when no frame was delivered: a progress
// answer cancelled, or (said through the callback) the palette source could not be opened,
// memory ran out, a still could not be read or a list entry not opened. After the last frame it
// repeats the last one. soften:
// horizontal threshold in the low 16 bits, vertical in the high 16, in 1/256 percent.
u8 QORAPI GFileGet(GFile* file, u32 median, u32 soften, u32 contrastClip, u32 brightnessPercent,
                   float gamma, u32 threshold);
// Back to the state after the open.
void QORAPI GFileReset(GFile* file);
void QORAPI GFileClose(GFile* file);
// Reads and removes the graphics-input switches of a tool's command line into the arguments of
// GFileOpen and GFileGet; a null pointer leaves its switch on the line.
void QORAPI GFileCommandLine(char* line, u32* flags, s32* readRateNum, u32* readRateDen,
                             s32* outputRateNum, u32* outputRateDen, u32* median, u32* soften,
                             u32* contrastClip, u32* brightnessPercent, float* gamma,
                             u32* threshold, s32* width, s32* height, s32* cropX, s32* cropY,
                             u32* cropWidth, u32* cropHeight, u32* startFrame, u32* endFrame,
                             u32* paletteInterval, u32* paletteFirst, u32* paletteCount,
                             u32* paletteAlternation, u8* systemColourMode, u8* ditherMode,
                             char* paletteFile);
// Computes the palette range of the palette source's current first entry and colour count from
// the frames it reads ahead, keeping the caller's frame on screen (8-bit indices, may be null)
// as unchanged as it can. The frames analysed; 65536 when the source ended; 0 when cancelled.
u32 QORAPI GFileBestPalette(GFile* source, u8* palette, const u8* frame, u32 width, u32 height,
                            u32 pitch, s32 destX, s32 destY, u32 rightBorder, u32 bottomBorder,
                            u32 median, u32 soften, u32 contrastClip, u32 brightnessPercent,
                            float gamma, u32 threshold);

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
// tree has been written), or a 16-bit block that leaves fewer than three values unused.
s32 QORAPI HuffStartEncode(HuffEncoder* e);
// Writes the code of a value counted for the current tree.
void QORAPI HuffEncode(HuffEncoder* e, u32 value);

// ---- CSFile: sound from a sound input written chunk by chunk as the audio chunks of a
// Plimmer track: stored raw when the input is a raw file, else Huffman-coded DPCM at a quality,
// or transform-coded for 16-bit output at 16000 Hz or more when the quality asks for it.
// Quality / 100: 0 DPCM, 1 transform (cosine variant), 2 or more transform (Fourier variant);
// quality mod 100 is the loss (0 lossless DPCM, 99 the smallest chunks). The track's format
// word: raw chunks bit 30; DPCM bit 31; transform bit 31 and bit 26 (cosine) or 27 (Fourier).
// Silence may lead in, the output may be given a length (the lead-in counts within it), the
// input may repeat within that length and the whole may repeat.
typedef struct CSFile {
  void* Input;            // the open sound input
  void* Encoder;          // the transform encoder; null for DPCM and raw chunks
  u32 Level;              // quality mod 100
  u32 Uncompressed;       // 1: raw chunks
  u32 SilenceWord;        // 0x80808080 for 8-bit output, 0 for 16-bit
  u32 LeadInLeft, LeadIn;      // bytes of silence still to come, and at each pass
  u64 PassLeft, PassLength;    // bytes of output left in this pass, and of each pass
  u32 DpcmMask, DpcmThreshold;
  u32 RepeatInput, RepeatAll;
  QORFileHandle* Output;
  // DPCM trees: left or mono, right; with 16-bit samples left low byte, left high byte, right
  // low byte, right high byte.
  HuffEncoder* Trees[4];
  u32 ChunkDecodedBytes;  // the last chunk's sound in bytes (0: no chunk was written)
  u32 ChunkBytes;         // the last chunk's size in the file
  u64 TotalDecodedBytes;
  u64 TotalChunkBytes;
} CSFile;

// name, start, end, track, rawFormat and skip as the sound input takes them; leadInMs of
// silence; lengthMs of output per pass (0: the input's length); the output format (0 or
// another value: the input's own). With a raw format the input's own width and channels and
// the format's rate apply. Null when the input does not open (reported at level 2) or memory
// runs out.
CSFile* QORAPI CSFileOpen(const char* name, u32 quality, u32 repeatInput, u32 repeatAll,
                          u32 leadInMs, u32 lengthMs, u32 rate, u32 bits, u32 channels,
                          s32 start, s32 end, u32 track, u32 rawFormat, u32 skip,
                          MessageCallback callback);
// Where the chunks go; set it before the first CSFilePut.
void QORAPI CSFileSetOutput(CSFile* file, QORFileHandle* output);
// Writes one chunk of at most `bytes` bytes of sound (whole sample frames) at the output's
// position and leaves the output behind it; ChunkDecodedBytes and ChunkBytes tell what it
// wrote. A chunk shorter than asked, or none, means the sound has ended.
void QORAPI CSFilePut(CSFile* file, u32 bytes);
void QORAPI CSFileClose(CSFile* file);
// Reads and removes the switches: L the quality (104 when missing) into *level, P the flag
// (1 when present), then the sound input's R, C, B, S, E, T and, with rawFormat given, Y, D
// and K. Any pointer may be null.
void QORAPI CSFileCommandline(char* line, u32* level, u32* flag, u32* rate, u32* bits,
                              u32* channels, s32* start, s32* end, u32* track, u32* rawFormat,
                              u32* skip);

// ---- SFile: sound from any supported input as PCM in the format a caller asks for: WAVE and
// raw PCM files, the sound tracks of Plimmer and Vexa files (also inside a player program),
// AVI sound, what DirectShow or QuickTime can decode, and list files and numbered sequences
// that chain inputs. 8-bit samples unsigned, 16-bit ones signed little-endian, stereo
// interleaved left first. One thread per handle.
// The head of the reader's record; its state follows.
typedef struct SFile {
  char Name[128];        // the input's name as opened, with any extension that was added
  char FormatName[128];  // "List", "Wave", "Plimmer", "AVI", "QuickTime", "DirectShow"; "" for Vexa
  u32 Empty;             // 1 when no more sound can be read
  u32 Rate, Bits, Channels, FrameBytes;  // what SFileGet delivers
  u32 FramesProduced;
  u32 SourceRate, SourceBits, SourceChannels, SourceFrameBytes;  // what the input stores
  u32 SourceFramesConsumed;
} SFile;

// rate 0, bits other than 8 or 16, channels other than 1 or 2: the input's own. start and end
// in milliseconds, or minus a frame number (1-based) of the input's video; an end below the
// start sets no end. track counts from 1 (0: the first). rawFormat: a raw PCM file's
// RawSoundFormat (bit 0 stereo, bit 1 16-bit, the rate from bit 3 up; 0: not raw), whose sound
// starts after skip bytes. Null when nothing opens the input (reported at level 2).
SFile* QORAPI SFileOpen(const char* name, u32 rate, u32 bits, u32 channels, s32 start, s32 end,
                        u32 track, u32 rawFormat, u64 skip, MessageCallback callback);
// Whole sample frames, at most `bytes` bytes; fewer only at the end. Reports its progress
// ("Processing sound data (n%)...") to the callback.
u32 QORAPI SFileGet(SFile* file, void* buffer, u32 bytes);
// Back to the (trimmed) start.
void QORAPI SFileReset(SFile* file);
void QORAPI SFileClose(SFile* file);
// Reads and removes the switches R rate, C channels, B bits, S start, E end, T track (0 when
// missing) and, with rawFormat given, Y (1 8-bit mono, 2 8-bit stereo, 3 16-bit mono, 4 16-bit
// stereo, 5 8-bit mono) with D the rate (11025 when missing) and K the skip. Any pointer may be
// null.
void QORAPI SFileCommandLine(char* line, u32* rate, u32* bits, u32* channels, s32* start, s32* end,
                             u32* track, u32* rawFormat, u64* skip);

#ifdef __cplusplus
}
#endif

#endif
