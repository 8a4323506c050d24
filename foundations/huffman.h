// The Huffman encoder of the tools (exported from qorutil; declared in qorutil.h). Its trees are
// written in the bit format the Plimmer reader's tree builder reads: a tree in preorder, 1 for an
// inner node, 0 and the value for a leaf, then a closing 0; a 16-bit tree first carries the two
// byte trees of its values' low and high bytes and its three escape values.
#ifndef FOUNDATIONS_HUFFMAN_H
#define FOUNDATIONS_HUFFMAN_H

#include "qor_types.h"
#include "qorutil.h"

enum : u32 {
  kHuffNoCode = 255,        // Lengths entry of a value without a code
  kHuffMaxCodeBits = 30,    // a longer code fails the tree
  kHuffEscapeMinHits = 32,  // an escape joins the tree once its slot was hit this often
  kHuffEscapeCount = 3,
};

// Size figures of HuffStartEncode besides 8 x inner nodes + 16.
enum : s32 {
  kHuffFigureEmpty = 12,
  kHuffFigureOneValue = 20,
  kHuffFigureBase = 16,
  kHuffFigurePerNode = 8,
  kHuffFailed = -1,
};

// The number of leaves of the tree whose size figure HuffStartEncode returned (0 for an empty
// tree or a failure).
u32 HuffLeavesOfFigure(s32 figure);

#endif
