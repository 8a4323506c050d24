// Compression speed and quality of the frame encoder on a synthetic clip: frames per second at
// three sizes, three budgets and 1/2/4/8 analysis threads, PSNR of Y, Cr and Cb against the
// bytes per frame, and the single-threaded decode speed of what it made.
//
//   vexamake_bench                         the table
//   vexamake_bench --clip W H FRAMES OUT   writes the clip as a 4:2:0 y4m file (Y, Cb, Cr)
//   vexamake_bench --psnr REF.y4m DEC.y4m  PSNR of Y, Cr and Cb between two y4m files
//   vexamake_bench --encode W H FRAMES BUDGET THREADS
//                                          one line: encode frames per second (by the clock and
//                                          per second of processor time), decode frames per
//                                          second, bytes per frame, PSNR and the MD5 of every
//                                          bitstream made (the same for every thread count and
//                                          every build)
//   vexamake_bench --clip-bgra W H FRAMES OUT
//                                          writes the clip's frames as 32-bit B, G, R, A pixels
//   vexamake_bench --make CLIP.bgra W H FRAMES BUDGET THREADS OUT [--report]
//                                          the whole compressor as a program runs it: reads
//                                          FRAMES frames of CLIP.bgra and compresses them into
//                                          OUT, a key frame every 30, each frame's budget BUDGET
//                                          bytes and its maximum 8 times that. In the Windows
//                                          builds through the library's exported functions
//                                          (VexaMake, VexaMakePutVideo, VexaMakeClose: colour
//                                          conversion, the budget shared over a look-ahead
//                                          window of 16 frames, file writing); in the native
//                                          build, which has no file writer, through the same
//                                          steps below them (the same window and sharing,
//                                          compressor/budget_window.h), OUT then holding the
//                                          frame packets alone: the bytes of the Windows build's
//                                          file after its header and index. Meant to be timed
//                                          from outside as a whole process. --report (native):
//                                          one line with the frames, bytes per frame and the
//                                          PSNR of Y, Cr and Cb of what was made
//   vexamake_bench --decode W H FRAMES BUDGET RUNS
//                                          encodes once, then decodes what it made RUNS times: one
//                                          line with the median and the best decode frames per
//                                          second and the MD5 of every decoded plane of every frame
//
// The clip is the same in every mode: a panning texture, a moving bright box and a little
// noise, converted with the compressor's own colour conversion.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif
#include <string>
#include <utility>
#include <vector>

#include "compressor/budget_window.h"
#include "compressor/colour.h"
#if defined(_WIN32)
#include "vexamake.h"
#endif
#include "compressor/fanout.h"
#include "compressor/frame_encoder.h"
#include "decoder/video_decoder.h"
#include "tests/support/bundle_buffers.h"
#include "tests/support/md5.h"

