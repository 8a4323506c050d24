// The DirectSound back end against a fake device whose play cursor moves with a fake clock.
#include <gtest/gtest.h>

#include <deque>
#include <utility>

#include "decoder/movie.h"
#include "decoder/timer.h"
#include "presentation/sound_dsound.h"
#include "tests/presentation/sound_feed.h"

namespace {

// Shared by the timer sources and the fake device, so the module's notion of time and the play
// cursor can't drift apart. SetUp puts it back to 1000 for each test.
u32 g_now = 1000;

// A ring buffer in plain memory. While it plays, the cursor is worked out from startPos and
// playedMs, and each byte passed is copied to heard, so a test can compare what was really played
// with what was fed.
struct FakeBuffer {
  std::vector<u8> mem;
  u32 bytesPerSecond = 0;
  bool primary = false;
  bool playing = false;
  bool frozen = false;          // the cursor does not move while playing
  bool stopLeavesPlaying = false;  // the status never reports stopped
  // Counted from the last start or SetPosition, not from the creation of the buffer.
  u64 playedMs = 0;
  u32 startPos = 0;
  u32 play = 0;
  // Distance of the write cursor ahead of the play cursor while playing; a stopped buffer reports
  // both at the same place.
  u32 writeLeadBytes = 0;
  // How many of the next Lock and Play calls answer kDSoundLost before one succeeds.
  int lostLocks = 0, lostPlays = 0;
  int locks = 0, plays = 0, restores = 0, positions = 0;
  bool released = false;
  // Starts at 1, a value the open must overwrite, so that a later 0 proves the setter was called.
  s32 pan = 1, volume = 1;
  u32 frequency = 0;
  u32 formatRate = 0;
  // Bytes are taken at the moment they are played. Sound written too late or overwritten too early
  // therefore shows up here, even if mem looks right afterwards.
  std::vector<u8> heard;
  std::deque<std::pair<u32, u32>> scripted;  // readings given instead of the real cursors
};

// Holds the failure switches, the call counts and all buffers made during one test. It owns the
// buffers: ReleaseBuffer only marks them, so tests can still inspect a buffer after the module has
// let go of it.
struct FakeDevice {
  bool loadFails = false, createFails = false, secondaryFails = false, levelRefused = false;
  int loads = 0, creates = 0, objectReleases = 0, sleeps = 0;
  u32 msPerPosition = 0;  // the clock moves on each position reading
  std::vector<FakeBuffer*> buffers;
  ~FakeDevice() {
    for (FakeBuffer* b : buffers) delete b;
  }
  // Searches from the back, so it gives the newest track's buffer. A test with two tracks must
  // keep the first pointer before opening the second.
  FakeBuffer* Secondary() {
    for (auto it = buffers.rbegin(); it != buffers.rend(); ++it)
      if (!(*it)->primary) return *it;
    return nullptr;
  }
  FakeBuffer* Primary() {
    for (FakeBuffer* b : buffers)
      if (b->primary) return b;
    return nullptr;
  }
};
FakeDevice* g_dev = nullptr;
int g_object;  // the fake object's address stands for the IDirectSound

// Moves the clock and every running secondary buffer together. Needs g_dev to be set.
void Advance(u32 ms) {
  g_now += ms;
  for (FakeBuffer* b : g_dev->buffers) {
    // The primary buffer has no memory, so letting it through would divide by a size of zero
    // below.
    if (b->primary || !b->playing || b->frozen) continue;
    const u32 size = u32(b->mem.size());
    // Both ends come from the total time, so fractions of a byte are not lost between calls. At
    // 176400 bytes a second, five steps of 1 ms give 882 bytes; adding 176 each time would give
    // only 880.
    u64 before = b->playedMs * b->bytesPerSecond / 1000;
    b->playedMs += ms;
    u64 after = b->playedMs * b->bytesPerSecond / 1000;
    // The index wraps at the buffer size, so a buffer that nobody refills is heard again from its
    // start, as a looping device would do.
    for (u64 i = before; i < after; ++i) b->heard.push_back(b->mem[(b->startPos + i) % size]);
    b->play = u32((b->startPos + after) % size);
  }
}

u32 FakeClock() { return g_now; }
int NoCounter(u64*) { return 0; }
u64 ZeroCounter() { return 0; }
// The counter function returns 0 and both clock entries read g_now, so only Advance makes time
// pass for the timer.
const TimerSources kFakeTime = {NoCounter, ZeroCounter, FakeClock, FakeClock};

FakeBuffer* B(void* b) { return static_cast<FakeBuffer*>(b); }

s32 Load() {
  ++g_dev->loads;
  return g_dev->loadFails ? 0 : 1;
}
s32 Create(void** object) {
  // A refused creation is not counted, so creates can be compared directly with objectReleases.
  if (g_dev->createFails) return 0;
  ++g_dev->creates;
  *object = &g_object;
  return 1;
}
s32 SetPriorityLevel(void*) { return g_dev->levelRefused ? 0 : 1; }
void GetCaps(void*) {}
void ReleaseObject(void*) { ++g_dev->objectReleases; }
void* CreatePrimary(void*) {
  auto* b = new FakeBuffer;
  b->primary = true;
  g_dev->buffers.push_back(b);
  return b;
}
s32 SetFormat(void* b, u32 rate, u32, u32) {
  B(b)->formatRate = rate;
  return 1;
}
void* CreateSecondary(void*, u32 bytes, u32 rate, u32 bits, u32 channels) {
  if (g_dev->secondaryFails) return nullptr;
  auto* b = new FakeBuffer;
  // Filled with a value that is silence in neither 8-bit nor 16-bit sound, so the tests can tell
  // that the open cleared the memory itself.
  b->mem.assign(bytes, 0x55);
  b->bytesPerSecond = rate * bits / 8 * channels;
  // 15 ms of sound; for 176400 bytes a second that is 176 * 15 = 2640 bytes.
  b->writeLeadBytes = b->bytesPerSecond / 1000 * 15;
  g_dev->buffers.push_back(b);
  return b;
}
void ReleaseBuffer(void* b) { B(b)->released = true; }
// Hands out pointers straight into mem, which is why Unlock has nothing to copy back. An area that
// runs over the end comes in two parts: 8960 bytes at offset 100000 of a 106496-byte buffer give
// 6496 there and 2464 at the start.
s32 Lock(void* b, u32 offset, u32 bytes, void** p1, u32* l1, void** p2, u32* l2) {
  FakeBuffer* f = B(b);
  ++f->locks;
  if (f->lostLocks > 0) {
    --f->lostLocks;
    return kDSoundLost;
  }
  const u32 size = u32(f->mem.size());
  // An error other than kDSoundLost, so a bad range is not mistaken for a lost buffer.
  if (bytes == 0 || bytes > size || offset >= size) return -1;
  *p1 = f->mem.data() + offset;
  *l1 = std::min(bytes, size - offset);
  *p2 = bytes > *l1 ? f->mem.data() : nullptr;
  *l2 = bytes - *l1;
  return kDSoundOk;
}
void Unlock(void*, void*, u32, void*, u32) {}
s32 Play(void* b) {
  FakeBuffer* f = B(b);
  ++f->plays;
  if (f->lostPlays > 0) {
    --f->lostPlays;
    return kDSoundLost;
  }
  // Only a stopped buffer takes a new starting point, namely where its cursor stands. Playing one
  // that already runs changes nothing but the count, so repeated calls do not rewind it.
  if (!f->playing && !f->primary) {
    f->startPos = f->play;
    f->playedMs = 0;
  }
  f->playing = true;
  return kDSoundOk;
}
s32 Stop(void* b) {
  B(b)->playing = B(b)->stopLeavesPlaying;
  return 1;
}
s32 IsPlaying(void* b) {
  // Asking for the status costs 1 ms, so a loop that waits for the buffer to stop reaches its time
  // limit instead of spinning on a still clock.
  Advance(1);
  return B(b)->playing;
}
s32 GetPosition(void* b, u32* play, u32* write) {
  FakeBuffer* f = B(b);
  ++f->positions;
  // The clock moves before the cursors are read, so the reading already includes that time.
  if (g_dev->msPerPosition) Advance(g_dev->msPerPosition);
  // Each scripted pair serves one reading; once they run out, the real cursors are reported again.
  if (!f->scripted.empty()) {
    *play = f->scripted.front().first;
    *write = f->scripted.front().second;
    f->scripted.pop_front();
    return 1;
  }
  *play = f->play;
  *write = u32((f->play + (f->playing ? f->writeLeadBytes : 0)) % f->mem.size());
  return 1;
}
// Rewinds the played time as well, otherwise the next Advance would add the old distance to the
// new offset. The bytes already heard stay.
void SetPosition(void* b, u32 offset) {
  B(b)->play = offset;
  B(b)->startPos = offset;
  B(b)->playedMs = 0;
}
void SetFrequency(void* b, u32 rate) { B(b)->frequency = rate; }
void SetPan(void* b, s32 pan) { B(b)->pan = pan; }
void SetVolume(void* b, s32 volume) { B(b)->volume = volume; }
void Restore(void* b) { ++B(b)->restores; }
// Does not block: the clock jumps and running buffers play on by the same time.
void SleepMs(u32 ms) {
  ++g_dev->sleeps;
  Advance(ms);
}

// Filled by position, so the order must follow the fields of DSoundDeviceOps. Several neighbours,
// such as SetPan and SetVolume, have the same signature, and the compiler would not notice a swap.
const DSoundDeviceOps kFake = {Load,        Create,       SetPriorityLevel, GetCaps,
                               ReleaseObject, CreatePrimary, SetFormat,      CreateSecondary,
                               ReleaseBuffer, Lock,         Unlock,           Play,
                               Stop,        IsPlaying,    GetPosition,      SetPosition,
                               SetFrequency, SetPan,       SetVolume,        Restore,
                               SleepMs};

// The sizes for 44100 Hz 16-bit stereo, 176400 bytes a second: about 604 ms of buffer, 51 ms of
// chunk, and nine tenths of the buffer, about 543 ms, as the starving limit.
const u32 kBuffer = 106496, kChunk = 8960, kStarve = 95846;

class DSoundTest : public ::testing::Test {
 protected:
  // The module keeps state between calls, so timer and back end are reset before each test.
  void SetUp() override {
    g_now = 1000;
    TimerResetForTest(&kFakeTime);
    DSoundResetForTest();
    g_dev = &device;
  }
  void TearDown() override {
    // Tracks must be closed while g_dev still points to the device, because closing calls the fake
    // operations. A test that closes its tracks by hand empties the deque so they are not closed
    // twice here.
    for (SoundBackEnd& t : tracks)
      if (t.Close) t.Close(&t);
    DSoundResetForTest();
    TimerResetForTest(nullptr);
    g_dev = nullptr;
  }
  // A 44100 Hz 16-bit stereo track of `frames` frames at 25 per second.
  SoundBackEnd* OpenTrack(u32 frames = 250, u32 rate = 44100, u32 bits = 16, u32 channels = 2) {
    // The frame count over 25 gives the length in seconds: 5 frames are 0.2 s, or 35280 bytes at
    // the default format. The movie is shared, so a later open overwrites these fields.
    movie.FrameCount = frames;
    movie.RateNum = 25;
    movie.RateDen = 1;
    // Adding to or removing from the end of a deque leaves the other elements in place, so
    // pointers to tracks opened earlier stay valid.
    tracks.emplace_back();
    SoundBackEnd* t = &tracks.back();
    if (DSoundTrackOpen(t, rate, bits, channels, 0, &movie) != 1) {
      tracks.pop_back();
      return nullptr;
    }
    return t;
  }
  // Feeds the whole prefill so that the buffer starts.
  FeedSource Prefilled(SoundBackEnd* t, size_t bytes) {
    FeedSource src;
    // With fewer bytes than PrefillBytes the single pass below would not start the buffer.
    src.pcm = PatternPcm(bytes);
    FeedPass(t, src);
    return src;
  }
  DSoundState& D(SoundBackEnd* t) { return DSoundStateOf(t); }
  FakeDevice device;
  Movie movie{};
  std::deque<SoundBackEnd> tracks;
};

// In each row the buffer equals 0.6 s rounded up to 1024 bytes and the chunk a twentieth of a
// second rounded up to 256. For 176400 that is 105840 to 106496 and 8820 to 8960. The limit is
// rounded down: 921.6 becomes 921.
TEST(DSoundSizes, BufferChunkAndStarveLimit) {
  struct Case {
    u32 bytesPerSecond, buffer, chunk, starve;
  } cases[] = {
      {176400, kBuffer, kChunk, kStarve},
      {8000, 5120, 512, 4608},
      {100, 1024, 256, 921},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytesPerSecond);
    EXPECT_EQ(DSoundBufferBytesFor(c.bytesPerSecond), c.buffer);
    EXPECT_EQ(DSoundChunkSizeFor(c.bytesPerSecond), c.chunk);
    EXPECT_EQ(DSoundStarveLimitFor(c.buffer), c.starve);
  }
}

