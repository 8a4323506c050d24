// The movie toolbox: movies, tracks, media, movie time, drawing into offscreen pictures,
// memory handles and a sound exporter, over the box reader of mov_boxes.h. It fills the
// framework entries of the QuickTime readers' platform record; the host entries (full paths,
// the idle window, window messages) are the host's.
//
// Tracks the box reader marks unsupported cannot be found; the others play as if alone. Movie
// time follows each track's edits (mov_timeline.h): a visual track in an empty edit shows
// nothing, its area as black as a new world. Drawing puts each visual track's picture at its
// sample's time (uncompressed, JPEG or PNG; mov_pictures.h), scaled to the size the track
// shows, at the world's top left, as blue, green, red, alpha pixels. The exporter renders a
// sound track as little-endian PCM of 8 bits (unsigned) or 16 bits, as it was described, in a
// sound resource whose extended header carries the samples inline and a null sample address,
// so that its offsets are the same in 32- and 64-bit builds; empty edits play silence.
#ifndef MEDIA_MOVIES_MOV_TOOLBOX_H
#define MEDIA_MOVIES_MOV_TOOLBOX_H

#include "media/movies/mov_boxes.h"
#include "media/movies/qt_platform.h"
#include "qor_types.h"

// The files the toolbox opens.
struct MovFileSystem {
  // 0 when the path names a file that can be read, else a framework error number.
  s32 (*Check)(const char* path);
  // Fills the source of the opened file (0), or returns a framework error number.
  s32 (*Open)(const char* path, MovSource* source);
  void (*Close)(MovSource* source);
};

// Fills every framework entry of the record; the host entries are left as they are. Like the
// rest of the framework's state, the file system is process-wide: the last fill's serves.
void MovToolboxFill(QtPlatform* platform, const MovFileSystem* files);

// Sizes of the sound resource the exporter writes: a format-1 resource prefix of
// kMovSoundResourcePrefix bytes, then the extended header, then the samples.
constexpr u32 kMovSoundResourcePrefix = 20;

#endif
