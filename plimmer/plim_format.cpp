/*
 * Defines the two shared format tables; the header's extern declarations give these const arrays
 * external linkage.
 */
#include "plimmer/plim_format.h"

// Blocks per run: indices 0-58 give 1-59 blocks, 59-63 give 128 to 2048.
const u32 kPlimRunTable[kPlimRunIndexCount] = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,  15,  16,  17,  18,  19,  20,  21, 22,
    23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36,  37,  38,  39,  40,  41,  42,  43, 44,
    45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58,  59,  128, 256, 512, 1024, 2048};

// Indexed by tree number, the type tree last.
const u32 kPlimLookupBits[kPlimTreeCount] = {12, 12, 12, 10};
