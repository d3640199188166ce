// The sound thread refilling stream sounds while the game thread plays,
// stops, measures and deletes them, and an output thread mixing meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#include "library/core/main_window.h"
#include "library/file/memory_stream.h"
#include "tests/sound/sound_module_fixture.h"

namespace {

using namespace sound_media;

class SoundThreadTest : public SoundModuleTest {
 public:
  SoundThreadTest() {
    manualDevice_ = true;
    soundThread_ = true;
  }
};

// Mixes the manual device as an audio callback would, about in real time,
// until told to stop.
class OutputThread {
 public:
  OutputThread()
      : thread_([this] {
          std::vector<int16_t> block(441 * 2);
          while (!stop_.load()) {
            PlatformSoundRender(block.data(), 441);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }) {}
  ~OutputThread() {
    stop_.store(true);
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(SoundThreadTest, TheGameThreadWorksOnStreamsWhileTheyAreRefilled) {
  ASSERT_TRUE(SoundThreadRunning());
  const std::vector<uint8_t> file = MakeWave(2, 44100, 16, Bytes(Tone(30000, 2, 44100)));
  const std::vector<uint8_t> shortFile = MakeWave(1, 22050, 16, Bytes(Tone(3000, 1, 22050)));
  OutputThread output;
  int streams[3] = {StreamFromMemory(file, 0), StreamFromMemory(file, 255), StreamFromMemory(shortFile, 2)};
  const int buffered = CreateSoundFromMemory(shortFile.data(), static_cast<uint32_t>(shortFile.size()), 3, -1);
  for (int h : streams) ASSERT_NE(h, -1);
  ASSERT_NE(buffered, -1);
  for (int round = 0; round < 40; ++round) {
    const int h = streams[round % 3];
    const int fromTop = round % 4 == 0 ? 0 : 1;
    const int played = PlaySoundHandle(h, round % 2 == 0 ? 3 : 1, fromTop);
    if (fromTop) {
      ASSERT_EQ(played, 0);  // from where it is: -1 while it already plays
    }
    PlaySoundHandle(buffered, 1, 1);
    EXPECT_GE(CheckSoundHandle(h), 0);
    EXPECT_GE(GetSoundCurrentTime(h), 0);
    SetSoundHandleVolume(round * 6, h);
    std::this_thread::sleep_for(std::chrono::milliseconds(7));
    if (round % 5 == 4) StopSoundHandle(h);
    if (round % 9 == 8) {
      ASSERT_EQ(DeleteSoundHandle(h, 0), 0);
      streams[round % 3] = StreamFromMemory(round % 2 ? file : shortFile, round % 3);
      ASSERT_NE(streams[round % 3], -1);
    }
  }
  for (int h : streams) PlaySoundHandle(h, 3, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(DeleteAllSoundHandles(0), 0);
  EXPECT_EQ(SoundHandleTable.count, 0u);
}

// Mixes the manual device as OutputThread does, keeping the left channel
// of what it mixes.
class RecordingOutput {
 public:
  RecordingOutput()
      : thread_([this] {
          std::vector<int16_t> block(441 * 2);
          while (!stop_.load()) {
            PlatformSoundRender(block.data(), 441);
            {
              std::lock_guard<std::mutex> hold(mutex_);
              for (size_t i = 0; i < 441; ++i) left_.push_back(block[i * 2]);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }) {}
  ~RecordingOutput() {
    stop_.store(true);
    thread_.join();
  }
  // What it has mixed since the last call.
  std::vector<int16_t> Take() {
    std::lock_guard<std::mutex> hold(mutex_);
    return std::exchange(left_, {});
  }

 private:
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<int16_t> left_;
  std::thread thread_;
};

TEST_F(SoundThreadTest, ShortStreamSoundsEndAndAreHeardOnce) {
  // A 10 ms sound played again and again, its first refill coming whenever
  // the thread's next pass does: each play ends, and the output holds its
  // samples once, with silence around them.
  constexpr size_t kFrames = 441;
  std::vector<int16_t> samples(kFrames);
  for (size_t i = 0; i < kFrames; ++i) samples[i] = static_cast<int16_t>(1000 + 5 * i);
  Put("short.wav", MakeWave(1, 44100, 16, Bytes(samples)));
  RecordingOutput output;
  for (int32_t loadType : {2, 3}) {
    ASSERT_EQ(SetSoundLoadType(loadType), 0);
    const int h = LoadSoundFile("short.wav", 1, -1);
    ASSERT_EQ(SetSoundLoadType(0), 0);
    ASSERT_NE(h, -1);
    for (int play = 0; play < 6; ++play) {
      SCOPED_TRACE("load type " + std::to_string(loadType) + ", play " + std::to_string(play));
      // A varied offset from the thread's passes.
      std::this_thread::sleep_for(std::chrono::milliseconds(play * 7));
      output.Take();
      ASSERT_EQ(PlaySoundHandle(h, 1, 1), 0);
      // Ten seconds and more: only a play that does not end waits that long.
      bool ended = false;
      for (int i = 0; i < 10000 && !ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ended = CheckSoundHandle(h) == 0;
      }
      EXPECT_TRUE(ended);
      const std::vector<int16_t> out = output.Take();
      size_t start = 0;
      while (start < out.size() && out[start] == 0) ++start;
      ASSERT_LE(start + kFrames, out.size()) << "the samples were not all heard";
      EXPECT_TRUE(std::equal(samples.begin(), samples.end(), out.begin() + static_cast<std::ptrdiff_t>(start)));
      const auto heardAgain = std::find_if(out.begin() + static_cast<std::ptrdiff_t>(start + kFrames), out.end(),
                                           [](int16_t v) { return v != 0; });
      EXPECT_TRUE(heardAgain == out.end())
          << "heard again " << (heardAgain - out.begin()) - static_cast<std::ptrdiff_t>(start)
          << " frames after the first";
    }
    EXPECT_EQ(DeleteSoundHandle(h, 0), 0);
  }
}

TEST_F(SoundThreadTest, ShutDownJoinsTheThreadEvenWithTheWindowClosed) {
  const std::vector<uint8_t> file = MakeWave(1, 22050, 16, Bytes(Tone(30000, 1, 22050)));
  const int h = StreamFromMemory(file, 255);
  ASSERT_EQ(PlaySoundHandle(h, 3, 1), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  const int threads = PlatformLiveThreadCount();
  MainWindowClosed = 1;  // the pump already reports the window closed
  ASSERT_EQ(EndSoundSystem(), 0);
  MainWindowClosed = 0;
  EXPECT_FALSE(SoundThreadRunning());
  EXPECT_EQ(PlatformLiveThreadCount(), threads - 1);
  EXPECT_EQ(Log().find("サウンドスレッドが終了しませんでした"), std::string::npos);
  ASSERT_EQ(InitSoundSystem(), 0);  // for the fixture's own end
}

// A stream over a file image whose reads, once armed, hold up the first
// thread other than the test's own that reads it, until it is let go or
// `deadline` has passed: the sound thread inside a refill that does not
// come back (holding the sound lock all the while).
struct StuckReads {
  static inline std::atomic<bool> armed{false}, stuck{false}, letGo{false}, deadlinePassed{false};
  static inline std::chrono::milliseconds deadline{0};
  static inline std::atomic<DWORD> tester{0};

  static void Arm(std::chrono::milliseconds after) {
    deadline = after;
    tester.store(GetCurrentThreadId());
    stuck.store(false);
    letGo.store(false);
    deadlinePassed.store(false);
    armed.store(true);
  }
  static uint32_t Read(void* buffer, uint32_t size, uint32_t count, uintptr_t stream) {
    if (GetCurrentThreadId() != tester.load() && armed.exchange(false)) {
      stuck.store(true);
      const auto until = std::chrono::steady_clock::now() + deadline;
      while (!letGo.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      deadlinePassed.store(!letGo.load());
    }
    return GetMemoryStreamInterface()->Read(buffer, size, count, stream);
  }
  // A stream sound over the image, decoded from this stream (load type 3),
  // played looping: a source of a few frames, so every other refill reads
  // the stream again.
  static int PlayLooping(const std::vector<uint8_t>& image) {
    StreamInterface reads = *GetMemoryStreamInterface();
    reads.Read = Read;
    MemoryStream* stream = OpenMemoryStream(image.data(), static_cast<uint32_t>(image.size()));
    const int h = AddSoundData();
    int32_t copied = -1;
    if (stream == nullptr || h == -1 ||
        AddSreamSound(&reads, reinterpret_cast<uintptr_t>(stream), 255, h, 3, &copied, -1) != 0 || copied != 0 ||
        PrepareStreamSound(h) != 0 || PlaySoundHandle(h, 3, 1) != 0) {
      return -1;
    }
    return h;
  }
  // Waits until the sound thread is held up; false after five seconds.
  static bool WaitUntilStuck() {
    for (int i = 0; i < 5000 && !stuck.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return stuck.load();
  }
};

TEST_F(SoundThreadTest, ShutDownWaitsForALateThreadAndFreesOnlyAfterIt) {
  const std::vector<uint8_t> image = MakeWave(1, 22050, 16, Bytes(Tone(100, 1, 22050)));
  ASSERT_NE(StuckReads::PlayLooping(image), -1);
  const int threads = PlatformLiveThreadCount();
  // The refill comes back after a tenth of a second, well within the
  // shut-down's wait.
  StuckReads::Arm(std::chrono::milliseconds(100));
  ASSERT_TRUE(StuckReads::WaitUntilStuck());
  ASSERT_EQ(EndSoundSystem(), 0);
  EXPECT_TRUE(StuckReads::deadlinePassed.load());
  EXPECT_FALSE(SoundThreadRunning());
  EXPECT_EQ(PlatformLiveThreadCount(), threads - 1);
  EXPECT_EQ(DirectSoundObject, nullptr);
  EXPECT_EQ(PlatformLiveSoundBufferCount(), 0);
  EXPECT_EQ(Log().find("サウンドスレッドが終了しませんでした"), std::string::npos);
  ASSERT_EQ(InitSoundSystem(), 0);  // for the fixture's own end
}

TEST_F(SoundThreadTest, ShutDownGoesOnWithoutAThreadThatDoesNotStopAndLeavesItsWorkAlone) {
  const std::vector<uint8_t> image = MakeWave(1, 22050, 16, Bytes(Tone(100, 1, 22050)));
  const int h = StuckReads::PlayLooping(image);
  ASSERT_NE(h, -1);
  const int threads = PlatformLiveThreadCount();
  const int buffers = PlatformLiveSoundBufferCount();
  const int32_t blocks = TrackedBlockCount();
  // The refill does not come back within the shut-down's wait (the read
  // gives up on its own after ten seconds).
  StuckReads::Arm(std::chrono::milliseconds(10000));
  ASSERT_TRUE(StuckReads::WaitUntilStuck());
  EXPECT_EQ(EndSoundSystem(), -1);
  EXPECT_FALSE(StuckReads::deadlinePassed.load()) << "the shut-down waited until the refill came back";
  EXPECT_NE(Log().find("サウンドスレッドが終了しませんでした"), std::string::npos);
  EXPECT_EQ(Log().find("DirectSound の終了処理は正常に終了しました"), std::string::npos);
  // Everything the refill works on is as it was: the module, the sound and
  // its stream, the buffers and the memory.
  EXPECT_TRUE(SoundThreadRunning());
  EXPECT_NE(DirectSoundObject, nullptr);
  EXPECT_NE(FindSoundRecord(h), nullptr);
  EXPECT_EQ(PlatformLiveSoundBufferCount(), buffers);
  EXPECT_EQ(TrackedBlockCount(), blocks);
  // Let go, the refill ends, the thread answers the stop request that stood
  // and goes; a shut-down now ends the module.
  StuckReads::letGo.store(true);
  for (int i = 0; i < 5000 && PlatformLiveThreadCount() != threads - 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(PlatformLiveThreadCount(), threads - 1);
  ASSERT_EQ(EndSoundSystem(), 0);
  EXPECT_FALSE(SoundThreadRunning());
  EXPECT_EQ(DirectSoundObject, nullptr);
  EXPECT_EQ(PlatformLiveSoundBufferCount(), 0);
  ASSERT_EQ(InitSoundSystem(), 0);  // for the fixture's own end
}

// A stream over an Ogg Vorbis image whose reads by threads other than the
// test's own, from the image's first byte, are counted: the one `holdAt`
// says is held up until it is let go (or five seconds have passed). A
// count of the length starts each of its passes over the file there (the
// pass over the packets, then the decode).
struct HeldCount {
  static inline std::atomic<int> fromStart{0}, holdAt{0};
  static inline std::atomic<bool> held{false}, letGo{false}, deadlinePassed{false};
  static inline std::atomic<DWORD> tester{0};

  static void Arm(int pass) {
    tester.store(GetCurrentThreadId());
    fromStart.store(0);
    held.store(false);
    letGo.store(false);
    deadlinePassed.store(false);
    holdAt.store(pass);
  }
  static uint32_t Read(void* buffer, uint32_t size, uint32_t count, uintptr_t stream) {
    if (GetCurrentThreadId() != tester.load() && reinterpret_cast<MemoryStream*>(stream)->position == 0 &&
        fromStart.fetch_add(1) + 1 == holdAt.load()) {
      held.store(true);
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!letGo.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      deadlinePassed.store(!letGo.load());
    }
    return GetMemoryStreamInterface()->Read(buffer, size, count, stream);
  }
  static bool WaitUntilHeld() {
    for (int i = 0; i < 5000 && !held.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return held.load();
  }
  // A stream sound decoded from such a stream over the image (load type 3).
  static int Load(const std::vector<uint8_t>& image, MemoryStream** stream) {
    static StreamInterface reads = *GetMemoryStreamInterface();
    reads.Read = Read;
    *stream = OpenMemoryStream(image.data(), static_cast<uint32_t>(image.size()));
    const int h = AddSoundData();
    int32_t copied = -1;
    if (*stream == nullptr || h == -1 ||
        AddSreamSound(&reads, reinterpret_cast<uintptr_t>(*stream), 0, h, 3, &copied, -1) != 0 ||
        PrepareStreamSound(h) != 0)
      return -1;
    return h;
  }
};

// The frames an Ogg Vorbis image delivers, decoded whole.
int DeliveredFrames(const std::vector<uint8_t>& image) {
  MemoryStream* stream = OpenMemoryStream(image.data(), static_cast<uint32_t>(image.size()));
  SoundDecoder d{};
  int frames = -1;
  if (OpenSoundDecoder(GetMemoryStreamInterface(), reinterpret_cast<uintptr_t>(stream), &d) == 0) {
    std::vector<uint8_t> block(1 << 16);
    int64_t bytes = 0;
    for (int n; (n = ReadSoundDecoder(&d, block.data(), static_cast<uint32_t>(block.size()))) > 0;) bytes += n;
    frames = static_cast<int>(bytes / d.format.nBlockAlign);
    CloseSoundDecoder(&d);
  }
  CloseMemoryStream(reinterpret_cast<uintptr_t>(stream));
  return frames;
}

// The length of an Ogg Vorbis stream sound is counted without the sound
// lock: while the count's pass over the file is held up, another stream
// sound plays, is refilled, measured and stopped, and the sound thread goes
// on. An honest file's length comes with the first ask.
TEST_F(SoundThreadTest, AnOggStreamIsCountedWithoutTheSoundLock) {
  const std::vector<uint8_t> ogg = EncodeOgg(MakeWave(2, 44100, 16, Bytes(Tone(66150, 2, 44100, 5))), {"-s", "5"});
  ASSERT_FALSE(ogg.empty()) << "oggenc missing or failed";
  const std::vector<uint8_t> wave = MakeWave(1, 22050, 16, Bytes(Tone(30000, 1, 22050)));
  OutputThread output;
  MemoryStream* stream = nullptr;
  const int counted = HeldCount::Load(ogg, &stream);
  const int other = StreamFromMemory(wave, 255);
  ASSERT_NE(counted, -1);
  ASSERT_NE(other, -1);
  ASSERT_EQ(PlaySoundHandle(other, 3, 1), 0);
  HeldCount::Arm(1);
  int asked = -1;
  std::thread ask([&] { asked = GetSoundTotalSample(counted); });
  ASSERT_TRUE(HeldCount::WaitUntilHeld());
  EXPECT_EQ(UpdateStreamSounds(), 0);
  EXPECT_GE(GetSoundCurrentTime(other), 0);
  EXPECT_EQ(StopSoundHandle(other), 0);
  EXPECT_EQ(PlaySoundHandle(other, 3, 0), 0);
  EXPECT_FALSE(HeldCount::deadlinePassed.load()) << "the other sound waited for the count";
  HeldCount::letGo.store(true);
  ask.join();
  EXPECT_EQ(asked, DeliveredFrames(ogg));
  EXPECT_EQ(GetSoundTotalTime(counted), 1500);
  ASSERT_EQ(DeleteAllSoundHandles(0), 0);
  CloseMemoryStream(reinterpret_cast<uintptr_t>(stream));
}

// A damaged file, whose packets cannot vouch for their count, is counted by
// a decode that no ask waits for: asked meanwhile, its length is not known
// (0); once the decode is over, the length is what the sound delivers.
// Deleted while the decode is under way, the sound goes, and its count is
// stopped (after the read it is in) and goes with it. (The sound does not
// play meanwhile: a refill of it would wait for the read held up.)
TEST_F(SoundThreadTest, ADamagedOggStreamIsCountedByADecodeNoAskWaitsFor) {
  std::vector<uint8_t> ogg = EncodeOgg(MakeWave(2, 44100, 16, Bytes(Tone(66150, 2, 44100, 6))), {"-s", "6"});
  ASSERT_FALSE(ogg.empty()) << "oggenc missing or failed";
  ogg[ogg.size() / 2] ^= 0x20;  // a page whose checksum fails
  const int frames = DeliveredFrames(ogg);
  ASSERT_GT(frames, 0);
  for (const bool deleteHeld : {false, true}) {
    SCOPED_TRACE(deleteHeld ? "deleted while held" : "counted");
    MemoryStream* stream = nullptr;
    const int h = HeldCount::Load(ogg, &stream);
    ASSERT_NE(h, -1);
    HeldCount::Arm(2);
    EXPECT_EQ(GetSoundTotalSample(h), 0);
    ASSERT_TRUE(HeldCount::WaitUntilHeld());
    EXPECT_EQ(GetSoundTotalSample(h), 0);
    EXPECT_EQ(GetSoundTotalTime(h), 0);
    EXPECT_GE(GetSoundCurrentTime(h), 0);
    if (deleteHeld) {
      std::thread release([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        HeldCount::letGo.store(true);
      });
      EXPECT_EQ(DeleteSoundHandle(h, 0), 0);
      release.join();
      EXPECT_FALSE(HeldCount::deadlinePassed.load());
      EXPECT_EQ(Log().find("長さを数えられません"), std::string::npos);
    } else {
      EXPECT_FALSE(HeldCount::deadlinePassed.load()) << "an ask waited for the decode";
      HeldCount::letGo.store(true);
      int total = 0;
      for (int i = 0; i < 5000 && (total = GetSoundTotalSample(h)) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EXPECT_EQ(total, frames);
      EXPECT_EQ(DeleteSoundHandle(h, 0), 0);
    }
    HeldCount::letGo.store(true);
    CloseMemoryStream(reinterpret_cast<uintptr_t>(stream));
  }
}

// A seek in an Ogg Vorbis stream whose length was never asked (a loop's
// jump back, made by a refill under the sound lock): a damaged file, whose
// packets cannot vouch for their count, is counted by a decode on a thread
// of its own, started once the seek has read what it reads, which the seek
// does not wait for.
TEST_F(SoundThreadTest, ASeekInAnUncountedDamagedOggStreamWaitsForNoDecode) {
  std::vector<uint8_t> ogg = EncodeOgg(MakeWave(2, 44100, 16, Bytes(Tone(66150, 2, 44100, 7))), {"-s", "7"});
  ASSERT_FALSE(ogg.empty()) << "oggenc missing or failed";
  ogg[ogg.size() / 2] ^= 0x20;  // a page whose checksum fails
  static StreamInterface reads = *GetMemoryStreamInterface();
  reads.Read = HeldCount::Read;
  MemoryStream* stream = OpenMemoryStream(ogg.data(), static_cast<uint32_t>(ogg.size()));
  SoundDecoder d{};
  ASSERT_EQ(OpenSoundDecoder(&reads, reinterpret_cast<uintptr_t>(stream), &d), 0);
  HeldCount::Arm(2);
  SeekSoundDecoder(&d, 30000);
  EXPECT_TRUE(HeldCount::WaitUntilHeld()) << "no count by a decode was started";
  EXPECT_FALSE(HeldCount::deadlinePassed.load()) << "the seek waited for the decode";
  EXPECT_EQ(d.vorbisCounted, 0u);
  HeldCount::letGo.store(true);
  EXPECT_EQ(CloseSoundDecoder(&d), 0);  // (stops the count and waits for it)
  CloseMemoryStream(reinterpret_cast<uintptr_t>(stream));
}

}  // namespace
