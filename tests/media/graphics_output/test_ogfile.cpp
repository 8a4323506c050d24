// OGFile on Windows: FLIC output through the writer, the refusals, AVI files with a PCM track
// or changing palettes checked as RIFF (chunk sizes, stream headers and formats, video, palette
// and sound chunks), decoded by GStreamer's AVI demuxer and their sound read back through the
// sound input, a codec that crashes, outputs that meet a full drive, and outputs over an
// existing file that fail or are killed mid-write. The compressor dialog is answered by a thread of the test; those
// tests need the session's display.
#include <gtest/gtest.h>
#include <windows.h>
#include <mmsystem.h>
#include <vfw.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "media/movies/flic_reader.h"
#include "media/sound_input/sfile_source.h"
#include "qorutil.h"
#include "tests/media/graphics_output/flic_bytes.h"
#include "tests/media/graphics_output/ogfile_messages.h"
#include "tests/support/riff_checker.h"
#include "tests/support/session_rule.h"

namespace {

// Answers the compressor dialog: picks the first compressor whose name holds `want` (none:
// keeps the default), then OK (setting *atOk first, when given), or Cancel.
class CompressorDialogAnswerer {
 public:
  CompressorDialogAnswerer(std::string want, bool ok, std::atomic<bool>* atOk = nullptr)
      : want_(std::move(want)), ok_(ok), atOk_(atOk) {
    thread_ = std::thread([this] { Run(); });
  }
  ~CompressorDialogAnswerer() {
    stop_ = true;
    thread_.join();
  }
  bool Answered() const { return answered_; }
  std::string Chosen() const { return chosen_; }

 private:
  static BOOL CALLBACK Find(HWND w, LPARAM param) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    char title[128] = {};
    GetWindowTextA(w, title, sizeof title);
    if (pid == GetCurrentProcessId() && IsWindowVisible(w) && strcmp(title, "Video Compression") == 0) {
      *reinterpret_cast<HWND*>(param) = w;
      return FALSE;
    }
    return TRUE;
  }
  static BOOL CALLBACK FindCombo(HWND w, LPARAM param) {
    char cls[32] = {};
    GetClassNameA(w, cls, sizeof cls);
    if (lstrcmpiA(cls, "ComboBox") == 0) {
      *reinterpret_cast<HWND*>(param) = w;
      return FALSE;
    }
    return TRUE;
  }
  void Choose(HWND dialog) {
    HWND combo = nullptr;
    EnumChildWindows(dialog, FindCombo, reinterpret_cast<LPARAM>(&combo));
    if (!combo) return;
    const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      char item[256] = {};
      if (SendMessageA(combo, CB_GETLBTEXTLEN, i, 0) >= LRESULT(sizeof item)) continue;
      SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
      if (!want_.empty() && strstr(item, want_.c_str())) {
        SendMessageA(combo, CB_SETCURSEL, i, 0);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
        chosen_ = item;
        return;
      }
    }
  }
  void Run() {
    for (int i = 0; i < 3000 && !stop_; ++i) {
      HWND dialog = nullptr;
      EnumWindows(Find, reinterpret_cast<LPARAM>(&dialog));
      if (dialog) {
        Sleep(200);
        Choose(dialog);
        if (ok_ && atOk_) *atOk_ = true;
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(ok_ ? IDOK : IDCANCEL, BN_CLICKED), 0);
        answered_ = true;
        return;
      }
      Sleep(10);
    }
  }
  std::string want_;
  bool ok_;
  std::atomic<bool>* atOk_;
  std::atomic<bool> stop_{false}, answered_{false};
  std::string chosen_;
  std::thread thread_;
};

Bytes Palette256(int shift) {
  Bytes p(768);
  for (int i = 0; i < 768; ++i) p[i] = uint8_t(i / 3 * (i % 3 + 1) + shift);
  return p;
}

TEST(OGFileFlic, RowsAreTakenByTheSourcePitch) {
  const std::string name = TempName("ogpitch.flc");
  const u32 w = 321, h = 5, pitch = 400;
  gMessages.clear();
  OGFile* out = OGFileCreate(nullptr, name.c_str(), 3, 15, 1, w, h, pitch, Record,
                             OGFILE_NO_OVERWRITE_QUESTION, 1);
  ASSERT_NE(out, nullptr);
  std::vector<Bytes> frames;
  for (int f = 0; f < 3; ++f) {
    Bytes src(pitch * h, 0xAB);  // the bytes past the width must not be written
    for (u32 y = 0; y < h; ++y)
      for (u32 x = 0; x < w; ++x) src[y * pitch + x] = uint8_t(x * 7 + y * 3 + f);
    frames.push_back(src);
    OGFilePut(out, src.data(), Palette256(f).data());
  }
  const u64 size = OGFileClose(out);
  EXPECT_EQ(size, ReadFile(name).size());
  EXPECT_TRUE(gMessages.empty());
  QORFlic* flic = QORFlicOpen(name.c_str());
  ASSERT_NE(flic, nullptr);
  EXPECT_EQ(flic->Width, 324u);
  EXPECT_EQ(flic->FrameCount, 3u);
  EXPECT_EQ(flic->FrameTime, -6666);
  Bytes buffer(size_t(flic->Pitch) * flic->BufferHeight);
  for (int f = 0; f < 3; ++f) {
    EXPECT_EQ(QORFlicGetNext(flic, buffer.data()), 2);
    for (u32 y = 0; y < h; ++y) {
      ASSERT_EQ(0, memcmp(&buffer[y * flic->Pitch], &frames[f][y * pitch], w)) << f << " " << y;
      EXPECT_EQ(buffer[y * flic->Pitch + w], 0);
    }
    EXPECT_EQ(0, memcmp(QORFlicGetPalette(flic), Palette256(f).data(), 768));
  }
  QORFlicClose(flic);
}