TEST(DSoundSizes, VolumeAndPanInHundredthsOfADecibel) {
  struct Case {
    u32 linear;
    s32 db;
  } volumes[] = {{0, -10000}, {1, -10000}, {0x4000, -1003}, {0x7FFF, 0}, {0x10000, 0},
                 {0xFFFFFFFF, 0}};
  // Values above 0x7FFF are held at 0 and very small ones at -10000. Half scale gives -1003 rather
  // than the -602 of a plain amplitude ratio, so the curve falls more steeply.
  for (const Case& c : volumes) EXPECT_EQ(DSoundVolumeToDb(c.linear), c.db) << c.linear;
  // Pan is linear around 0x8000: 0x4000 lies halfway to the left end and gives -5000. Values
  // beyond 0x10000 stay at 10000.
  Case pans[] = {{0, -10000}, {0x4000, -5000}, {0x7FFF, 0}, {0x8000, 0},
                 {0x10000, 10000}, {0x20000, 10000}};
  for (const Case& c : pans) EXPECT_EQ(DSoundPanToDb(c.linear), c.db) << c.linear;
}

TEST_F(DSoundTest, EntryCreatesTheObjectOnlyForItsTrial) {
  EXPECT_EQ(DSoundEntryWith(&kFake, nullptr), &DSoundTrackOpen);
  EXPECT_EQ(device.creates, 1);
  EXPECT_EQ(device.objectReleases, 1);
  DSoundEntryWith(&kFake, nullptr);
  EXPECT_EQ(device.loads, 1);  // the library is loaded once
}

