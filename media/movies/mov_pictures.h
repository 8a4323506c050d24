// The pictures of a video track as 32-bit pixels (0xAARRGGBB words, rows packed, top row
// first): uncompressed 24-bit (red, green, blue; alpha 255) and 32-bit (alpha, red, green,
// blue) samples are copied, JPEG and PNG samples decode through the imaging kit (alpha 255).
// A picture whose size is not the size its track shows is scaled to it with the graphics
// input's resampler (its default cubic filter), as the movie framework scales a track's
// pictures to the track.
#ifndef MEDIA_MOVIES_MOV_PICTURES_H
#define MEDIA_MOVIES_MOV_PICTURES_H

#include "media/filters/resampler.h"
#include "media/movies/mov_boxes.h"
#include "qorutil.h"
#include "qor_types.h"

constexpr u32 kMovNoSample = ~0u;

// The last sample decoded and its scaled form, kept while later draws show the same sample.
// Zero-filled, then Sample and ScaledSample set to kMovNoSample.
struct MovPictures {
  u32 Sample;         // the sample Decoded holds
  u32 Width, Height;  // Decoded's size
  MovBuffer Decoded;
  KitImage Image;      // JPEG and PNG samples decode here first
  Resampler* Scaler;   // Width x Height to the shown size, kept while the sizes stay
  u32 ScaledSample;    // the sample Scaled holds
  MovBuffer Scaled;
};

// Decodes the stored bytes of a sample. False when they are not a picture of the track's
// coding or memory runs out; nothing is held then.
bool MovPicturesDecode(MovPictures* pictures, const MovTrack* track, u32 sample, const u8* data,
                       u32 bytes);
// The held picture at width x height: the decoded pixels themselves when the sizes agree, else
// scaled. Null when nothing is held, the size is past kMovMaxShownPixels or memory runs out.
const u32* MovPicturesShown(MovPictures* pictures, u32 width, u32 height);
void MovPicturesFree(MovPictures* pictures);

#endif
