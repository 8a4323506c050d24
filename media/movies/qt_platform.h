// The movie framework as the QuickTime readers see it: one record of function pointers, one
// entry per operation they use (the environment, files, tracks and media, movie time and
// drawing, offscreen pictures, memory handles, the sound exporter) and the few host services
// around them (full paths, the hidden idle window, waiting window messages). The readers call
// nothing else, so a test can stand a record with failing entries in its place.
//
// The record that qorutil uses is filled by the movie toolbox (mov_toolbox.h) and the Win32
// host (qt_platform_win.cpp).
#ifndef MEDIA_MOVIES_QT_PLATFORM_H
#define MEDIA_MOVIES_QT_PLATFORM_H

#include "qor_types.h"

// Error numbers of the framework: 0 is success.
enum {
  kQtNoError = 0,
  kQtBadName = -37,          // the name cannot be used to open the file
  kQtFileNotFound = -43,
  kQtBadParameter = -50,
  kQtOutOfMemory = -108,
  kQtUnsupportedData = -2010,  // a coding, edit or layout that cannot be played
  kQtInvalidMovie = -2048,     // the file holds no readable movie
  kQtInvalidTime = -2015,      // a time span outside the media
};

// Characteristics and flags of the track search.
constexpr u32 kQtFindByMediaType = 1;
constexpr u32 kQtFindByCharacteristic = 2;
constexpr u32 kQtFindEnabledOnly = 4;
constexpr u32 kQtVisualCharacteristic = 0x65796573;  // 'eyes'
constexpr u32 kQtAudibleCharacteristic = 0x65617273;  // 'ears'
constexpr u32 kQtVideoMedia = 0x76696465;             // 'vide'
constexpr u32 kQtSoundMedia = 0x736F756E;             // 'soun'
constexpr u32 kQtPixelFormatBGRA = 0x42475241;        // 'BGRA': blue, green, red, alpha bytes
constexpr u32 kQtExporterType = 0x73706974;           // 'spit'
constexpr u32 kQtSoundResourceType = 0x736E6420;      // 'snd '
constexpr u32 kQtLittleEndianPcm = 0x736F7774;        // 'sowt'
constexpr u32 kQtHighQualityHint = 256;
// Sound header encodings (the byte at offset 20 of a sound header).
constexpr u8 kQtStandardSoundHeader = 0;
constexpr u8 kQtExtendedSoundHeader = 0xFF;
// Row bytes of a pixel map carry flags above the low 14 bits.
constexpr u32 kQtRowBytesMask = 0x3FFF;

// Offsets of the fixed-layout records the readers take apart by byte.
constexpr u32 kQtImageDepthOffset = 82;      // picture description: u16 depth
constexpr u32 kQtImageDescriptionBytes = 86;
constexpr u32 kQtSoundChannelsOffset = 24;   // sound description: u16 channels
constexpr u32 kQtSoundSizeOffset = 26;       // u16 bits per sample
constexpr u32 kQtSoundRateOffset = 32;       // u32 16.16 sample rate
constexpr u32 kQtSoundDescriptionBytes = 36;
constexpr u32 kQtSoundHeaderLengthOffset = 4;     // standard header: u32 byte count
constexpr u32 kQtSoundHeaderEncodeOffset = 20;    // u8 encoding
constexpr u32 kQtSoundHeaderFramesOffset = 22;    // extended and compressed: u32 frame count
constexpr u32 kQtStandardSamplesOffset = 22;      // standard header: the samples
constexpr u32 kQtExtendedSamplesOffset = 64;      // extended and compressed: the samples

struct QtMovieRec;
struct QtTrackRec;
struct QtMediaRec;
struct QtWorldRec;
struct QtDeviceRec;
struct QtPixelsRec;
struct QtRegionRec;
struct QtExporterRec;
struct QtFileRec;
typedef QtMovieRec* QtMovie;
typedef QtTrackRec* QtTrack;
typedef QtMediaRec* QtMedia;
typedef QtWorldRec* QtWorld;
typedef QtDeviceRec* QtDevice;
typedef QtPixelsRec* QtPixels;
typedef QtRegionRec* QtRegion;
typedef QtExporterRec* QtExporter;
typedef QtFileRec* QtFileRef;

// A movable block of memory: Data is valid while the handle is locked.
struct QtHandleRec {
  u8* Data;
  u32 Size;
  u32 Locked;
};
typedef QtHandleRec* QtHandle;

struct QtRect {
  s32 Top, Left, Bottom, Right;
};

struct QtFileSpec {
  char Path[260];
};

struct QtCompressionInfo {
  u32 BytesPerFrame;
};