TEST_F(DSoundTest, EntryFailsWithoutTheLibraryOrObject) {
  device.loadFails = true;
  EXPECT_EQ(DSoundEntryWith(&kFake, nullptr), nullptr);
  // Clears what the failed attempt left in the module, so the second case starts afresh and fails
  // only because of the object.
  DSoundResetForTest();
  device.loadFails = false;
  device.createFails = true;
  EXPECT_EQ(DSoundEntryWith(&kFake, nullptr), nullptr);
}

TEST_F(DSoundTest, CallersObjectIsNeverReleasedNorReplacedWhileTracksPlay) {
  int other;
  ASSERT_EQ(DSoundEntryWith(&kFake, &g_object), &DSoundTrackOpen);
  SoundBackEnd* t = OpenTrack();
  ASSERT_NE(t, nullptr);
  // A different object is refused while a track is open on the first one; the same call succeeds
  // at the end, once that track is closed.
  EXPECT_EQ(DSoundEntryWith(&kFake, &other), nullptr);
  EXPECT_EQ(device.Primary(), nullptr);  // no priority level was asked for a caller's object
  t->Close(t);
  tracks.clear();
  EXPECT_EQ(device.creates, 0);
  EXPECT_EQ(device.objectReleases, 0);
  EXPECT_EQ(DSoundEntryWith(&kFake, &other), &DSoundTrackOpen);
}

