// The output side that the compressor (VexaMake) and the mixer (VexaMix) share: the temporary
// file's name beside the target, its end (erased, or put in the target's place with the report
// when that fails) and the texts both send to the caller's status callback.
#ifndef COMPRESSOR_MAKE_OUTPUT_H
#define COMPRESSOR_MAKE_OUTPUT_H

#include "qor_types.h"
#include "vexamake.h"

// Room for the target's name and for its temporary name ("<target>.tmp"), terminator included.
const u32 kMakeNameBytes = 256;

// The status texts of the compressor and the mixer. A create failure names what the tool was
// doing.
#define QOR_CREATE_FAILED(doing)                                                          \
  "Couldn't create temporary file.\n\nSome possible reasons for this error include:\n" \
  "  1) " doing " to a read-only drive (like a CD-ROM),\n"                               \
  "  2) " doing " to a drive that is full (out of disk space), or\n"                     \
  "  3) " doing " multiple files to the same Vexa output filename."
inline constexpr char kMakeCreateFailed[] = QOR_CREATE_FAILED("compressing");
inline constexpr char kMixCreateFailed[] = QOR_CREATE_FAILED("mixing");
#undef QOR_CREATE_FAILED
inline constexpr char kMakeOutOfMemory[] = "Out of memory!";
// Format: target, temporary name.
inline constexpr char kMakeCantOverwrite[] =
    "Vexa couldn't overwrite, '%s', so the new Vexa file is called: '%s'.";
inline constexpr char kMakeCantRename[] = "Vexa couldn't rename the temporary file.";
// Format: temporary name.
inline constexpr char kMakeWriteFailed[] =
    "Vexa couldn't write the temporary file, '%s' (the drive may be full); the compression "
    "stopped and the file will be deleted.";
inline constexpr char kMixWriteFailed[] =
    "Vexa couldn't write the temporary file, so it was deleted.";
inline constexpr char kMakeUnusableFormat[] =
    "Vexa can't compress frames of this size or frame rate.";
inline constexpr char kMakeFileFull[] =
    "The Vexa file has reached its largest size (4 GB); the frames after this one were dropped.";
inline constexpr char kMixOpenFailed[] = "Couldn't open input Vexa file.";
inline constexpr char kMixNotVexa[] = "Input file isn't a Vexa file.";

// Reports to the status callback when one was given.
void MakeReport(VexaMakeStatusCallback status, s32 level, void* source, const char* text);

// "<target>.tmp" into temp; false when the target is missing or the name does not fit.
bool MakeTempName(const char* target, char temp[kMakeNameBytes]);

// Ends the temporary file of a finished output. Without `keep` it is erased and the target is
// left as it was. With `keep` it takes the target's name in one step, so that the old file or
// the new one is under that name at every moment; when the target cannot be replaced the
// result keeps the temporary name, and the status callback hears why at level 2 with source.
void MakeFinishOutput(const char* target, const char* temp, bool keep,
                      VexaMakeStatusCallback status, void* source);

#endif