struct QtPlatform {
  // ---- environment
  s32 (*StartFramework)(u32 flags);
  void (*StopFramework)();
  s32 (*StartToolbox)();
  void (*StopToolbox)();

  // ---- host: full path of a name (a 260-byte buffer), the idle window, waiting messages
  void (*ExpandPath)(char* name);
  void* (*CreateIdleWindow)();
  void (*DestroyIdleWindow)(void* window);
  void (*DispatchWaitingMessages)();

  // ---- files
  s32 (*MakeFileSpec)(const char* path, QtFileSpec* spec);
  s32 (*OpenMovieFile)(const QtFileSpec* spec, QtFileRef* file);
  s32 (*NewMovieFromFile)(QtMovie* movie, QtFileRef file);
  void (*CloseMovieFile)(QtFileRef file);

  // ---- tracks and media
  // The index-th track (from 1) with the media type or characteristic, or null.
  QtTrack (*FindTrack)(QtMovie movie, u32 index, u32 typeOrCharacteristic, u32 flags);
  QtMedia (*TrackMedia)(QtTrack track);
  u32 (*MediaSampleCount)(QtMedia media);
  // Sample description `index` (from 1) into the handle, resized to fit.
  void (*MediaSampleDescription)(QtMedia media, u32 index, QtHandle description);
  u32 (*MediaTimeScale)(QtMedia media);
  // Movie time of the first sample that starts strictly after `time`; 0xFFFFFFFF when none.
  u32 (*NextSampleTime)(QtTrack track, u32 time);
  // The track's duration in movie time, through its edits.
  u32 (*TrackDuration)(QtTrack track);

  // ---- movie time and drawing
  u32 (*MovieTimeScale)(QtMovie movie);
  void (*SetMovieTimeScale)(QtMovie movie, u32 scale);
  u32 (*MovieDuration)(QtMovie movie);
  QtRegion (*MovieDisplayBounds)(QtMovie movie, u32 start, u32 duration);
  void (*RegionBounds)(QtRegion region, QtRect* box);
  void (*DisposeRegion)(QtRegion region);
  void (*AttachWorld)(QtMovie movie, QtWorld world, QtDevice device);
  void (*MakeActive)(QtMovie movie);
  void (*GoToBeginning)(QtMovie movie);
  void (*SetPlayHints)(QtMovie movie, u32 hints, u32 mask);
  void (*SetMovieTime)(QtMovie movie, u32 time);
  // Lets the movie draw what its time shows into its world.
  void (*DrawMovie)(QtMovie movie, u32 argument);
  u32 (*MovieDataSize)(QtMovie movie, u32 start, u32 duration);
  void (*DisposeMovie)(QtMovie movie);

  // ---- offscreen pictures
  s32 (*NewWorldOnBuffer)(QtWorld* world, u32 pixelFormat, const QtRect* bounds, void* buffer,
                          u32 rowBytes);
  void (*CurrentPort)(QtWorld* port, QtDevice* device);
  void (*SetCurrentPort)(QtWorld port, QtDevice device);
  QtPixels (*WorldPixels)(QtWorld world);
  bool (*LockPixels)(QtPixels pixels);
  u8* (*PixelsAddress)(QtPixels pixels);
  u32 (*PixelsRowBytes)(QtPixels pixels);  // flags above kQtRowBytesMask
  void (*DisposeWorld)(QtWorld world);

  // ---- memory handles
  QtHandle (*NewHandle)(u32 bytes);
  void (*LockHandle)(QtHandle handle);
  void (*UnlockHandle)(QtHandle handle);
  void (*DisposeHandle)(QtHandle handle);

  // ---- the sound exporter
  QtExporter (*OpenExporter)(u32 type, u32 subtype);
  s32 (*ExporterSetDescription)(QtExporter exporter, QtHandle description, u32 mediaType);
  // Renders the track from `start` over `duration` movie time into the handle as a sound
  // resource of the given type; 0 on success.
  s32 (*RenderTrack)(QtMovie movie, QtTrack track, u32 resourceType, QtHandle handle, u32 start,
                     u32 duration, QtExporter exporter);
  void (*CloseExporter)(QtExporter exporter);
  // Offset of the sound header inside a sound resource handle; 0 on success.
  s32 (*FindSoundHeader)(QtHandle handle, u32* offset);
  s32 (*CompressionInfo)(QtHandle handle, u32 headerOffset, QtCompressionInfo* info);
};

// The record the readers use: the one given to QtPlatformUse, else the library's own.
const QtPlatform* QtPlatformCurrent();
// Installs a record (null: back to the library's own); returns the one it replaces.
const QtPlatform* QtPlatformUse(const QtPlatform* platform);

#endif