TEST_F(DSoundTest, TrackOpenFillsTheRecordAndSilencesTheBuffer) {
  ASSERT_TRUE(DSoundEntryWith(&kFake, nullptr));
  SoundBackEnd* t = OpenTrack(250);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(D(t).BufferBytes, kBuffer);
  EXPECT_EQ(D(t).ChunkSize, kChunk);
  EXPECT_EQ(D(t).StarveLimit, kStarve);
  EXPECT_EQ(t->ChunkBytes, kChunk);
  EXPECT_EQ(D(t).PrefillBytes, kBuffer);
  EXPECT_EQ(t->On, 1u);
  FakeBuffer* b = device.Secondary();
  for (u8 v : b->mem) ASSERT_EQ(v, 0);
  EXPECT_EQ(b->volume, 0);
  EXPECT_EQ(b->pan, 0);
  EXPECT_EQ(b->frequency, 44100u);
  // The first track sets the primary buffer's format and plays it.
  ASSERT_NE(device.Primary(), nullptr);
  EXPECT_EQ(device.Primary()->formatRate, 44100u);
  EXPECT_TRUE(device.Primary()->playing);
  SoundBackEnd* t8 = OpenTrack(250, 22050, 8, 1);
  ASSERT_NE(t8, nullptr);
  // For 8-bit sound the chunk shown to the core is twice the device's chunk, while the two are
  // equal for the 16-bit track above.
  EXPECT_EQ(t8->ChunkBytes, 2 * D(t8).ChunkSize);
  // Silence in unsigned 8-bit sound is the middle value 0x80, not 0.
  for (u8 v : device.Secondary()->mem) ASSERT_EQ(v, 0x80);
  t->SetVolume(t, 0);
  EXPECT_EQ(b->volume, -10000);
  t->SetVolume(t, 0x12345);
  EXPECT_EQ(b->volume, 0);
  t->SetPan(t, 0);
  EXPECT_EQ(b->pan, -10000);
}