namespace {

double Seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Processor time of the whole process (every thread): on a machine shared with other work it
// tells the cost of one thread's encoding better than the clock on the wall.
double ProcessSeconds() {
#if defined(_WIN32)
  FILETIME created, ended, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
  const auto take = [](const FILETIME& t) {
    return double((u64(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;
  };
  return take(kernel) + take(user);
#else
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
#endif
}

struct Planes {
  std::vector<u8> P[3];  // Y, Cr, Cb at padded sizes (multiples of 16 here: no padding)
};

std::vector<u8> ClipPixels(u32 w, u32 h, u32 t) {
  std::vector<u8> px(size_t(w) * h * 4);
  u32 seed = 7 + t * 1000003u;
  const u32 bx = (t * 5) % (w > 64 ? w - 64 : 1), by = (t * 3) % (h > 48 ? h - 48 : 1);
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x) {
      seed = seed * 1664525 + 1013904223;
      const double u = (x + 2.0 * t) / w, v = (y + 1.0 * t) / h;
      double r = 128 + 90 * sin(11 * u + 3 * v), g = 128 + 80 * sin(7 * v - 5 * u + 0.5),
             b = 128 + 70 * cos(13 * (u + v));
      if (((x + 2 * t) / 32 + y / 32) % 2) r = r * 0.7, g = g * 0.8;
      if (x >= bx && x < bx + 64 && y >= by && y < by + 48) r = 240, g = 220, b = 60;
      const int n = int((seed >> 24) % 9) - 4;
      u8* p = &px[(size_t(y) * w + x) * 4];
      p[0] = u8(fmin(255, fmax(0, b + n)));
      p[1] = u8(fmin(255, fmax(0, g + n)));
      p[2] = u8(fmin(255, fmax(0, r + n)));
      p[3] = 255;
    }
  return px;
}

Planes ClipFrame(u32 w, u32 h, u32 t) {
  const std::vector<u8> px = ClipPixels(w, h, t);
  const PlaneSizes s = PlaneSizesOf(w, h);
  Planes f;
  f.P[0].resize(size_t(s.LumaWidth) * s.LumaHeight);
  f.P[1].resize(size_t(s.ChromaWidth) * s.ChromaHeight);
  f.P[2].resize(f.P[1].size());
  std::vector<u8> alpha(f.P[0].size());
  ConvertFrame(px.data(), ptrdiff_t(w) * 4, w, h, f.P[0].data(), f.P[1].data(), f.P[2].data(),
               alpha.data());
  return f;
}

double Psnr(const u8* a, const u8* b, size_t n) {
  double se = 0;
  for (size_t i = 0; i < n; ++i) {
    const double d = double(a[i]) - b[i];
    se += d * d;
  }
  return se ? 10 * log10(255.0 * 255.0 * double(n) / se) : 99;
}

// The pool's threads are made on its first run that needs them, once per compressor handle:
// made and running here before the clock starts, so that the figures are those of the frames
// and not of starting threads (under wine, seven threads take several milliseconds to start).
// Items of a millisecond each, four a thread, so that every thread has joined in.
void BusyMillisecond(void*, u32) {
  const double start = Seconds();
  while (Seconds() - start < 0.001) {
  }
}
void StartThreads(FanOutPool* pool) { FanOutPoolRun(pool, FanOutThreads(), 4 * FanOutThreads(), BusyMillisecond, nullptr); }

struct Result {
  double EncodeFps, EncodeFpsPerCpu, DecodeFps, BytesPerFrame, Psnr[3];
  std::string StreamMd5;
};

// The plane bitstreams of every frame of a clip, Y, Cr and Cb.
struct CodedClip {
  u32 Width, Height;
  std::vector<std::vector<u8>> Coded[3];
};

// Decodes the whole clip once, one thread, as the player does (planes in the frame's order),
// from planes of 0; returns the seconds it took. md5 (when given) takes every decoded plane.
double DecodeClip(const CodedClip& clip, Md5* md5) {
  const u32 w = clip.Width, h = clip.Height, cw = w / 2, ch = h / 2;
  std::vector<u8> planes[3], prev[3];
  BundleBuffers bundles(w, 16);
  std::vector<u8> map(size_t(w / 16) * (h / 16) + 16);
  for (u32 p = 0; p < 3; ++p) planes[p] = prev[p] = std::vector<u8>(p ? size_t(cw) * ch : size_t(w) * h, 0);
  const double start = Seconds();
  double outside = 0;
  for (size_t t = 0; t < clip.Coded[0].size(); ++t)
    for (u32 p = 0; p < 3; ++p) {
      const u32 pw = p ? cw : w, ph = p ? ch : h;
      const std::vector<u8>& coded = clip.Coded[p][t];
      u32 counter = 0;
      planes[p].swap(prev[p]);
      const VideoPlaneJob job = {coded.data(), coded.data() + coded.size(), planes[p].data(), prev[p].data(),
                                 pw, ph, ptrdiff_t(pw), map.data(), w / 16,
                                 p ? kPlaneKindChroma : kPlaneKindLuma, bundles.Pointers, 0};
      VideoDecPlane(job, &counter);
      if (md5) {
        const double before = Seconds();
        md5->Update(planes[p].data(), planes[p].size());
        outside += Seconds() - before;
      }
    }
  return Seconds() - start - outside;
}

Result Encode(u32 w, u32 h, u32 frames, u32 budget, u32 threads, u32 keyInterval,
              CodedClip* keep = nullptr) {
  FanOutSetThreads(threads);
  const u32 cw = w / 2, ch = h / 2;
  PlaneTuning tuning[3];
  std::vector<u8> ref[3], out[3], stream[3];
  for (u32 p = 0; p < 3; ++p) {
    PlaneTuningStart(&tuning[p], p);
    const size_t n = p ? size_t(cw) * ch : size_t(w) * h;
    ref[p].assign(n, 0);
    out[p].assign(n, 0);
    stream[p].assign(n * 9 + 4096, 0);
  }
  std::vector<Planes> clip;
  for (u32 t = 0; t < frames; ++t) clip.push_back(ClipFrame(w, h, t));
  std::vector<std::vector<u8>> coded[3];
  std::vector<u32> keys;
  Md5 md5;
  FanOutPool* pool = FanOutPoolCreate();  // one per clip, as the compressor keeps one per handle
  FrameScratch scratch{};                 // likewise
  StartThreads(pool);
  double psnr[3] = {}, bytes = 0, encodeTime = 0, encodeCpu = 0;
  for (u32 t = 0; t < frames; ++t) {
    FrameEncodeJob job{};
    for (u32 p = 0; p < 4; ++p) {
      FrameEncodePlane& pl = job.Planes[p];
      if (p == 3) continue;
      pl.Source = clip[t].P[p].data();
      pl.Reference = ref[p].data();
      pl.Output = out[p].data();
      pl.Bitstream = stream[p].data();
      pl.Capacity = u32(stream[p].size());
      pl.Width = p ? cw : w;
      pl.Height = p ? ch : h;
      pl.Tuning = &tuning[p];
      pl.Present = 1;
      PlaneTuningUpdate(&tuning[p]);
    }
    job.Key = keyInterval ? t % keyInterval == 0 : t == 0;
    job.Budget = budget;
    job.Pool = pool;
    job.Scratch = &scratch;
    const double start = Seconds(), startCpu = ProcessSeconds();
    if (!FrameEncode(&job)) {
      fprintf(stderr, "encoding failed\n");
      exit(1);
    }
    encodeTime += Seconds() - start;
    encodeCpu += ProcessSeconds() - startCpu;
    keys.push_back(job.Key);
    for (u32 p = 0; p < 3; ++p) {
      bytes += job.Sizes[p];
      coded[p].emplace_back(stream[p].begin(), stream[p].begin() + job.Sizes[p]);
      md5.Update(stream[p].data(), job.Sizes[p]);
      psnr[p] += Psnr(out[p].data(), clip[t].P[p].data(), out[p].size());
      ref[p].swap(out[p]);  // the reference set switches, as the compressor's does
    }
  }
  FanOutPoolDestroy(pool);
  FrameScratchFree(&scratch);
  CodedClip made{w, h, {}};
  for (u32 p = 0; p < 3; ++p) made.Coded[p].swap(coded[p]);
  const double decodeTime = DecodeClip(made, nullptr);
  if (keep) *keep = std::move(made);
  Result r;
  r.EncodeFps = frames / encodeTime;
  r.EncodeFpsPerCpu = frames / encodeCpu;
  r.DecodeFps = frames / decodeTime;
  r.BytesPerFrame = bytes / frames;
  for (u32 p = 0; p < 3; ++p) r.Psnr[p] = psnr[p] / frames;
  r.StreamMd5 = md5.Hex();
  return r;
}

int WriteClip(u32 w, u32 h, u32 frames, const char* name) {
  FILE* f = fopen(name, "wb");
  if (!f) return 1;
  fprintf(f, "YUV4MPEG2 W%u H%u F30:1 Ip A1:1 C420jpeg\n", w, h);
  for (u32 t = 0; t < frames; ++t) {
    const Planes p = ClipFrame(w, h, t);
    fputs("FRAME\n", f);
    fwrite(p.P[0].data(), 1, p.P[0].size(), f);
    fwrite(p.P[2].data(), 1, p.P[2].size(), f);  // y4m carries Cb before Cr
    fwrite(p.P[1].data(), 1, p.P[1].size(), f);
  }
  fclose(f);
  return 0;
}

int WriteBgraClip(u32 w, u32 h, u32 frames, const char* name) {
  FILE* f = fopen(name, "wb");
  if (!f) return 1;
  for (u32 t = 0; t < frames; ++t) {
    const std::vector<u8> px = ClipPixels(w, h, t);
    fwrite(px.data(), 1, px.size(), f);
  }
  return fclose(f) ? 1 : 0;
}

#if defined(_WIN32)
int MakeWhole(FILE* in, u32 w, u32 h, u32 frames, u32 budget, u32 threads, const char* out, bool) {
  VexaMakeSetMaxCPUs(threads);
  VexaMakeHandle v = VexaMake(out, s32(w * 4), w, h, frames, 30, 0, 30, 1, 0, nullptr, 16, nullptr);
  if (!v) return 1;
  std::vector<u8> px(size_t(w) * h * 4);
  for (u32 t = 0; t < frames; ++t) {
    if (fread(px.data(), 1, px.size(), in) != px.size()) break;
    VexaMakePutVideo(v, budget, budget * 8, 0, px.data());
  }
  return VexaMakeClose(v, 0) ? 0 : 1;
}
#else
// The colour conversion in bands of 16 rows over the pool, as the compressor converts.
struct ConvertJob {
  const u8* Pixels;
  u32 Width, Height;
  u8* Planes[4];
};

void ConvertBand(void* context, u32 band) {
  const ConvertJob* j = static_cast<const ConvertJob*>(context);
  ConvertFrameBand(j->Pixels, ptrdiff_t(j->Width) * 4, j->Width, j->Height, j->Planes[0], j->Planes[1],
                   j->Planes[2], j->Planes[3], band * 16, 16);
}

// The compressor's steps without its file: the frames converted into a look-ahead window of 16,
// the budget shared among them as the library shares it, each frame encoded with its share and
// its packet (the luma length word, Y, Cr, Cb) written with stdio. The packets are the bytes
// the library writes after its header and index for the same clip.
struct NativeMake {
  FILE* Out;
  FanOutPool* Pool;
  FrameScratch Scratch;
  BudgetWindow Queue;
  BudgetPlanes Planes;
  PlaneTuning Tuning[kFramePlanes];
  std::vector<u8> Slots[kFramePlanes][16], Previous[kFramePlanes], References[2][kFramePlanes];
  std::vector<u8> Streams[kFramePlanes];
  u32 Set;
  bool Failed;
  bool Report;          // sum what each frame came to
  double PsnrSum[3];    // Y, Cr, Cb of the reconstructions against the sources
  u64 Bytes;
  u32 Frames;
};

u64 NoAudio(void*, u32) { return 0; }

const PlaneTuning* UpdatedTuning(void* context) {
  NativeMake* m = static_cast<NativeMake*>(context);
  for (u32 p = 0; p < kFramePlanes; ++p) PlaneTuningUpdate(&m->Tuning[p]);
  return m->Tuning;
}

void PutLe32(FILE* f, u32 v) {
  const u8 b[4] = {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)};
  fwrite(b, 1, 4, f);
}

BudgetFrameResult EncodeAndWrite(void* context, u32 k, u64 allocation, u64* packetBytes) {
  NativeMake* m = static_cast<NativeMake*>(context);
  FrameEncodeJob job{};
  for (u32 p = 0; p < kFramePlanes; ++p) {
    FrameEncodePlane& pl = job.Planes[p];
    pl = BudgetEncodePlane(m->Planes, p);
    pl.Source = m->Queue.Slots[p][k];
    pl.Reference = m->References[m->Set][p].data();
    pl.Output = m->References[m->Set ^ 1][p].data();
    pl.Bitstream = m->Streams[p].data();
    pl.Capacity = u32(m->Streams[p].size());
    pl.Tuning = &m->Tuning[p];
  }
  job.Key = m->Queue.Keys[k];
  job.Budget = allocation;
  job.Pool = m->Pool;
  job.Scratch = &m->Scratch;
  if (!FrameEncode(&job)) {
    m->Failed = true;
    return kBudgetFrameFailed;
  }
  m->Set ^= 1;
  PutLe32(m->Out, ((job.Sizes[kFrameY] + 3) & ~3u) + 4);
  *packetBytes = 4;
  for (u32 p = kFrameY; p <= kFrameCb; ++p) {
    if (fwrite(m->Streams[p].data(), 1, job.Sizes[p], m->Out) != job.Sizes[p]) m->Failed = true;
    *packetBytes += job.Sizes[p];
    if (m->Report)
      m->PsnrSum[p] += Psnr(job.Planes[p].Source, job.Planes[p].Output, m->References[0][p].size());
  }
  m->Bytes += *packetBytes;
  ++m->Frames;
  return m->Failed ? kBudgetFrameStopped : kBudgetFrameWritten;
}

int MakeWhole(FILE* in, u32 w, u32 h, u32 frames, u32 budget, u32 threads, const char* out,
              bool report) {
  NativeMake* m = new NativeMake{};
  m->Report = report;
  m->Out = fopen(out, "wb");
  if (!m->Out) return 1;
  FanOutSetThreads(threads);
  m->Pool = FanOutPoolCreate();
  const PlaneSizes sizes = PlaneSizesOf(w, h);
  m->Planes = {sizes.LumaWidth, sizes.LumaHeight, sizes.ChromaWidth, sizes.ChromaHeight, 0};
  m->Queue.Size = 16;
  m->Queue.Interval = 30;
  m->Queue.Countdown = 30;
  const size_t luma = size_t(sizes.LumaWidth) * sizes.LumaHeight;
  const size_t chroma = size_t(sizes.ChromaWidth) * sizes.ChromaHeight;
  for (u32 p = 0; p < kFramePlanes; ++p) {
    const size_t n = p == kFrameCr || p == kFrameCb ? chroma : luma;
    for (u32 i = 0; i < m->Queue.Size; ++i) {
      m->Slots[p][i].assign(n, 0);
      m->Queue.Slots[p][i] = m->Slots[p][i].data();
    }
    m->Previous[p].assign(n, 0);
    m->Queue.Previous[p] = m->Previous[p].data();
    m->References[0][p].assign(n, 0);
    m->References[1][p].assign(n, 0);
    m->Streams[p].assign(n * 2 + 65536, 0);
    PlaneTuningStart(&m->Tuning[p], p);
  }
  FrameCostRoom* costRoom = new FrameCostRoom;
  const BudgetFrameSink sink{m, nullptr, NoAudio, UpdatedTuning, EncodeAndWrite};
  std::vector<u8> px(size_t(w) * h * 4);
  u32 written = 0;
  for (u32 t = 0; t < frames && !m->Failed; ++t) {
    if (fread(px.data(), 1, px.size(), in) != px.size()) break;
    const u32 q = m->Queue.Queued;
    ConvertJob convert{px.data(), w, h, {m->Queue.Slots[0][q], m->Queue.Slots[1][q], m->Queue.Slots[2][q], m->Queue.Slots[3][q]}};
    FanOutPoolRun(m->Pool, FanOutThreads(), (h + 15) / 16, ConvertBand, &convert);
    ConvertFramePadBelow(w, h, convert.Planes[0], convert.Planes[1], convert.Planes[2], convert.Planes[3]);
    BudgetWindowQueue(&m->Queue, m->Planes, budget, budget * 8, 0, written == 0, costRoom, m->Pool);
    const bool last = written + m->Queue.Queued >= frames;
    if (m->Queue.Queued >= m->Queue.Size || last) {
      const u32 before = m->Queue.Queued;
      if (!BudgetWindowCompress(&m->Queue, m->Planes, last, sink)) break;
      written += before - m->Queue.Queued;
    }
  }
  // A clip shorter than the frames asked for: the rest of the window, as the library's close.
  if (m->Queue.Queued && !m->Failed) BudgetWindowCompress(&m->Queue, m->Planes, true, sink);
  FanOutPoolDestroy(m->Pool);
  FrameScratchFree(&m->Scratch);
  int rc = m->Failed ? 1 : 0;
  if (fclose(m->Out)) rc = 1;
  if (report && m->Frames)
    printf("frames %u bytes %.0f PSNR Y %.2f Cr %.2f Cb %.2f\n", m->Frames, double(m->Bytes) / m->Frames,
           m->PsnrSum[0] / m->Frames, m->PsnrSum[1] / m->Frames, m->PsnrSum[2] / m->Frames);
  delete costRoom;
  delete m;
  return rc;
}
#endif

int MakeFromClip(const char* clip, u32 w, u32 h, u32 frames, u32 budget, u32 threads, const char* out,
                 bool report) {
  FILE* in = fopen(clip, "rb");
  if (!in) return 1;
  const int rc = MakeWhole(in, w, h, frames, budget, threads, out, report);
  fclose(in);
  return rc;
}

bool ReadY4m(const char* name, u32* w, u32* h, std::vector<std::vector<u8>>* frames) {
  FILE* f = fopen(name, "rb");
  if (!f) return false;
  char line[256];
  if (!fgets(line, sizeof(line), f)) return false;
  const char* pw = strstr(line, " W");
  const char* ph = strstr(line, " H");
  if (!pw || !ph) return false;
  *w = u32(atoi(pw + 2));
  *h = u32(atoi(ph + 2));
  const size_t bytes = size_t(*w) * *h * 3 / 2;
  while (fgets(line, sizeof(line), f)) {
    std::vector<u8> fr(bytes);
    if (fread(fr.data(), 1, bytes, f) != bytes) break;
    frames->push_back(fr);
  }
  fclose(f);
  return true;
}

int ComparePsnr(const char* a, const char* b) {
  u32 w1, h1, w2, h2;
  std::vector<std::vector<u8>> fa, fb;
  if (!ReadY4m(a, &w1, &h1, &fa) || !ReadY4m(b, &w2, &h2, &fb) || w1 != w2 || h1 != h2) return 1;
  const size_t n = fa.size() < fb.size() ? fa.size() : fb.size();
  const size_t y = size_t(w1) * h1, c = y / 4;
  double s[3] = {};
  for (size_t i = 0; i < n; ++i) {
    s[0] += Psnr(fa[i].data(), fb[i].data(), y);
    s[2] += Psnr(fa[i].data() + y, fb[i].data() + y, c);          // Cb
    s[1] += Psnr(fa[i].data() + y + c, fb[i].data() + y + c, c);  // Cr
  }
  printf("frames %zu  PSNR Y %.2f  Cr %.2f  Cb %.2f\n", n, s[0] / n, s[1] / n, s[2] / n);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && !strcmp(argv[1], "--clip"))
    return WriteClip(u32(atoi(argv[2])), u32(atoi(argv[3])), u32(atoi(argv[4])), argv[5]);
  if (argc == 4 && !strcmp(argv[1], "--psnr")) return ComparePsnr(argv[2], argv[3]);
  if (argc == 6 && !strcmp(argv[1], "--clip-bgra"))
    return WriteBgraClip(u32(atoi(argv[2])), u32(atoi(argv[3])), u32(atoi(argv[4])), argv[5]);
  if ((argc == 9 || (argc == 10 && !strcmp(argv[9], "--report"))) && !strcmp(argv[1], "--make"))
    return MakeFromClip(argv[2], u32(atoi(argv[3])), u32(atoi(argv[4])), u32(atoi(argv[5])),
                        u32(atoi(argv[6])), u32(atoi(argv[7])), argv[8], argc == 10);
  if (argc == 7 && !strcmp(argv[1], "--encode")) {
    const Result r = Encode(u32(atoi(argv[2])), u32(atoi(argv[3])), u32(atoi(argv[4])),
                            u32(atoi(argv[5])), u32(atoi(argv[6])), 30);
    printf("encode/s %.2f per-cpu-s %.2f decode/s %.1f bytes %.0f PSNR Y %.2f Cr %.2f Cb %.2f md5 %s\n",
           r.EncodeFps, r.EncodeFpsPerCpu, r.DecodeFps, r.BytesPerFrame, r.Psnr[0], r.Psnr[1], r.Psnr[2],
           r.StreamMd5.c_str());
    return 0;
  }
  if (argc == 7 && !strcmp(argv[1], "--decode")) {
    CodedClip clip;
    const u32 frames = u32(atoi(argv[4]));
    Encode(u32(atoi(argv[2])), u32(atoi(argv[3])), frames, u32(atoi(argv[5])), 8, 30, &clip);
    const u32 runs = u32(atoi(argv[6])) ? u32(atoi(argv[6])) : 1;
    std::vector<double> fps;
    Md5 md5;
    for (u32 i = 0; i < runs; ++i) fps.push_back(frames / DecodeClip(clip, i == 0 ? &md5 : nullptr));
    std::sort(fps.begin(), fps.end());
    printf("decode/s median %.1f best %.1f md5 %s\n", fps[fps.size() / 2], fps.back(), md5.Hex().c_str());
    return 0;
  }
  const u32 frames = argc > 1 ? u32(atoi(argv[1])) : 30;
  struct Size {
    u32 W, H;
  };
  const Size sizes[] = {{320, 240}, {640, 480}, {1280, 720}};
  printf("%u frames, key frame every 30; bytes per frame = budget scaled to the frame area\n", frames);
  printf("%-9s %7s %7s %8s %8s %8s %8s %8s %8s %8s %9s\n", "size", "budget", "bytes", "fps x1",
         "fps x2", "fps x4", "fps x8", "PSNR Y", "PSNR Cr", "PSNR Cb", "decode/s");
  for (const Size& s : sizes) {
    const u32 area = s.W * s.H;
    for (u32 per : {2500u, 6000u, 15000u}) {  // bytes per frame at 320 x 240
      const u32 budget = u32(u64(per) * area / (320 * 240));
      double fps[4];
      Result r{};
      const u32 threads[4] = {1, 2, 4, 8};
      for (u32 i = 0; i < 4; ++i) {
        r = Encode(s.W, s.H, frames, budget, threads[i], 30);
        fps[i] = r.EncodeFps;
      }
      printf("%4ux%-4u %7u %7.0f %8.1f %8.1f %8.1f %8.1f %8.2f %8.2f %8.2f %9.0f\n", s.W, s.H,
             budget, r.BytesPerFrame, fps[0], fps[1], fps[2], fps[3], r.Psnr[0], r.Psnr[1],
             r.Psnr[2], r.DecodeFps);
      fflush(stdout);
    }
  }
  return 0;
}
