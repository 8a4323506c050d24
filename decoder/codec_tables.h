// Tables the video decoder and the compressor share: the 16 prefix-code shapes of the symbol
// code tables, the 16 RunFill scan orders, the coding order of coefficients and residues, the
// dequantiser tables, the bundle kinds and their count widths. Both sides use these, so a file
// written by the compressor reconstructs exactly as the decoder reads it.
#ifndef DECODER_CODEC_TABLES_H
#define DECODER_CODEC_TABLES_H

#include "qor_types.h"

// The nine per-row value streams of a plane, in the order they are refilled.
enum BundleKind : u32 {
  kBundleBlockTypes = 0,
  kBundleSubBlockTypes = 1,
  kBundleColours = 2,
  kBundlePatterns = 3,
  kBundleMotionX = 4,
  kBundleMotionY = 5,
  kBundleIntraDc = 6,
  kBundleInterDc = 7,
  kBundleRuns = 8,
  kBundleKindCount = 9,
};

const u32 kCodeShapeCount = 16;
const u32 kCodeShapeMaxLength = 7;

// One prefix-code shape: code index k (0 = shortest code) has Length[k] bits whose value, read
// least significant bit first, is Code[k]. Lookup[peek of Longest bits] = (length << 4) | index.
struct CodeShape {
  u32 Longest;
  u8 Length[16];
  u16 Code[16];
  u8 Lookup[1 << kCodeShapeMaxLength];
};

// Shape s (0 to 15); shape 0 is a plain 4-bit field.
const CodeShape* CodeShapeGet(u32 s);

// RunFill scan orders: position (8 x row + column) visited at step i of order s.
extern const u8 kRunScanOrders[16][64];

// Coding order of coefficients and residues: coding index -> natural index (8 x row + column).
// Each group of four coding indices is one 2x2 square.
extern const u8 kCodingOrder[64];

// Base matrices M of the intra and inter dequantisers (natural order).
extern const u8 kDequantIntraBase[64];
extern const u8 kDequantInterBase[64];

const u32 kQuantLevels = 16;

// Dequantiser factors, natural order: entry (q, 8r + c) = M[8r + c] x 4096 x S[q] x a(r) x a(c)
// rounded to the nearest integer, a(0) = 1, a(k) = sqrt(2) cos(k pi / 16).
const u32* DequantIntra(u32 q);
const u32* DequantInter(u32 q);

// Bit width of a bundle's count field (BundleKind) for a plane `width` pixels wide (a multiple
// of 8): the bits of N + 511, at most 15, where N is the most values one row of blocks can add
// (W/8 per value of a block, W/16 for SubBlockTypes, 64, 8 and 48 per block for Colours,
// Patterns and Runs).
u32 BundleCountWidth(u32 kind, u32 width);

#endif