TEST_F(DSoundTest, FailedOpensGiveTheirUseBack) {
  ASSERT_TRUE(DSoundEntryWith(&kFake, nullptr));
  EXPECT_EQ(OpenTrack(250, 99, 16, 2), nullptr);  // too low a rate
  EXPECT_EQ(device.creates, 1);                    // only the entry's trial
  device.secondaryFails = true;
  EXPECT_EQ(OpenTrack(), nullptr);
  // This open got as far as creating an object before the secondary buffer failed, unlike the one
  // with the bad rate.
  EXPECT_EQ(device.creates, 2);
  EXPECT_EQ(device.objectReleases, 2);  // no use is left behind
  ASSERT_NE(device.Primary(), nullptr);
  EXPECT_TRUE(device.Primary()->released);  // the primary goes with the object
}

TEST_F(DSoundTest, LastCloseReleasesTheOwnedObject) {
  ASSERT_TRUE(DSoundEntryWith(&kFake, nullptr));
  SoundBackEnd* a = OpenTrack();
  SoundBackEnd* b = OpenTrack();
  ASSERT_TRUE(a && b);
  a->Close(a);
  // Both tracks share one object, so closing the first must leave it alive for the second.
  EXPECT_EQ(device.objectReleases, 1);  // the trial's
  b->Close(b);
  EXPECT_EQ(device.objectReleases, 2);
  tracks.clear();
}

TEST_F(DSoundTest, PrefillThenStartThenStreamsWithoutStarving) {
  ASSERT_TRUE(DSoundEntryWith(&kFake, nullptr));
  SoundBackEnd* t = OpenTrack(250);  // 10 s
  FeedSource src;
  src.pcm = PatternPcm(1764000);
  EXPECT_EQ(t->Ready(t), 1);
  FeedPass(t, src);
  EXPECT_EQ(src.readPos, kBuffer);  // the whole buffer, then the start
  FakeBuffer* b = device.Secondary();
  EXPECT_TRUE(b->playing);
  EXPECT_EQ(D(t).Playing, 1u);
  // The sound thread's passes, 13 a second.
  for (int pass = 0; pass < 150 && src.Buffered(); ++pass) {
    // 77 ms use up about 13583 bytes, more than one chunk, so a pass has to hand over several
    // chunks at times to keep up.
    Advance(77);
    // What is left no longer exceeds one chunk, so the source is marked as being at its end.
    if (src.Buffered() <= t->ChunkBytes) src.pastTail = true;
    FeedPass(t, src);
  }
  EXPECT_EQ(t->Starved, 0u);
  EXPECT_EQ(src.Buffered(), 0u);
  // Lets the sound still queued in the buffer be played before heard is compared.
  Advance(600);
  ASSERT_GE(b->heard.size(), src.pcm.size());
  EXPECT_TRUE(std::equal(src.pcm.begin(), src.pcm.end(), b->heard.begin()));
}

