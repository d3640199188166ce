// What memory freed and taken again costs the frames around it: a picture
// (a pixel block) or a heap block freed and made again every so many frames,
// and a scene's pictures all dropped and loaded again, with the message
// pump's return of freed pages between. The frames run on the virtual clock
// (a 60 Hz frame each), so the ages of freed memory are those of a game at
// 60 frames a second, whatever the processor's speed.
//
// Counters: the page faults of each churn (the thread's minor faults, from
// the free to the block made again and written whole), the time of a churn,
// the longest single pump, and the resident set some seconds after the last
// free (what stays when nothing takes the memory again).
//
//   ./build/release/bench/memory_churn_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "library/core/memory.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_time.h"

namespace {

// Seconds on the real clock (the virtual one moves only as the frames say).
double Seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

long ResidentAnonKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("RssAnon:", 0) == 0) return std::strtol(line.c_str() + 8, nullptr, 10);
  return -1;
}

// One frame: a 60th of a second on the virtual clock, then the pump's return
// of freed pages, timed.
struct Frames {
  double longestPumpMs = 0;
  void Run(int count) {
    for (int i = 0; i < count; ++i) {
      PlatformAdvanceVirtualClock(16667);
      const double start = Seconds();
      ReturnFreedPages();
      longestPumpMs = std::max(longestPumpMs, (Seconds() - start) * 1000);
    }
  }
};

// The page faults and time of the steps measured, added up.
struct Cost {
  long faults = 0;
  double seconds = 0;
  template <typename Step>
  void Of(Step&& step) {
    const long faults0 = MinorFaults();
    const double start = Seconds();
    step();
    seconds += Seconds() - start;
    faults += MinorFaults() - faults0;
  }
};

// The program's own heap as a game leaves it after a while: many small
// blocks, every other one freed (the C library's bins full of small free
// chunks, which its trim walks one by one).
void FragmentHeap() {
  static std::vector<void*>* kept = [] {
    auto* blocks = new std::vector<void*>();
    std::vector<void*> all;
    for (int i = 0; i < 200000; ++i) all.push_back(malloc(100 + static_cast<size_t>(i) * 37 % 3000));
    for (size_t i = 0; i < all.size(); ++i) {
      if (i % 2 == 0)
        free(all[i]);
      else
        blocks->push_back(all[i]);
    }
    return blocks;
  }();
  benchmark::DoNotOptimize(kept);
}

enum Kind { kPixels, kHeap };

void* Make(Kind kind, size_t size) {
  void* block = kind == kPixels ? TrackedAllocPixels(size) : TrackedAlloc(size);
  if (block != nullptr) memset(block, 0x5A, size);
  return block;
}

// A block of the size given, freed and made again (and written whole)
// `period` frames later, over and over. Arguments: kind, size in KB, period
// in frames. The churn's faults and time are those of the free and of the
// block made again and written (the pumps between are timed on their own).
void BM_ChurnedBlock(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  const size_t size = static_cast<size_t>(state.range(1)) << 10;
  const int period = static_cast<int>(state.range(2));
  PlatformKeepFreedHeapMemory();  // the heap set up as the library sets it up
  PlatformUseVirtualClock(true, 1000000);
  if (kind == kHeap) FragmentHeap();
  ReturnFreedPages(true);
  Frames frames;
  void* block = Make(kind, size);
  frames.Run(2);
  Cost cost;
  for (auto _ : state) {
    cost.Of([&] { TrackedFree(block); });
    frames.Run(period);
    cost.Of([&] { block = Make(kind, size); });
    if (block == nullptr) {
      state.SkipWithError("no block");
      break;
    }
  }
  TrackedFree(block);
  state.counters["faults/churn"] = benchmark::Counter(static_cast<double>(cost.faults) / state.iterations());
  state.counters["ms/churn"] = benchmark::Counter(cost.seconds * 1000 / state.iterations());
  state.counters["longest_pump_ms"] = benchmark::Counter(frames.longestPumpMs);
  ReturnFreedPages(true);
  PlatformUseVirtualClock(false);
}

void ChurnArguments(benchmark::internal::Benchmark* b) {
  for (int kind : {kPixels, kHeap})
    for (int kb : {32, 64, 977, 2048, 8192})
      for (int period : {1, 10, 100, 300}) b->Args({kind, kb, period});
}
BENCHMARK(BM_ChurnedBlock)->Apply(ChurnArguments)->ArgNames({"heap", "kb", "period"})->Iterations(8)
    ->Unit(benchmark::kMillisecond);

// A scene's pictures (40 of 1 to 2 MB, some 59 MB) dropped and loaded again
// `period` frames later; then, after the last change, the pictures dropped
// for good and the resident set measured 10 seconds on.
void BM_SceneChange(benchmark::State& state) {
  const int period = static_cast<int>(state.range(0));
  PlatformKeepFreedHeapMemory();
  PlatformUseVirtualClock(true, 1000000);
  ReturnFreedPages(true);
  std::vector<size_t> sizes;
  for (int i = 0; i < 40; ++i) sizes.push_back((1 << 20) + static_cast<size_t>(i) * 26000);
  Frames frames;
  std::vector<void*> pictures;
  for (size_t size : sizes) pictures.push_back(Make(kPixels, size));
  frames.Run(2);
  Cost cost;
  for (auto _ : state) {
    cost.Of([&] {
      for (void* p : pictures) TrackedFree(p);
    });
    frames.Run(period);
    cost.Of([&] {
      pictures.clear();
      for (size_t size : sizes) pictures.push_back(Make(kPixels, size));
    });
    frames.Run(2);
  }
  const long live = ResidentAnonKb();
  for (void* p : pictures) TrackedFree(p);
  frames.Run(600);
  const long after = ResidentAnonKb();
  state.counters["faults/change"] = benchmark::Counter(static_cast<double>(cost.faults) / state.iterations());
  state.counters["ms/change"] = benchmark::Counter(cost.seconds * 1000 / state.iterations());
  state.counters["longest_pump_ms"] = benchmark::Counter(frames.longestPumpMs);
  state.counters["MB_left_10s_after"] = benchmark::Counter(static_cast<double>(after - (live - 59 * 1024)) / 1024);
  ReturnFreedPages(true);
  PlatformUseVirtualClock(false);
}
BENCHMARK(BM_SceneChange)->Arg(1)->Arg(300)->ArgNames({"frames_between"})->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