TEST(OGFileCreate, Refusals) {
  struct Case {
    const char* name;
    u32 depthMode;
    const char* message;
  } cases[] = {
      {"out.gif", 0, "Unsupported output file type or color depth."},
      {"out.pcx", 0, "Unsupported output file type or color depth."},
      {"out.flc", 0, "Unsupported output file type or color depth."},
      {"out.xyz", 1, "Unsupported output file type or color depth."},
      {"noextension", 1, "Unsupported output file type or color depth."},
  };
  for (const Case& c : cases) {
    gMessages.clear();
    const std::string name = TempName(c.name);
    EXPECT_EQ(OGFileCreate(nullptr, name.c_str(), 2, 15, 1, 8, 8, 8, Record,
                           OGFILE_NO_OVERWRITE_QUESTION, c.depthMode),
              nullptr)
        << c.name;
    ASSERT_EQ(gMessages.size(), 1u) << c.name;
    EXPECT_EQ(gMessages[0].text, c.message);
    EXPECT_EQ(gMessages[0].level, 2);
    // With the box flag the unsupported kind is not reported.
    gMessages.clear();
    EXPECT_EQ(OGFileCreate(nullptr, name.c_str(), 2, 15, 1, 8, 8, 8, Record, OGFILE_ASK_IN_BOX,
                           c.depthMode),
              nullptr);
    EXPECT_TRUE(gMessages.empty()) << c.name;
  }
  gMessages.clear();
  const std::string tooLong = TempName(std::string(130, 'n') + ".flc");
  EXPECT_EQ(OGFileCreate(nullptr, tooLong.c_str(), 2, 15, 1, 8, 8, 8, Record,
                         OGFILE_NO_OVERWRITE_QUESTION, 1),
            nullptr);
  ASSERT_EQ(gMessages.size(), 1u);
  EXPECT_EQ(gMessages[0].level, 2);
}

TEST(OGFileCreate, OtherKindsWantNoSound) {
  const std::string name = TempName("nosound.flc");
  OGFile* out = OGFileCreate(nullptr, name.c_str(), 1, 15, 1, 8, 2, 8, nullptr,
                             OGFILE_NO_OVERWRITE_QUESTION, 1);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(OGFilePutSoundAmount(out, 22050, 16, 2), 0u);
  OGFilePutSound(out, "abcd", 4);
  OGFilePut(out, Bytes(16, 1).data(), Palette256(0).data());
  EXPECT_GT(OGFileClose(out), 128u);
}

// ---- AVI

Bytes ChunkOf(const RiffAvi& avi, const std::string& id, size_t n) {
  for (const RiffChunk& c : avi.movie)
    if (c.id == id && n-- == 0) return c.data;
  return {};
}

size_t CountOf(const RiffAvi& avi, const std::string& id) {
  size_t n = 0;
  for (const RiffChunk& c : avi.movie) n += c.id == id;
  return n;
}

// Closes an AVI output that is to end without a message: the close reports the file's size.
RiffAvi CloseWithoutMessages(OGFile* out, const std::string& name) {
  const u64 size = OGFileClose(out);
  for (const Message& m : gMessages) std::printf("message %d: %s\n", m.level, m.text.c_str());
  EXPECT_TRUE(gMessages.empty());
  const Bytes file = ReadFile(name);
  EXPECT_EQ(size, file.size());
  return CheckRiffAvi(file);
}

// The pixels of an RLE8 frame, bottom-up rows of `width` bytes.
Bytes DecodeRle8(const Bytes& in, u32 width, u32 height) {
  Bytes out(size_t(width) * height, 0);
  size_t x = 0, y = 0, i = 0;
  while (i + 1 < in.size() && y < height) {
    const uint8_t n = in[i], v = in[i + 1];
    i += 2;
    if (n) {
      for (int k = 0; k < n && x < width; ++k) out[y * width + x++] = v;
    } else if (v == 0) {
      x = 0, ++y;
    } else if (v == 1) {
      break;
    } else if (v == 2) {
      x += in[i], y += in[i + 1];
      i += 2;
    } else {
      for (int k = 0; k < v && i < in.size(); ++k, ++i)
        if (x < width) out[y * width + x++] = in[i];
      i += v & 1;
    }
  }
  return out;
}

// ---- Decoding a written AVI with GStreamer's AVI demuxer. gst-launch-1.0 is a program of the
// host: wine starts it, but gives no handle to wait on, so a host shell runs it and leaves its
// exit code in a file when it ends.

const char kHostShell[] = "Z:\\usr\\bin\\sh";

bool HaveGstLaunch() {
  return GetFileAttributesA(kHostShell) != INVALID_FILE_ATTRIBUTES &&
         GetFileAttributesA("Z:\\usr\\bin\\gst-launch-1.0") != INVALID_FILE_ATTRIBUTES;
}

// The host's name of a file of this process (wine's own call), or "".
std::string HostName(const std::string& name) {
  using ToHost = char*(CDECL*)(const WCHAR*);
  const ToHost toHost = reinterpret_cast<ToHost>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"),
                                             "wine_get_unix_file_name")));
  if (!toHost) return "";
  WCHAR wide[MAX_PATH];
  if (!MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, wide, MAX_PATH)) return "";
  char* host = toHost(wide);
  if (!host) return "";
  std::string out = host;
  HeapFree(GetProcessHeap(), 0, host);
  return out;
}

// Runs a host shell command; its exit code, or -1 when it did not start or end in time.
int RunOnHost(const std::string& command, const std::string& codeFile) {
  const std::string hostCode = HostName(codeFile);
  DeleteFileA(codeFile.c_str());
  if (hostCode.empty() || hostCode.find_first_of(" '\"") != std::string::npos) return -1;
  // The code is written beside and then renamed: the file is whole when it appears.
  std::string line = std::string("sh -c \"") + command + "; echo $? > '" + hostCode +
                     ".part'; mv '" + hostCode + ".part' '" + hostCode + "'\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(kHostShell, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return -1;
  if (process.hThread) CloseHandle(process.hThread);
  if (process.hProcess) CloseHandle(process.hProcess);
  for (int waited = 0; waited < 60000; waited += 20) {
    const Bytes code = ReadFile(codeFile);
    if (!code.empty()) return std::atoi(std::string(code.begin(), code.end()).c_str());
    Sleep(20);
  }
  return -1;
}