TEST_F(DSoundTest, AfterTheEndTheDeviceStaysSilent) {
  ASSERT_TRUE(DSoundEntryWith(&kFake, nullptr));
  SoundBackEnd* t = OpenTrack(50);  // 2 s
  FeedSource src;
  src.pcm = PatternPcm(352800);
  for (u8& b : src.pcm) b |= 1;  // no zero byte in the sound
  FeedPass(t, src);
  // The playing thread feeds between frames too, every 20 ms here: often enough to see the
  // last 10 % of the buffer being played (the sound thread alone, every 77 ms, may not be).
  for (int pass = 0; pass < 200; ++pass) {  // 2 s past the end
    Advance(20);
    if (src.Buffered() <= t->ChunkBytes) src.pastTail = true;
    FeedPass(t, src);
  }
  FakeBuffer* b = device.Secondary();
  // Makes sure that enough was played past the end; without it the count of loud bytes could be 0
  // simply because nothing was examined.
  ASSERT_GE(b->heard.size(), src.pcm.size() + 100000);
  EXPECT_TRUE(std::equal(src.pcm.begin(), src.pcm.end(), b->heard.begin()));
  size_t loud = 0;
  for (size_t i = src.pcm.size(); i < b->heard.size(); ++i) loud += b->heard[i] != 0;
  EXPECT_EQ(loud, 0u);
}

TEST_F(DSoundTest, ShortSoundStartsWhenAllOfItIsHandedOver) {
  ASSERT_TRUE(DSoundEntryWith(&kFake, nullptr));
  SoundBackEnd* t = OpenTrack(5);  // 0.2 s
  EXPECT_EQ(D(t).PrefillBytes, 35280u);
  FeedSource src;
  src.pcm = PatternPcm(35280);
  // 20000 bytes are less than the 35280 of the prefill, so the buffer must keep waiting.
  src.pcm.resize(20000);  // the first frames' sound
  FeedPass(t, src);
  EXPECT_EQ(src.readPos, 20000u);
  EXPECT_FALSE(device.Secondary()->playing);
  // Only the data is replaced; readPos stays at 20000, so the next pass hands over the remaining
  // 15280 bytes.
  src.pcm = PatternPcm(35280);
  src.pastTail = true;
  FeedPass(t, src);
  EXPECT_TRUE(device.Secondary()->playing);
}

TEST_F(DSoundTest, PollsAtMostEvery12Ms) {
  ASSERT_TRUE(DSoundEntryWith(&kFake, nullptr));
  SoundBackEnd* t = OpenTrack();
  Prefilled(t, kBuffer);
  FakeBuffer* b = device.Secondary();
  const int before = b->positions;
  Advance(12);
  t->Ready(t);
  // Exactly 12 ms is still too soon; the first reading comes at 13 ms.
  EXPECT_EQ(b->positions, before);
  Advance(1);
  t->Ready(t);
  EXPECT_EQ(b->positions, before + 3);  // three readings that agree
}

TEST_F(DSoundTest, ImplausibleReadingIsRefusedForThePass) {
  ASSERT_TRUE(DSoundEntryWith(&kFake, nullptr));
  SoundBackEnd* t = OpenTrack();
  Prefilled(t, kBuffer);
  Advance(100);
  // The play cursor claims to have moved 60000 bytes, the write cursor not at all.
  const u32 lastWrite = D(t).LastWriteCursor;
  // One poll takes three readings and wants them to agree, so the false position has to be given
  // three times. In 100 ms the cursor can really move only about 17640 bytes.
  for (int i = 0; i < 3; ++i) device.Secondary()->scripted.push_back({60000, lastWrite});
  EXPECT_EQ(t->Ready(t), 0);
  EXPECT_EQ(D(t).LastPlayCursor, 0u);
  // Gets past the 12 ms polling gap, and with the script used up the true cursor is read and
  // accepted.
  Advance(13);
  EXPECT_EQ(t->Ready(t), 1);
  EXPECT_GT(D(t).LastPlayCursor, 0u);
}

