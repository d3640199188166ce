// Sound: decoding a 60-second MP3 and Ogg Vorbis file through the library's
// decoder beside the codec library decoding the same file directly, and the
// DirectSound stand-in's mixer with 16 voices of 22,050 Hz mono mixed into
// 44,100 Hz stereo, as a multiple of real time; and the first ask for the
// length of an Ogg Vorbis stream sound of 3 and 10 minutes, with the longest
// another thread waits meanwhile for the sound lock (which the sound thread
// takes for every refill). A table follows the run.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "library/core/memory.h"
#include "library/core/system_report.h"
#include "library/file/memory_stream.h"
#include "library/sound/sound.h"
#include "library/sound/sound_decoder.h"
#include "library/sound/sound_handle.h"
#include "platform/dsound/dsound.h"
#include "tests/sound/sound_media.h"
#include "tests/sound/vorbis_writer.h"

namespace {

using namespace sound_media;

constexpr uint32_t kSeconds = 60;

const std::vector<uint8_t>& SourceWave() {
  static const std::vector<uint8_t> wave = MakeWave(2, 44100, 16, Bytes(Tone(44100 * kSeconds, 2, 44100)));
  return wave;
}
const std::vector<uint8_t>& Mp3File() {
  static const std::vector<uint8_t> mp3 = EncodeMp3(SourceWave());
  return mp3;
}
const std::vector<uint8_t>& OggFile() {
  static const std::vector<uint8_t> ogg = EncodeOgg(SourceWave());
  return ogg;
}

// Opens the library's decoder over the file in memory and decodes it whole.
size_t LibraryDecode(const std::vector<uint8_t>& file) {
  MemoryStream* stream = OpenMemoryStream(file.data(), static_cast<uint32_t>(file.size()));
  SoundDecoder decoder;
  size_t bytes = 0;
  if (OpenSoundDecoder(GetMemoryStreamInterface(), reinterpret_cast<uintptr_t>(stream), &decoder) == 0) {
    WAVEFORMATEX format;
    void* data = nullptr;
    uint32_t size = 0;
    if (DecodeWholeSound(&decoder, &format, &data, &size) == 0) {
      bytes = size;
      TrackedFree(data);
    }
    CloseSoundDecoder(&decoder);
  }
  CloseMemoryStream(reinterpret_cast<uintptr_t>(stream));
  return bytes;
}

// libmpg123 on the same bytes, fed whole, every sample kept, into one block.
size_t Mpg123Direct(const std::vector<uint8_t>& mp3) {
  int error = 0;
  mpg123_handle* h = mpg123_new(nullptr, &error);
  mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_IGNORE_INFOFRAME, 0);
  mpg123_format_none(h);
  mpg123_format(h, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
  mpg123_open_feed(h);
  mpg123_feed(h, mp3.data(), mp3.size());
  std::vector<uint8_t> pcm(static_cast<size_t>(44100) * 4 * (kSeconds + 1));
  size_t total = 0;
  for (;;) {
    size_t done = 0;
    int result = mpg123_read(h, pcm.data() + total, pcm.size() - total, &done);
    total += done;
    if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;
  }
  mpg123_delete(h);
  return total;
}

// libvorbisfile on the same bytes, 4096 bytes a read, into one block.
size_t VorbisDirect(const std::vector<uint8_t>& ogg) {
  std::vector<uint8_t> pcm = VorbisDecode(ogg);
  return pcm.size();
}

std::map<std::string, double>& Best() {
  static std::map<std::string, double> best;
  return best;
}

// The longest lock wait of each benchmark that reports one, over its runs.
std::map<std::string, double>& LongestWait() {
  static std::map<std::string, double> waits;
  return waits;
}

void Decode(benchmark::State& state, const std::vector<uint8_t>& (*file)(),
            size_t (*decode)(const std::vector<uint8_t>&)) {
  const std::vector<uint8_t>& bytes = file();
  if (bytes.empty()) {
    state.SkipWithError("encoder (lame/oggenc) missing");
    return;
  }
  size_t pcm = 0;
  for (auto _ : state) {
    pcm = decode(bytes);
    benchmark::DoNotOptimize(pcm);
  }
  state.counters["pcm_MB"] = static_cast<double>(pcm) / 1e6;
}

void BM_Mp3Library(benchmark::State& s) { Decode(s, Mp3File, LibraryDecode); }
void BM_Mp3Mpg123(benchmark::State& s) { Decode(s, Mp3File, Mpg123Direct); }
void BM_OggLibrary(benchmark::State& s) { Decode(s, OggFile, LibraryDecode); }
void BM_OggVorbisfile(benchmark::State& s) { Decode(s, OggFile, VorbisDirect); }

// 16 looping voices of 22,050 Hz mono on the manual device; each iteration
// mixes one second of 44,100 Hz stereo.
void BM_Mix16Voices(benchmark::State& state) {
  CoInitialize(nullptr);
  PlatformSoundUseManualClock(true);
  IDirectSound* sound = nullptr;
  CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_ALL, IID_IDirectSound, reinterpret_cast<void**>(&sound));
  sound->Initialize(nullptr);
  DSBUFFERDESC d{};
  d.dwSize = sizeof d;
  d.dwFlags = DSBCAPS_PRIMARYBUFFER;
  IDirectSoundBuffer* primary = nullptr;
  sound->CreateSoundBuffer(&d, &primary, nullptr);
  WAVEFORMATEX out{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  primary->SetFormat(&out);
  WAVEFORMATEX voice{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
  std::vector<int16_t> tone = Tone(22050, 1, 22050);
  std::vector<IDirectSoundBuffer*> voices;
  for (int i = 0; i < 16; ++i) {
    d.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;
    d.dwBufferBytes = static_cast<DWORD>(tone.size() * 2) - static_cast<DWORD>(i * 2);
    d.lpwfxFormat = &voice;
    IDirectSoundBuffer* b = nullptr;
    sound->CreateSoundBuffer(&d, &b, nullptr);
    void *p1, *p2;
    DWORD n1, n2;
    b->Lock(0, d.dwBufferBytes, &p1, &n1, &p2, &n2, 0);
    memcpy(p1, tone.data(), n1);
    b->Unlock(p1, n1, p2, n2);
    b->SetVolume(-100 * i);
    b->SetPan(i * 500 - 4000);
    b->Play(0, 0, DSBPLAY_LOOPING);
    voices.push_back(b);
  }
  std::vector<int16_t> mixed(44100 * 2);
  for (auto _ : state) {
    PlatformSoundRender(mixed.data(), 44100);
    benchmark::DoNotOptimize(mixed.data());
  }
  for (IDirectSoundBuffer* b : voices) b->Release();
  primary->Release();
  sound->Release();
  PlatformSoundUseManualClock(false);
  CoUninitialize();
}

// A 44.1 kHz stereo Ogg Vorbis file of `minutes`: 20 seconds of sound
// encoded once and its packets written again and again.
const std::vector<uint8_t>& LongOgg(int minutes) {
  static std::map<int, std::vector<uint8_t>> files;
  std::vector<uint8_t>& file = files[minutes];
  if (file.empty()) {
    static const std::vector<int16_t> part = Tone(44100 * 20, 2, 44100, 9);
    file = vorbis_writer::RepeatedLink(part, 2, 44100, int64_t{44100} * 60 * minutes);
  }
  return file;
}

double NowMilliseconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Takes the sound lock again and again on a thread of its own, as the sound
// thread does for its refills, keeping the longest it waited for it.
class LockProbe {
 public:
  LockProbe()
      : thread_([this] {
          const timespec pause{0, 200000};
          while (!stop_.load()) {
            const double asked = NowMilliseconds();
            EnterCriticalSection(&SoundLock);
            const double waited = NowMilliseconds() - asked;
            LeaveCriticalSection(&SoundLock);
            longest_ = std::max(longest_, waited);
            nanosleep(&pause, nullptr);
          }
        }) {}
  // The longest wait, in milliseconds.
  double Stop() {
    stop_.store(true);
    thread_.join();
    return longest_;
  }

 private:
  std::atomic<bool> stop_{false};
  double longest_ = 0;
  std::thread thread_;
};

// Each iteration loads the file as a stream sound over a copy in memory
// (load type 2), plays it (the sound thread refilling), and times the first
// GetSoundTotalSample; the counters give the frames it answered and the
// longest wait of the probe for the sound lock over all iterations.
void FirstLengthAsk(benchmark::State& state, int minutes) {
  const std::vector<uint8_t>& file = LongOgg(minutes);
  if (file.empty()) {
    state.SkipWithError("libvorbisenc refused the format");
    return;
  }
  CoInitialize(nullptr);
  PlatformSoundUseManualClock(true);
  ProcessorCount = 2;  // with the sound thread
  if (InitSoundSystem() != 0) {
    state.SkipWithError("the sound module did not start");
    return;
  }
  double longest = 0;
  int frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const int h = AddSoundData();
    if (AddStreamSoundMemory(file.data(), static_cast<uint32_t>(file.size()), 0, h, 2, -1) != 0 ||
        PrepareStreamSound(h) != 0 || PlaySoundHandle(h, 1, 1) != 0) {
      state.SkipWithError("the stream sound did not load");
      break;
    }
    LockProbe probe;
    state.ResumeTiming();
    frames = GetSoundTotalSample(h);
    state.PauseTiming();
    longest = std::max(longest, probe.Stop());
    DeleteSoundHandle(h);
    state.ResumeTiming();
  }
  EndSoundSystem();
  PlatformSoundUseManualClock(false);
  CoUninitialize();
  state.counters["frames"] = frames;
  state.counters["lock_wait_ms"] = longest;
}

void BM_FirstLengthAsk3Minutes(benchmark::State& s) { FirstLengthAsk(s, 3); }
void BM_FirstLengthAsk10Minutes(benchmark::State& s) { FirstLengthAsk(s, 10); }

BENCHMARK(BM_Mp3Library)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp3Mpg123)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OggLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OggVorbisfile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mix16Voices)->Unit(benchmark::kMillisecond);
// Each iteration loads the file first (not timed): a few are enough.
BENCHMARK(BM_FirstLengthAsk3Minutes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstLengthAsk10Minutes)->Unit(benchmark::kMillisecond)->Iterations(3);

