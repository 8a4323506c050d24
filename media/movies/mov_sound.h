// The sound of a track as the movie toolbox's exporter hands it out: little-endian PCM of 8
// bits (unsigned) or 16 bits (signed), from stored PCM of 8, 16 or 24 bits ('raw ' 8-bit
// unsigned, 'twos' big-endian and 'sowt' little-endian signed), through the track's edits.
// Deeper samples keep their top 16 bits; 8-bit output keeps the top 8.
#ifndef MEDIA_MOVIES_MOV_SOUND_H
#define MEDIA_MOVIES_MOV_SOUND_H

#include "media/movies/mov_boxes.h"
#include "qor_types.h"

// Frames [first, end) of the track's sound (numbered as MovSoundFrameFrom counts them) into
// out, channels x outBits / 8 bytes each. Frames that play no stored sample (an empty edit, or
// media past its end) are silence. False when the file cannot be read or memory runs out.
bool MovRenderSound(const MovTrack* track, const MovSource* source, u32 outBits, u64 first,
                    u64 end, u8* out, MovBuffer* scratch);

#endif