TEST_F(DSoundTest, NinetyPercentFreeStarvesAndKeepsTheQueuedEnd) {
  ASSERT_TRUE(DSoundEntryWith(&kFake, nullptr));
  SoundBackEnd* t = OpenTrack();
  FeedSource src = Prefilled(t, kBuffer + 20000);
  FakeBuffer* b = device.Secondary();
  // Nothing more arrives; the core keeps asking each pass.
  u32 putBefore = 0;
  // The limit of 95846 bytes is passed after about 543 ms, well within these 60 passes of 20 ms.
  // putBefore is taken ahead of each poll, because the starving poll itself moves PutOffset.
  for (int pass = 0; pass < 60 && !t->Starved; ++pass) {
    putBefore = D(t).PutOffset;
    Advance(20);
    t->Ready(t);
  }
  ASSERT_EQ(t->Starved, 1u);
  // The handed-over sound was still ahead of the write cursor: silence follows it.
  EXPECT_EQ(D(t).PutOffset, (putBefore + 2 * kChunk) % kBuffer);
  EXPECT_GE(D(t).LockBytes, kChunk);
  // Plays beyond the queued sound and through the two chunks of silence. Had the silence not been
  // written, the ring would repeat the start of the sound here.
  Advance(200);
  ASSERT_GE(b->heard.size(), kBuffer);
  EXPECT_TRUE(std::equal(src.pcm.begin(), src.pcm.begin() + kBuffer, b->heard.begin()));
  for (size_t i = kBuffer; i < b->heard.size() && i < kBuffer + 2 * kChunk; ++i)
    ASSERT_EQ(b->heard[i], 0) << i;
}

TEST_F(DSoundTest, NoPollFor540MsStarvesFromTheWriteCursor) {
  ASSERT_TRUE(DSoundEntryWith(&kFake, nullptr));
  SoundBackEnd* t = OpenTrack();
  Prefilled(t, kBuffer + 20000);
  Advance(700);  // the sound thread did not run: the device played everything
  EXPECT_EQ(t->Ready(t), 1);
  EXPECT_EQ(t->Starved, 1u);
  const u32 write = D(t).LastWriteCursor;
  // 700 ms are 123480 bytes, more than the buffer holds, so the old put offset is worthless.
  // Silence has to begin at the write cursor, and new sound goes two chunks after it.
  EXPECT_EQ(D(t).PutOffset, (write + 2 * kChunk) % kBuffer);
  FakeBuffer* b = device.Secondary();
  for (u32 i = 0; i < 2 * kChunk; ++i) ASSERT_EQ(b->mem[(write + i) % kBuffer], 0) << i;
}

TEST_F(DSoundTest, ResumingALongPauseIsNoStarvation) {
  ASSERT_TRUE(DSoundEntryWith(&kFake, nullptr));
  SoundBackEnd* t = OpenTrack();
  Prefilled(t, kBuffer);
  Advance(50);
  t->Ready(t);
  EXPECT_EQ(t->Pause(t, 1), 1);
  EXPECT_FALSE(device.Secondary()->playing);
  EXPECT_EQ(t->Ready(t), 0);
  // Far longer than the gap that starves a playing track, so the time spent paused must not count
  // as time without a poll.
  Advance(5000);
  EXPECT_EQ(t->Pause(t, 0), 0);
  EXPECT_TRUE(device.Secondary()->playing);
  Advance(20);
  t->Ready(t);
  EXPECT_EQ(t->Starved, 0u);
}

TEST_F(DSoundTest, PauseDuringTheFirstFillingDelaysTheStart) {
  ASSERT_TRUE(DSoundEntryWith(&kFake, nullptr));
  SoundBackEnd* t = OpenTrack();
  FeedSource src;
  src.pcm = PatternPcm(50000);
  FeedPass(t, src);  // part of the first filling
  t->Pause(t, 1);
  EXPECT_EQ(t->Ready(t), 0);
  t->Pause(t, 0);
  // Ending the pause must not start a buffer that holds only 50000 of its 106496 bytes; the start
  // belongs to the pass that completes the filling.
  EXPECT_FALSE(device.Secondary()->playing);
  src.pcm = PatternPcm(kBuffer + 20000);
  FeedPass(t, src);
  EXPECT_TRUE(device.Secondary()->playing);
}