// What GStreamer's demuxer gives of one stream of an AVI (`branch`, the elements after the
// demuxer's pad), as a file's bytes. Empty, with *error set, when the demuxer refuses the file.
Bytes RunAvidemux(const std::string& avi, const std::string& pad, const std::string& branch,
                  std::string* error) {
  const std::string raw = avi + "." + pad;
  DeleteFileA(raw.c_str());
  const std::string from = HostName(avi), to = HostName(raw);
  if (from.empty() || to.empty() || from.find_first_of(" '\"") != std::string::npos ||
      to.find_first_of(" '\"") != std::string::npos) {
    *error = "no plain host name for " + avi;
    return {};
  }
  const int code = RunOnHost("gst-launch-1.0 -q filesrc location='" + from +
                                 "' ! avidemux name=d d." + pad + " ! " + branch +
                                 "filesink location='" + to + "'",
                             avi + ".code");
  if (code != 0) {
    *error = "gst-launch-1.0 ended with " + std::to_string(code);
    return {};
  }
  return ReadFile(raw);
}

// The video frames as the demuxer and converter give them: top-down rows of blue, green, red,
// one frame after another (no row padding for widths that are multiples of 4).
Bytes DecodeWithAvidemux(const std::string& avi, std::string* error) {
  return RunAvidemux(avi, "video_0", "videoconvert ! video/x-raw,format=BGR ! ", error);
}

// The sound as the demuxer gives it: the PCM of the stream as stored.
Bytes SoundWithAvidemux(const std::string& avi, std::string* error) {
  return RunAvidemux(avi, "audio_0", "", error);
}

#define REQUIRE_GST_LAUNCH() \
  QOR_REQUIRE_SERVICE(HaveGstLaunch(), "GStreamer's gst-launch-1.0 (package gstreamer1.0-tools)")

// What the demuxer gives of the file `name`, against the expected top-down pictures.
void ExpectAvidemuxFrames(const std::string& name, const std::vector<Bytes>& bgrFrames) {
  std::string error;
  const Bytes decoded = DecodeWithAvidemux(name, &error);
  ASSERT_EQ(error, "");
  const size_t frameBytes = bgrFrames.empty() ? 0 : bgrFrames[0].size();
  ASSERT_EQ(decoded.size(), frameBytes * bgrFrames.size());
  for (size_t f = 0; f < bgrFrames.size(); ++f)
    EXPECT_EQ(0, memcmp(&decoded[f * frameBytes], bgrFrames[f].data(), frameBytes))
        << "frame " << f;
}

// An 8-bit picture of rows `pitch` apart through its RGB palette, as top-down blue, green, red.
Bytes BgrOf(const Bytes& indices, u32 w, u32 h, u32 pitch, const Bytes& palette) {
  Bytes out(size_t(w) * h * 3);
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k)
        out[(y * w + x) * 3 + k] = palette[3 * indices[y * pitch + x] + 2 - k];
  return out;
}

TEST(OGFileAvi, EightBitFramesThroughRle) {
  QOR_REQUIRE_DISPLAY();
  const std::string name = TempName("rle8.avi");
  const u32 w = 32, h = 16;
  gMessages.clear();
  OGFile* out;
  {
    CompressorDialogAnswerer answer("RLE", true);
    out = OGFileCreate(nullptr, name.c_str(), 3, 15, 1, w, h, w, Record,
                       OGFILE_NO_OVERWRITE_QUESTION, 1);
    EXPECT_TRUE(answer.Answered());
    std::printf("compressor chosen: %s\n", answer.Chosen().c_str());
  }
  ASSERT_NE(out, nullptr);
  std::vector<Bytes> frames;
  for (int f = 0; f < 3; ++f) {
    Bytes src(w * h);
    for (u32 i = 0; i < src.size(); ++i) src[i] = uint8_t(i / 8 % 5 + f * 40);
    frames.push_back(src);
    OGFilePut(out, src.data(), Palette256(0).data());
  }
  const u64 size = OGFileClose(out);
  for (const Message& m : gMessages) std::printf("message %d: %s\n", m.level, m.text.c_str());
  const Bytes file = ReadFile(name);
  EXPECT_EQ(size, file.size());
  const RiffAvi avi = CheckRiffAvi(file);
  ASSERT_EQ(avi.error, "");
  ASSERT_GE(avi.streams.size(), 1u);
  const RiffStream& v = avi.streams[0];
  EXPECT_EQ(v.type, "vids");
  EXPECT_EQ(v.handler, "MSVC");  // the frames are compressed: the format names the codec
  EXPECT_EQ(v.rate, 15u);
  EXPECT_EQ(v.scale, 1u);
  EXPECT_EQ(v.length, 3u);
  ASSERT_GE(v.format.size(), 40u + 1024);
  EXPECT_EQ(Get16(v.format, 14), 8u);
  EXPECT_EQ(Get32(v.format, 16), 1u);  // BI_RLE8
  const Bytes palette = Palette256(0);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(v.format[40 + 4 * i], palette[3 * i + 2]) << i;
    EXPECT_EQ(v.format[40 + 4 * i + 2], palette[3 * i]) << i;
  }
  // Compressed frames are "00dc" chunks where Windows writes them, "00db" under wine.
  const std::string video = CountOf(avi, "00dc") ? "00dc" : "00db";
  EXPECT_EQ(CountOf(avi, video), 3u);
  for (size_t f = 0; f < 3; ++f) {
    Bytes data = ChunkOf(avi, video, f);
    ASSERT_FALSE(data.empty()) << f;
    const Bytes pixels = DecodeRle8(data, w, h);
    for (u32 y = 0; y < h; ++y)
      ASSERT_EQ(0, memcmp(&pixels[(h - 1 - y) * w], &frames[f][y * w], w)) << f << " row " << y;
  }
  EXPECT_TRUE(avi.hasIndex);
}