// Keeps each benchmark's best time (milliseconds) while printing as usual.
class BestReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const double ms = run.GetAdjustedRealTime();  // in the benchmark's unit
      const std::string& name = run.run_name.function_name;
      auto it = Best().find(name);
      if (it == Best().end() || ms < it->second) Best()[name] = ms;
      const auto wait = run.counters.find("lock_wait_ms");
      if (wait != run.counters.end())
        LongestWait()[name] = std::max(LongestWait()[name], static_cast<double>(wait->second));
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

double Get(const char* name) {
  auto it = Best().find(name);
  return it == Best().end() ? -1 : it->second;
}

void PrintTable() {
  std::printf("\n%-40s %10s %10s %8s %8s\n", "row", "ours ms", "peer ms", "ratio", "target");
  auto line = [](const char* row, const char* ours, const char* peer, const char* target) {
    double o = Get(ours), p = Get(peer);
    if (o < 0 || p < 0) return;
    std::printf("%-40s %10.2f %10.2f %8.3f %8s\n", row, o, p, o / p, target);
  };
  line("decode 60 s MP3 (peer: libmpg123)", "BM_Mp3Library", "BM_Mp3Mpg123", "<= 1.1");
  line("decode 60 s Ogg (peer: libvorbisfile)", "BM_OggLibrary", "BM_OggVorbisfile", "<= 1.1");
  double mix = Get("BM_Mix16Voices");
  if (mix > 0)
    std::printf("%-40s %10.3f %10s %7.0fx %8s\n", "mix 16 x 22,050 Hz mono -> 44.1 kHz stereo", mix, "-", 1000.0 / mix,
                ">= 500x");
  std::printf("\n%-40s %10s %16s %20s\n", "row", "ours ms", "lock wait ms", "target");
  for (const auto& [row, name] : {std::pair{"first length ask, 3 min Ogg", "BM_FirstLengthAsk3Minutes"},
                                  std::pair{"first length ask, 10 min Ogg", "BM_FirstLengthAsk10Minutes"}}) {
    const double ask = Get(name);
    if (ask < 0) continue;
    std::printf("%-40s %10.2f %16.2f %20s\n", row, ask, LongestWait()[name], "<= 50, wait <= 5");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  BestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintTable();
  benchmark::Shutdown();
  return 0;
}