TEST_F(DSoundTest, LostBufferIsRestoredAndRetried) {
  ASSERT_TRUE(DSoundEntryWith(&kFake, nullptr));
  SoundBackEnd* t = OpenTrack();
  FakeBuffer* b = device.Secondary();
  b->lostLocks = 2;
  b->lostPlays = 1;
  FeedSource src = Prefilled(t, kBuffer + 20000);
  // Two lost locks and one lost play, each followed by one restore and one sleep. No sound is
  // skipped on the way: readPos ends at exactly one buffer.
  EXPECT_EQ(b->restores, 3);
  EXPECT_EQ(device.sleeps, 3);
  EXPECT_TRUE(b->playing);
  EXPECT_EQ(src.readPos, kBuffer);
}

TEST_F(DSoundTest, StartWaitsForTheCursorOnlySoLong) {
  ASSERT_TRUE(DSoundEntryWith(&kFake, nullptr));
  SoundBackEnd* t = OpenTrack();
  FakeBuffer* b = device.Secondary();
  b->play = 60000;  // a device whose cursor is stuck away from the start
  b->frozen = true;
  // With the cursor frozen, the readings themselves must move the clock, or the wait could not
  // reach its limit.
  device.msPerPosition = 1;
  const u32 begin = g_now;
  Prefilled(t, kBuffer + 20000);
  EXPECT_TRUE(b->playing);
  EXPECT_LE(g_now - begin, kDSoundWaitLimitMs + 10);
  EXPECT_GE(b->plays, 5);  // played again after each 50 ms without movement
}

TEST_F(DSoundTest, SwitchOffAndOnReplaysFromAFreshFillingAtOffsetZero) {
  ASSERT_TRUE(DSoundEntryWith(&kFake, nullptr));
  SoundBackEnd* t = OpenTrack();
  FeedSource src = Prefilled(t, kBuffer + 30000);
  FakeBuffer* b = device.Secondary();
  b->stopLeavesPlaying = true;  // a status that never says stopped: the wait gives up
  const u32 begin = g_now;
  Advance(100);
  FeedPass(t, src);
  EXPECT_EQ(t->SetOnOff(t, 0), 0);
  // The 100 ms are the Advance above, which falls after begin was taken; the rest is the limited
  // wait for a stop that is never reported.
  EXPECT_LE(g_now - begin, 100 + kDSoundWaitLimitMs + 5);
  EXPECT_EQ(b->play, 0u);
  for (u8 v : b->mem) ASSERT_EQ(v, 0);
  EXPECT_EQ(t->Ready(t), 0);
  // Puts the fake into a properly stopped state, so that switching on begins from a buffer that is
  // not running.
  b->stopLeavesPlaying = false;
  b->playing = false;
  EXPECT_EQ(t->SetOnOff(t, 1), 1);
  EXPECT_EQ(D(t).PutOffset, 0u);
  // The whole buffer is free again, as after an open, so the lock below gives it in one piece from
  // offset 0.
  EXPECT_EQ(D(t).LockBytes, kBuffer);
  EXPECT_EQ(t->Ready(t), 1);
  void* area;
  u32 bytes;
  ASSERT_EQ(t->Lock(t, &area, &bytes), 1);
  EXPECT_EQ(area, b->mem.data());
  EXPECT_EQ(bytes, kBuffer);
  t->Unlock(t, 0);
}

TEST_F(DSoundTest, SpeakerEntriesAreKeptUpToEight) {
  ASSERT_TRUE(DSoundEntryWith(&kFake, nullptr));
  SoundBackEnd* t = OpenTrack();
  u32 speakers[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  u32 levels[10] = {0, 0x4000, 0x7FFF, 0x9000, 1, 1, 1, 1, 1, 1};
  t->SpeakerList(t, speakers, 10);
  // Ten speakers are offered; the two beyond the eighth are dropped.
  EXPECT_EQ(D(t).SpeakerCount, 8u);
  t->SpeakerLevels(t, speakers, levels, 4);
  EXPECT_EQ(D(t).LevelCount, 4u);
  // Levels go through the same scale as the track volume: 0x4000 gives -1003, and 0x9000, above
  // full scale, is held at 0.
  EXPECT_EQ(D(t).Levels[0], -10000);
  EXPECT_EQ(D(t).Levels[1], -1003);
  EXPECT_EQ(D(t).Levels[3], 0);
}

}  // namespace