TEST(OGFileAvi, TwentyFourBitFramesWithAPcmTrack) {
  QOR_REQUIRE_DISPLAY();
  const std::string name = TempName("rgb24.avi");
  const u32 w = 32, h = 16, frames = 45;
  gMessages.clear();
  OGFile* out;
  {
    CompressorDialogAnswerer answer("", true);  // the default: full frames
    out = OGFileCreate(nullptr, name.c_str(), frames, 15, 1, w, h, w + 3, Record,
                       OGFILE_NO_OVERWRITE_QUESTION, 0);
  }
  ASSERT_NE(out, nullptr);
  Bytes sound;
  std::vector<Bytes> pictures;
  for (u32 f = 0; f < frames; ++f) {
    const u32 n = OGFilePutSoundAmount(out, 22050, 16, 2);
    if (f == 0) {
      EXPECT_EQ(n, 66160u);
    }
    EXPECT_EQ(n % 4, 0u);
    Bytes pcm(n);
    for (u32 i = 0; i < n; ++i) pcm[i] = uint8_t(sound.size() + i);
    OGFilePutSound(out, pcm.data(), n);
    sound.insert(sound.end(), pcm.begin(), pcm.end());
    Bytes src(size_t(w + 3) * h * 4);
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 13 + f);
    pictures.push_back(src);
    OGFilePut(out, src.data(), nullptr);
  }
  EXPECT_EQ(sound.size(), 264600u);  // 3 s of 22050 Hz 16-bit stereo
  const RiffAvi avi = CloseWithoutMessages(out, name);
  ASSERT_EQ(avi.error, "");
  ASSERT_EQ(avi.streams.size(), 2u);
  EXPECT_EQ(avi.streams[0].type, "vids");
  EXPECT_EQ(avi.streams[0].handler, "DIB ");  // plain bitmaps
  EXPECT_EQ(avi.streams[0].length, frames);
  ASSERT_GE(avi.streams[0].format.size(), 40u);
  EXPECT_EQ(Get16(avi.streams[0].format, 14), 24u);
  EXPECT_EQ(Get32(avi.streams[0].format, 16), 0u);
  const RiffStream& a = avi.streams[1];
  EXPECT_EQ(a.type, "auds");
  EXPECT_EQ(a.scale, 4u);
  EXPECT_EQ(a.rate, 88200u);
  EXPECT_EQ(a.sampleSize, 4u);
  EXPECT_EQ(a.initialFrames, 16540u);
  EXPECT_EQ(a.length, sound.size() / 4);  // in samples
  ASSERT_GE(a.format.size(), 16u);
  EXPECT_EQ(Get16(a.format, 0), 1u);
  EXPECT_EQ(Get16(a.format, 2), 2u);
  EXPECT_EQ(Get32(a.format, 4), 22050u);
  EXPECT_EQ(Get32(a.format, 8), 88200u);
  EXPECT_EQ(Get16(a.format, 12), 4u);
  EXPECT_EQ(Get16(a.format, 14), 16u);
  ASSERT_EQ(CountOf(avi, "00db"), frames);
  for (u32 f = 0; f < frames; f += 11) {
    const Bytes data = ChunkOf(avi, "00db", f);
    ASSERT_EQ(data.size(), size_t(w) * 3 * h);
    for (u32 y = 0; y < h; ++y)
      for (u32 x = 0; x < w; ++x)
        ASSERT_EQ(0, memcmp(&data[((h - 1 - y) * w + x) * 3], &pictures[f][(y * (w + 3) + x) * 4], 3))
            << f << " " << x << "," << y;
  }
  Bytes heard;
  for (const RiffChunk& c : avi.movie)
    if (c.id == "01wb") heard.insert(heard.end(), c.data.begin(), c.data.end());
  EXPECT_TRUE(heard == sound) << heard.size() << " bytes of sound for " << sound.size();
  // An outside demuxer decodes every frame exactly.
  REQUIRE_GST_LAUNCH();
  std::vector<Bytes> expected;
  for (const Bytes& p : pictures) {
    Bytes bgr(size_t(w) * h * 3);
    for (u32 y = 0; y < h; ++y)
      for (u32 x = 0; x < w; ++x) memcpy(&bgr[(y * w + x) * 3], &p[(y * (w + 3) + x) * 4], 3);
    expected.push_back(bgr);
  }
  ExpectAvidemuxFrames(name, expected);
}

// The colour table of the stream format as RGB triples.
Bytes PaletteOfFormat(const Bytes& format) {
  Bytes palette(768);
  for (size_t i = 0; i < 256 && 40 + 4 * i + 3 < format.size(); ++i)
    for (int k = 0; k < 3; ++k) palette[3 * i + k] = format[40 + 4 * i + 2 - k];
  return palette;
}

// The palette in force at each frame chunk `frameId` of the movie: the format's colour table,
// then each palette change ("00pc": first entry, entry count with 0 for 256, flags, then red,
// green, blue and flags per entry) from where it lies on.
std::vector<Bytes> PalettesByFrame(const RiffAvi& avi, const std::string& frameId) {
  Bytes palette = PaletteOfFormat(avi.streams[0].format);
  std::vector<Bytes> out;
  for (const RiffChunk& c : avi.movie) {
    if (c.id == frameId) out.push_back(palette);
    if (c.id != "00pc" || c.data.size() < 4) continue;
    const size_t first = c.data[0], count = c.data[1] ? c.data[1] : 256;
    for (size_t i = 0; i < count && first + i < 256 && 4 + 4 * i + 3 <= c.data.size(); ++i)
      for (int k = 0; k < 3; ++k) palette[3 * (first + i) + k] = c.data[4 + 4 * i + k];
  }
  return out;
}

