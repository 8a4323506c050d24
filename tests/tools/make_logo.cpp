// Draws the player's built-in logo (224 x 252: a gradient, a ring with a play triangle and the
// word "Vexa" from a small built-in bitmap font) and compresses it with vexamake into a one-frame
// Vexa file at 10 frames per second.
// usage: make_logo [output.vxa] [budget bytes]
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "vexamake.h"

namespace {

const int kWidth = 224, kHeight = 252;

// 5 x 7 glyphs, one string per row, '#' set.
struct Glyph {
  const char* Rows[7];
};
const Glyph kV = {{"#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."}};
const Glyph kE = {{".....", ".....", ".###.", "#...#", "#####", "#....", ".###."}};
const Glyph kX = {{".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"}};
const Glyph kA = {{".....", ".....", ".###.", "....#", ".####", "#...#", ".####"}};

struct Canvas {
  std::vector<unsigned char> Pixels = std::vector<unsigned char>(kWidth * kHeight * 4);
  void Set(int x, int y, int r, int g, int b) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
    unsigned char* p = &Pixels[(y * kWidth + x) * 4];
    p[0] = (unsigned char)b;
    p[1] = (unsigned char)g;
    p[2] = (unsigned char)r;
    p[3] = 255;
  }
  // Mixes a colour in with weight w (0..1).
  void Blend(int x, int y, int r, int g, int b, double w) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight || w <= 0) return;
    if (w > 1) w = 1;
    unsigned char* p = &Pixels[(y * kWidth + x) * 4];
    p[0] = (unsigned char)(p[0] + (b - p[0]) * w + 0.5);
    p[1] = (unsigned char)(p[1] + (g - p[1]) * w + 0.5);
    p[2] = (unsigned char)(p[2] + (r - p[2]) * w + 0.5);
  }
};

void DrawBackground(Canvas& c) {
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const double t = double(y) / (kHeight - 1), s = double(x) / (kWidth - 1);
      c.Set(x, y, int(20 + 70 * t + 20 * s), int(24 + 20 * t), int(70 + 90 * (1 - t)));
    }
}

void DrawRingAndTriangle(Canvas& c) {
  const double cx = 112, cy = 84, outer = 58, inner = 48;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const double d = hypot(x + 0.5 - cx, y + 0.5 - cy);
      // Soft edges: one pixel of blending on each side of the ring.
      const double ring = fmin(d - inner + 0.5, outer - d + 0.5);
      c.Blend(x, y, 250, 180, 40, ring);
      // A play triangle pointing right inside the ring.
      const double px = x + 0.5 - cx, py = y + 0.5 - cy;
      const double left = px + 18, slope = fabs(py) * 36.0 / 22.0;
      const double inside = fmin(left, fmin(36 - slope - left, 22 - fabs(py)));
      c.Blend(x, y, 255, 255, 255, inside);
    }
}

void DrawWord(Canvas& c) {
  const Glyph* word[4] = {&kV, &kE, &kX, &kA};
  const int scale = 8, advance = 6 * scale;
  const int width = 4 * advance - scale, left = (kWidth - width) / 2, top = 160;
  for (int shadow = 1; shadow >= 0; --shadow)
    for (int g = 0; g < 4; ++g)
      for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col) {
          if (word[g]->Rows[row][col] != '#') continue;
          for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx) {
              const int x = left + g * advance + col * scale + dx + shadow * 3;
              const int y = top + row * scale + dy + shadow * 3;
              if (shadow) c.Blend(x, y, 0, 0, 0, 0.55);
              else c.Set(x, y, 255 - row * 10, 240 - row * 6, 200 + row * 5);
            }
        }
}

void DrawBar(Canvas& c) {
  for (int y = 230; y < 236; ++y)
    for (int x = 24; x < kWidth - 24; ++x) c.Set(x, y, 250, 180 - (x - 24) / 2, 40 + (x - 24) / 2);
}

}  // namespace

int main(int argc, char** argv) {
  const char* out = argc > 1 ? argv[1] : "logo.vxa";
  const unsigned budget = argc > 2 ? unsigned(atoi(argv[2])) : 14000;
  Canvas c;
  DrawBackground(c);
  DrawRingAndTriangle(c);
  DrawWord(c);
  DrawBar(c);
  VexaMakeHandle h = VexaMake(out, kWidth * 4, kWidth, kHeight, 1, 0, 0, 10, 1, 0, nullptr, 2, nullptr);
  if (!h) {
    fprintf(stderr, "make_logo: cannot create %s\n", out);
    return 1;
  }
  VexaMakePutVideo(h, budget, budget, 1, c.Pixels.data());
  const unsigned long long size = VexaMakeClose(h, 0);
  if (!size) return 1;
  printf("%s: %llu bytes\n", out, size);
  return 0;
}