// Eight 8-bit frames whose palette changes at almost every frame (twice not), as full frames
// and through the RLE compressor: every frame is in the file with its own palette, and the
// close reports success.
TEST(OGFileAvi, EightBitFramesWithChangingPalettes) {
  QOR_REQUIRE_DISPLAY();
  const u32 w = 16, h = 8;
  const int shifts[] = {0, 1, 2, 3, 3, 4, 5, 5};
  const u32 frames = sizeof shifts / sizeof shifts[0];
  struct Case {
    const char* compressor;  // in the dialog; "" keeps its default, full frames
    const char* file;
  } cases[] = {{"", "palettes8.avi"}, {"RLE", "palettes8rle.avi"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string name = TempName(c.file);
    gMessages.clear();
    OGFile* out;
    {
      CompressorDialogAnswerer answer(c.compressor, true);
      out = OGFileCreate(nullptr, name.c_str(), frames, 15, 1, w, h, w, Record,
                         OGFILE_NO_OVERWRITE_QUESTION, 1);
    }
    ASSERT_NE(out, nullptr);
    std::vector<Bytes> pictures;
    for (u32 f = 0; f < frames; ++f) {
      Bytes src(w * h);
      for (u32 i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 3 + f * 17);
      pictures.push_back(src);
      OGFilePut(out, src.data(), Palette256(shifts[f]).data());
    }
    const RiffAvi avi = CloseWithoutMessages(out, name);
    ASSERT_EQ(avi.error, "");
    ASSERT_GE(avi.streams.size(), 1u);
    ASSERT_GE(avi.streams[0].format.size(), 40u + 1024);
    const bool plain = Get32(avi.streams[0].format, 16) == 0;
    EXPECT_EQ(plain, *c.compressor == 0);
    EXPECT_EQ(CountOf(avi, "00pc"), 5u);
    const std::string video = plain || !CountOf(avi, "00dc") ? "00db" : "00dc";
    ASSERT_EQ(CountOf(avi, video), frames);
    const std::vector<Bytes> palettes = PalettesByFrame(avi, video);
    for (u32 f = 0; f < frames; ++f) {
      const Bytes data = ChunkOf(avi, video, f);
      const Bytes pixels = plain ? data : DecodeRle8(data, w, h);
      ASSERT_EQ(pixels.size(), size_t(w) * h) << f;
      for (u32 y = 0; y < h; ++y)
        ASSERT_EQ(0, memcmp(&pixels[(h - 1 - y) * w], &pictures[f][y * w], w)) << f << " row " << y;
      EXPECT_TRUE(palettes[f] == Palette256(shifts[f])) << "palette of frame " << f;
    }
    if (!plain) continue;
    // An outside demuxer gives every frame. GStreamer's keeps the first palette (it does not
    // apply palette changes), so the pixels are compared through that one.
    REQUIRE_GST_LAUNCH();
    std::vector<Bytes> expected;
    for (u32 f = 0; f < frames; ++f)
      expected.push_back(BgrOf(pictures[f], w, h, w, Palette256(shifts[0])));
    ExpectAvidemuxFrames(name, expected);
  }
}

// All of an SFile's sound, read in pieces of 4000 bytes.
Bytes ReadAllSound(SFile* f) {
  Bytes all, piece(4000);
  for (u32 n; (n = SFileGet(f, piece.data(), u32(piece.size()))) > 0;)
    all.insert(all.end(), piece.begin(), piece.begin() + n);
  return all;
}

// The sound of an AVI as the sound input's Video for Windows kind alone reads it (the whole
// chain takes DirectShow first, which does not go by the stream header); empty when it refuses.
Bytes SoundThroughVideoForWindows(const std::string& name) {
  u32 count = 0;
  const SFileProbe* probes = SFilePlatformProbes(&count);
  SFileRequest request{};
  request.Name = name.c_str();
  SFileSource source{};
  bool failed = false;
  const u32 kAviProbe = 1;  // after DirectShow
  if (count <= kAviProbe || !probes[kAviProbe](request, &source, &failed)) return {};
  EXPECT_STREQ(source.FormatName, "AVI");
  Bytes all, piece(4000);
  for (u32 n; all.size() < source.Total &&
              (n = source.Reader.Read(source.Reader.State, piece.data(), u32(piece.size()))) > 0;)
    all.insert(all.end(), piece.begin(), piece.begin() + n);
  source.Reader.Close(source.Reader.State);
  if (all.size() > source.Total) all.resize(size_t(source.Total));
  return all;
}

// Video with 22050 Hz 16-bit stereo sound, fed as a tool feeds it (what the output asks for
// before each frame, up to the sound the tool has), read back whole: the stream header counts
// every sample, the movie holds the sound and nothing else in sound chunks, and the sound
// input (through the whole chain and through Video for Windows) and GStreamer's demuxer give
// every sample.
TEST(OGFileAvi, SoundReadsBackWhole) {
  QOR_REQUIRE_DISPLAY();
  struct Case {
    u32 frames, rateNum;
    u32 soundBytes;
  } cases[] = {
      {30, 15, 176400},  // 2 s over 2 s of video: the lead, then a piece a frame
      {12, 15, 35280},   // 0.4 s, less than the lead: all at the first frame
  };
  const u32 w = 16, h = 8;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.frames) + " frames, " + std::to_string(c.soundBytes) + " bytes");
    const std::string name = TempName("sound" + std::to_string(c.frames) + ".avi");
    Bytes sound(c.soundBytes);
    for (size_t i = 0; i < sound.size(); ++i) sound[i] = uint8_t(i * 7 + i / 1000);
    gMessages.clear();
    OGFile* out;
    {
      CompressorDialogAnswerer answer("", true);
      out = OGFileCreate(nullptr, name.c_str(), c.frames, c.rateNum, 1, w, h, w, Record,
                         OGFILE_NO_OVERWRITE_QUESTION, 0);
    }
    ASSERT_NE(out, nullptr);
    size_t given = 0;
    for (u32 f = 0; f < c.frames; ++f) {
      u32 n = OGFilePutSoundAmount(out, 22050, 16, 2);
      if (n > sound.size() - given) n = u32(sound.size() - given);
      OGFilePutSound(out, sound.data() + given, n);
      given += n;
      OGFilePut(out, Bytes(size_t(w) * h * 4, uint8_t(f)).data(), nullptr);
    }
    ASSERT_EQ(given, sound.size());
    const RiffAvi avi = CloseWithoutMessages(out, name);
    ASSERT_EQ(avi.error, "");
    ASSERT_EQ(avi.streams.size(), 2u);
    EXPECT_EQ(avi.streams[1].type, "auds");
    EXPECT_EQ(avi.streams[1].length, sound.size() / 4);
    Bytes chunks;
    for (const RiffChunk& m : avi.movie)
      if (m.id == "01wb") chunks.insert(chunks.end(), m.data.begin(), m.data.end());
    EXPECT_TRUE(chunks == sound) << chunks.size() << " bytes in sound chunks";
    SFile* f = SFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Rate, 22050u);
    EXPECT_EQ(f->Bits, 16u);
    EXPECT_EQ(f->Channels, 2u);
    const Bytes read = ReadAllSound(f);
    SFileClose(f);
    EXPECT_TRUE(read == sound) << read.size() << " bytes through " << name;
    const Bytes vfw = SoundThroughVideoForWindows(name);
    EXPECT_TRUE(vfw == sound) << vfw.size() << " bytes through Video for Windows";
    REQUIRE_GST_LAUNCH();
    std::string error;
    const Bytes demuxed = SoundWithAvidemux(name, &error);
    ASSERT_EQ(error, "");
    EXPECT_TRUE(demuxed == sound) << demuxed.size() << " bytes through the demuxer";
  }
}

TEST(OGFileAvi, CancellingTheDialogFailsTheCreate) {
  QOR_REQUIRE_DISPLAY();
  const std::string name = TempName("cancel.avi");
  gMessages.clear();
  CompressorDialogAnswerer answer("", false);
  EXPECT_EQ(OGFileCreate(nullptr, name.c_str(), 3, 15, 1, 16, 16, 16, Record,
                         OGFILE_NO_OVERWRITE_QUESTION, 0),
            nullptr);
  ASSERT_EQ(gMessages.size(), 1u);
  EXPECT_EQ(gMessages[0].text, "Error creating the output AVI file.");
  EXPECT_EQ(gMessages[0].level, 2);
  // No half-made file is left under the output's name, nor beside it.
  EXPECT_EQ(GetFileAttributesA(name.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA((name + ".tmp").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace

// ---- A full drive. These tests run in a ctest entry of their own (test_ogfile_full_disk) under
// tests/compressor/under-file-limit: every write past QOR_FILE_LIMIT_BYTES fails.

namespace {

u64 FileSizeLimit() {
  const char* limit = std::getenv("QOR_FILE_LIMIT_BYTES");
  return limit ? std::strtoull(limit, nullptr, 10) : 0;
}

// An AVI of `frames` 24-bit frames of w x h, the compressor dialog answered with its default
// (full frames); OGFileClose's result.
u64 WriteAvi(const std::string& name, u32 w, u32 h, u32 frames) {
  OGFile* out;
  {
    CompressorDialogAnswerer answer("", true);
    out = OGFileCreate(nullptr, name.c_str(), frames, 15, 1, w, h, w, Record,
                       OGFILE_NO_OVERWRITE_QUESTION, 0);
  }
  if (!out) return 0;
  Bytes pixels(size_t(w) * h * 4);
  for (u32 f = 0; f < frames; ++f) {
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + f);
    OGFilePut(out, pixels.data(), nullptr);
  }
  return OGFileClose(out);
}

// Where the index starts: the frames end there.
size_t IndexOffset(const Bytes& file) {
  for (size_t at = file.size() >= 8 ? file.size() - 8 : 0; at > 12; --at)
    if (memcmp(&file[at], "idx1", 4) == 0) return at;
  return 0;
}

size_t ErrorsOf(const char* text) {
  size_t n = 0;
  for (const Message& m : gMessages) n += m.level == 2 && m.text == text;
  return n;
}

TEST(FullDisk, AviWhoseIndexDoesNotFitFailsAtClose) {
  const u64 limit = FileSizeLimit();
  ASSERT_GT(limit, 0u) << "runs under a file size limit: ctest -R test_ogfile_full_disk";
  QOR_REQUIRE_DISPLAY();
  // Two files under the limit show what the headers, a frame and an index entry take.
  const u32 w = 16, h = 16;
  const std::string small = TempName("fd_small.avi"), larger = TempName("fd_larger.avi");
  ASSERT_GT(WriteAvi(small, w, h, 10), 0u);
  ASSERT_GT(WriteAvi(larger, w, h, 20), 0u);
  const Bytes a = ReadFile(small), b = ReadFile(larger);
  const size_t dataEnd = IndexOffset(a);
  ASSERT_GT(dataEnd, 0u);
  const u64 perFrame = (IndexOffset(b) - dataEnd) / 10;
  const u64 perFrameWithIndex = (b.size() - a.size()) / 10;
  ASSERT_GT(perFrameWithIndex, perFrame);
  // Frames that end below the limit, in a file that passes it with its index.
  const u64 mostFrames = (limit - dataEnd) / perFrame + 10;
  const u64 fewestFrames = (limit - a.size()) / perFrameWithIndex + 10 + 1;
  ASSERT_LT(fewestFrames + 1, mostFrames);
  const u32 frames = u32((mostFrames + fewestFrames) / 2);
  gMessages.clear();
  EXPECT_EQ(WriteAvi(TempName("fd_index.avi"), w, h, frames), 0u) << frames << " frames";
  EXPECT_EQ(ErrorsOf("Error writing the output file."), 1u);
}

TEST(FullDisk, OutputsPastTheLimitFailAtClose) {
  const u64 limit = FileSizeLimit();
  ASSERT_GT(limit, 0u) << "runs under a file size limit: ctest -R test_ogfile_full_disk";
  QOR_REQUIRE_DISPLAY();
  // FLIC: a noise frame that fits and a flat one; the loop frame back to the noise does not.
  {
    const u32 side = 480;
    ASSERT_LT(u64(side) * side + 2048, limit);
    ASSERT_GT(2 * u64(side) * side, limit);
    gMessages.clear();
    OGFile* out = OGFileCreate(nullptr, TempName("fd.flc").c_str(), 2, 15, 1, side, side, side,
                               Record, OGFILE_NO_OVERWRITE_QUESTION, 1);
    ASSERT_NE(out, nullptr);
    Bytes noise(size_t(side) * side);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t((i * 2654435761u) >> 13);
    OGFilePut(out, noise.data(), Palette256(0).data());
    OGFilePut(out, Bytes(noise.size(), 3).data(), Palette256(0).data());
    EXPECT_EQ(OGFileClose(out), 0u);
    EXPECT_EQ(ErrorsOf("Error writing the output file."), 1u);
  }
  // A still larger than the limit.
  {
    const u32 w = 512, h = u32(limit / (512 * 3)) + 8;
    gMessages.clear();
    OGFile* out = OGFileCreate(nullptr, TempName("fd.bmp").c_str(), 1, 15, 1, w, h, w, Record,
                               OGFILE_NO_OVERWRITE_QUESTION, 0);
    ASSERT_NE(out, nullptr);
    OGFilePut(out, Bytes(size_t(w) * h * 4, 0x55).data(), nullptr);
    EXPECT_EQ(OGFileClose(out), 0u);
    EXPECT_EQ(ErrorsOf("Error writing the output file."), 1u);
  }
  // An AVI whose frames pass the limit.
  gMessages.clear();
  const u32 w = 64, h = 64;
  EXPECT_EQ(WriteAvi(TempName("fd_frames.avi"), w, h, u32(limit / (w * h * 3)) + 4), 0u);
  EXPECT_EQ(ErrorsOf("Error writing the output file."), 1u);
}

}  // namespace

// ---- A codec that crashes: installed for this process only and listed in the compressor
// dialog as "Faulty test codec", it stores frames as they are, but faults at the message the
// test names once the dialog's OK is pressed.

namespace {

const DWORD kFaultyHandler = mmioFOURCC('F', 'L', 'T', 'Y');
std::atomic<bool> gCodecArmed{false};
UINT gCodecFaultsAt = 0;
int* volatile gCodecNowhere = reinterpret_cast<int*>(uintptr_t(64));

LRESULT FaultyCodecFormat(const BITMAPINFOHEADER* in, BITMAPINFOHEADER* out) {
  if (!out) return sizeof(BITMAPINFOHEADER);
  *out = *in;
  out->biCompression = kFaultyHandler;
  return ICERR_OK;
}

LRESULT FaultyCodecCompress(ICCOMPRESS* c) {
  memcpy(c->lpOutput, c->lpInput, c->lpbiInput->biSizeImage);
  c->lpbiOutput->biSizeImage = c->lpbiInput->biSizeImage;
  if (c->lpdwFlags) *c->lpdwFlags = AVIIF_KEYFRAME;
  return ICERR_OK;
}

LRESULT FaultyCodecInfo(ICINFO* info) {
  memset(info, 0, sizeof *info);
  info->dwSize = sizeof *info;
  info->fccType = ICTYPE_VIDEO;
  info->fccHandler = kFaultyHandler;
  info->dwVersion = 1;
  info->dwVersionICM = ICVERSION;
  wcscpy(info->szName, L"Faulty");
  wcscpy(info->szDescription, L"Faulty test codec");
  return sizeof *info;
}

LRESULT CALLBACK FaultyCodec(DWORD_PTR id, HDRVR driver, UINT msg, LPARAM p1, LPARAM p2) {
  if (gCodecArmed && msg == gCodecFaultsAt) *static_cast<volatile int*>(gCodecNowhere) = 1;
  const BITMAPINFOHEADER* in = reinterpret_cast<const BITMAPINFOHEADER*>(p1);
  switch (msg) {
    case DRV_LOAD: case DRV_ENABLE: case DRV_OPEN: case DRV_CLOSE: case DRV_DISABLE: case DRV_FREE:
      return 1;
    case ICM_GETINFO: return FaultyCodecInfo(reinterpret_cast<ICINFO*>(p1));
    case ICM_COMPRESS_QUERY: return in->biBitCount == 24 ? ICERR_OK : ICERR_BADFORMAT;
    case ICM_COMPRESS_GET_FORMAT:
      return FaultyCodecFormat(in, reinterpret_cast<BITMAPINFOHEADER*>(p2));
    case ICM_COMPRESS_GET_SIZE: return in->biSizeImage;
    case ICM_COMPRESS_BEGIN: case ICM_COMPRESS_END: return ICERR_OK;
    case ICM_COMPRESS: return FaultyCodecCompress(reinterpret_cast<ICCOMPRESS*>(p1));
    case ICM_GETDEFAULTQUALITY:
      *reinterpret_cast<DWORD*>(p1) = 7500;
      return ICERR_OK;
    default: return msg < DRV_USER ? 0 : ICERR_UNSUPPORTED;
  }
}

const char kCodecCrash[] =
    "Windows crashed while creating the output AVI file.\n\nThis usually means that the codec "
    "you chose is broken somehow.\n\nThere isn't anything Vexa can do to work around this "
    "problem.";
const char kFrameCrash[] =
    "Windows crashed while compressing this frame of the AVI file.\n\nThis usually means that "
    "the codec you chose is broken somehow.\n\nVexa will skip this compressing this frame, but "
    "you might get a corrupted AVI file as a result.";

TEST(OGFileAvi, ACodecThatCrashesIsReportedAndTheWorkGoesOn) {
  QOR_REQUIRE_DISPLAY();
  ASSERT_TRUE(ICInstall(ICTYPE_VIDEO, kFaultyHandler, reinterpret_cast<LPARAM>(FaultyCodec),
                        nullptr, ICINSTALL_FUNCTION));
  const Message frameSkipped = {"Error writing frame...", 0};
  const Message notWritten = {"Error writing the output file.", 2};
  struct Case {
    const char* What;
    UINT FaultsAt;
    std::vector<Message> Expected;
  } cases[] = {
      {"making the compressed stream", ICM_GETDEFAULTQUALITY,
       {{kCodecCrash, 2}, {"Error creating the output AVI file.", 2}}},
      {"compressing every frame", ICM_COMPRESS,
       {{kFrameCrash, 4}, frameSkipped, frameSkipped, frameSkipped, notWritten}},
      // The warning is given once per process.
      {"compressing every frame again", ICM_COMPRESS,
       {frameSkipped, frameSkipped, frameSkipped, notWritten}},
      // The file is left unreleased after that fault: the next case writes another.
      {"ending the compression at the close", ICM_COMPRESS_END, {notWritten}},
      {"nowhere: the process goes on", 0, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string name = TempName("faulty" + std::to_string(n++) + ".avi");
    gCodecFaultsAt = c.FaultsAt;
    gCodecArmed = false;
    gMessages.clear();
    OGFile* out;
    {
      CompressorDialogAnswerer answer("Faulty test codec", true, &gCodecArmed);
      out = OGFileCreate(nullptr, name.c_str(), 3, 15, 1, 16, 16, 16, Record,
                         OGFILE_NO_OVERWRITE_QUESTION, 0);
      EXPECT_EQ(answer.Chosen(), "Faulty test codec");
    }
    u64 written = 0;
    if (out) {
      for (int f = 0; f < 3; ++f) OGFilePut(out, Bytes(16 * 16 * 4, uint8_t(f)).data(), nullptr);
      written = OGFileClose(out);
    } else {
      EXPECT_EQ(GetFileAttributesA(name.c_str()), INVALID_FILE_ATTRIBUTES);
    }
    ASSERT_EQ(gMessages.size(), c.Expected.size());
    for (size_t i = 0; i < c.Expected.size(); ++i) {
      EXPECT_EQ(gMessages[i].text, c.Expected[i].text) << i;
      EXPECT_EQ(gMessages[i].level, c.Expected[i].level) << i;
    }
    if (c.Expected.empty()) {
      // The codec works when it does not crash: its frames are in the file.
      const RiffAvi avi = CheckRiffAvi(ReadFile(name));
      ASSERT_EQ(avi.error, "");
      EXPECT_EQ(written, ReadFile(name).size());
      EXPECT_EQ(CountOf(avi, "00dc") + CountOf(avi, "00db"), 3u);
    } else {
      EXPECT_EQ(written, 0u);
    }
  }
  ICRemove(ICTYPE_VIDEO, kFaultyHandler, 0);
}

}  // namespace

// ---- Outputs over an existing file that do not end well: on a drive that fills up (the
// FullDrive tests, which tests/media/graphics_output/on-full-drive runs on a small tmpfs) and
// in a process stopped mid-write (the Killed test, which tests/media/graphics_output/killed-writer
// runs and kills). The old file stays whole under its name until a new one is whole.

namespace {

// The Windows name of a host path (drive Z: is the host's root).
std::string WindowsNameOf(const char* hostPath) {
  std::string name = std::string("Z:") + hostPath;
  for (char& c : name)
    if (c == '/') c = '\\';
  return name;
}

bool Exists(const std::string& name) {
  return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Frames of noise, which neither the FLIC writer nor plain AVI frames make smaller: 8-bit
// frames for a FLIC, 32-bit for an AVI, side x side.
struct NoiseOutput {
  OGFile* Out = nullptr;
  u32 Side = 0;
  bool Avi = false;
  u32 Frame = 0;

  NoiseOutput(const std::string& name, u32 side, u32 frames) : Side(side) {
    Avi = name.size() > 4 && _stricmp(name.c_str() + name.size() - 4, ".avi") == 0;
    CompressorDialogAnswerer answer("", true);  // AVI: full frames
    Out = OGFileCreate(nullptr, name.c_str(), frames, 15, 1, side, side, side, Record,
                       OGFILE_NO_OVERWRITE_QUESTION, Avi ? 0 : 1);
  }
  void Put() {
    Bytes pixels(size_t(Side) * Side * (Avi ? 4 : 1));
    for (size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = uint8_t(((i + Frame * 7919u) * 2654435761u) >> 13);
    OGFilePut(Out, pixels.data(), Palette256(0).data());
    ++Frame;
  }
};

Bytes OldFile(size_t bytes) {
  Bytes old(bytes);
  for (size_t i = 0; i < old.size(); ++i) old[i] = uint8_t(i * 13 + i / 4096);
  return old;
}

TEST(FullDrive, TheOldFileStaysUnlessTheNewOneFits) {
  const char* dir = std::getenv("QOR_FULL_DRIVE_DIR");
  ASSERT_NE(dir, nullptr) << "runs on a small drive: ctest -R test_ogfile_full_drive";
  QOR_REQUIRE_DISPLAY();
  ULARGE_INTEGER free = {};
  const std::string folder = WindowsNameOf(dir) + "\\";
  ASSERT_TRUE(GetDiskFreeSpaceExA(folder.c_str(), &free, nullptr, nullptr));
  // A 150 KB file to replace; what is left of the drive after it is less than the output
  // that does not fit and more than the one that does (with what the headers, the loop frame
  // and the index add).
  const Bytes old = OldFile(150 * 1024);
  const u64 room = free.QuadPart - old.size();
  struct Case {
    const char* leaf;
    u32 side, frames;
    bool fits;
  } cases[] = {
      {"over.flc", 128, 7, true},    // 7 x 16 KB and the loop frame: 128 KB
      {"over.flc", 256, 7, false},  // 7 x 64 KB: 450 KB
      {"over.avi", 64, 8, true},    // 8 x 12 KB
      {"over.avi", 128, 10, false},  // 10 x 48 KB: 480 KB
  };
  for (const Case& c : cases) {
    const std::string name = folder + c.leaf;
    SCOPED_TRACE(name + " " + std::to_string(c.side) + " x " + std::to_string(c.frames));
    WriteFile(name, old);
    ASSERT_TRUE(ReadFile(name) == old);
    gMessages.clear();
    u64 closed;
    {
      NoiseOutput out(name, c.side, c.frames);
      ASSERT_NE(out.Out, nullptr);
      for (u32 f = 0; f < c.frames; ++f) out.Put();
      closed = OGFileClose(out.Out);
    }
    const Bytes now = ReadFile(name);
    EXPECT_FALSE(Exists(name + ".tmp"));
    if (c.fits) {
      EXPECT_LT(now.size(), room);
      EXPECT_EQ(closed, now.size());
      EXPECT_TRUE(gMessages.empty());
      EXPECT_FALSE(now == old);
    } else {
      EXPECT_EQ(closed, 0u);
      EXPECT_EQ(ErrorsOf("Error writing the output file."), 1u);
      EXPECT_TRUE(now == old) << now.size() << " bytes under the name";
    }
    DeleteFileA(name.c_str());
  }
}

// Writes noise frames over QOR_KILL_TARGET (an existing file) and, after the first 6, makes
// QOR_KILL_MARK and goes on writing a frame every 20 ms until it is stopped. It never closes
// the output; it fails if it is not stopped within two minutes.
TEST(Killed, WritesUntilStopped) {
  const char* target = std::getenv("QOR_KILL_TARGET");
  const char* mark = std::getenv("QOR_KILL_MARK");
  ASSERT_TRUE(target && mark) << "run and stopped by tests/media/graphics_output/killed-writer";
  QOR_REQUIRE_DISPLAY();
  NoiseOutput out(WindowsNameOf(target), 128, 100000);
  ASSERT_NE(out.Out, nullptr);
  for (int f = 0; f < 6; ++f) out.Put();
  WriteFile(WindowsNameOf(mark), Bytes(1, '1'));
  for (int waited = 0; waited < 120000; waited += 20) {
    out.Put();
    Sleep(20);
  }
  FAIL() << "the writer was not stopped";
}

}  // namespace
