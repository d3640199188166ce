// The program's resident memory around pictures loaded after start-up: a
// picture the decoder refuses leaves it where it was, even when its header
// claims a huge image; freed pictures loaded again at once take the pages
// they left (no page made afresh), and pages left unused go back to the
// system within a few seconds, on the software renderer and on OpenGL.
//
// This measures what the system counts for the process, which the
// sanitizers' heap and shadow memory would blur: the folder runs in the
// build without sanitizers (see tests/CMakeLists.txt), one test at a time.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "library/graphics/graph_direct_load.h"
#include "library/zrlib.h"
#include "platform/d3d9/d3d9_control.h"
#include "platform/win32/win32_time.h"
#include "tests/game/harness/game_harness.h"
#include "tests/graphics/image_fixtures.h"
#include "tests/support/test_support.h"
#include "tests/support/xvfb.h"

namespace {

// A whole PNG of width x height RGB (a simple pattern: it compresses fast).
Bytes WholePng(uint32_t width, uint32_t height) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  Put32Be(header, width);
  Put32Be(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});
  PutChunk(out, "IHDR", header);
  Bytes raw;
  raw.reserve((1 + static_cast<size_t>(width) * 3) * height);
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    for (uint32_t x = 0; x < width; ++x)
      raw.insert(raw.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0x40});
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(size);
  EXPECT_EQ(compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 1), Z_OK);
  packed.resize(size);
  PutChunk(out, "IDAT", packed);
  PutChunk(out, "IEND", {});
  return out;
}

// The time run after a change (the game's frames on the virtual clock), for
// what the library gives back at its message pump: freed memory keeps its
// pages for 3 seconds, then goes back a few megabytes a frame.
constexpr int64_t kSecondsAfter = 5;

struct Resident {
  long before, peak, after;  // KB
};

// The resident set before the step, at its peak during it, and a few
// seconds after it.
Resident Around(GameHarness& h, const std::function<void()>& step) {
  Resident r{};
  r.before = ProcStatusKb("VmRSS");
  EXPECT_TRUE(ResetResidentPeak() && ProcStatusKb("VmHWM") <= r.before + 1024)
      << "the peak of the resident set cannot be reset";
  step();
  r.peak = ProcStatusKb("VmHWM");
  const int64_t until = PlatformCounterMicroseconds() + kSecondsAfter * 1000000;
  while (PlatformCounterMicroseconds() < until)
    if (!h.Frames(1)) break;
  r.after = ProcStatusKb("VmRSS");
  return r;
}

std::string Describe(const Resident& r) {
  return "peak +" + std::to_string((r.peak - r.before) / 1024) + " MB, after +" +
         std::to_string((r.after - r.before) / 1024) + " MB";
}

// A file of under a hundred bytes that claims 8192 x 8192 RGBA: 256 MB of
// pixels, were they made.
const Bytes& CutHugePng() {
  static const Bytes bytes = CutPng(8192, 8192);
  return bytes;
}

// (Loaded divided: LoadGraphFile would go on to open a file no picture
// decoder takes as a movie.)
bool RefusedDivided(const char* file) {
  ObjectHandle cells[4];
  return LoadDividedGraph(file, 4, 2, 2, 64, 64, cells, 0) == -1;
}

TEST(PictureResidentMemory, RefusedPicturesLeaveTheResidentSetWhereItWas) {
  ASSERT_LT(CutHugePng().size(), 100u);
  GameOptions options;
  options.files = {{"warm.png", CutPng(64, 64)}};
  for (const char* name : {"alone.png", "listed0.png", "listed1.png", "listed2.png"})
    options.files.push_back({name, CutHugePng()});
  const GameRunResult run = RunGame(options, [](GameHarness& h) {
    ASSERT_EQ(h.StartUpWithoutMedia(), 0);
    ASSERT_FALSE(HardwareActive);
    ASSERT_TRUE(h.Frames(2));
    // The paths a refused load goes through, once with a small picture.
    EXPECT_TRUE(RefusedDivided("warm.png"));
    ASSERT_TRUE(h.Frames(2));
    // The pages made for a few rows of each picture decoded at once, and
    // what the decoders hold beside them.
    constexpr long kPeakSlackKb = 8 * 1024;
    constexpr long kAfterSlackKb = 2 * 1024;
    GraphReadAheadThreads = 3;
    struct Case {
      const char* what;
      std::function<void()> load;
    };
    const Case cases[] = {
        {"a picture loaded alone", [] { EXPECT_TRUE(RefusedDivided("alone.png")); }},
        {"three pictures on the read-ahead list",
         [] {
           const char* names[] = {"listed0.png", "listed1.png", "listed2.png"};
           ReadAheadGraphFiles(names, 3);
           for (const char* name : names) EXPECT_TRUE(RefusedDivided(name)) << name;
           EndGraphReadAhead();
         }},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const int32_t directBefore = GraphDirectLoads;
      const Resident r = Around(h, c.load);
      h.Report(std::string(c.what) + ": " + Describe(r));
      EXPECT_EQ(GraphDirectLoads, directBefore);
      EXPECT_LE(r.peak - r.before, kPeakSlackKb) << Describe(r);
      EXPECT_LE(r.after - r.before, kAfterSlackKb) << Describe(r);
    }
  });
  EXPECT_TRUE(run.completed);
  for (const std::string& line : run.reports) std::cout << line << "\n";
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Pictures of many sizes loaded after start-up, freed and loaded again a
// frame later (a scene left and the next one loaded): the freed pictures'
// pages stay over the frame, the second load takes them (it makes few
// pages) and the resident set grows no further; freed again, a few seconds
// later the resident set is back where it was.
void FreedPicturesKeepTheirPagesAWhileThenGiveThemBack(bool openGl) {
  GameOptions options;
  options.softwareRenderer = !openGl;
  options.windowPictures = openGl;
  struct Picture {
    std::string file;
    uint32_t width, height;
  };
  // (Some 20 MB of pixels as 32-bit: as textures on OpenGL, twice that,
  // below what the heap gives back by itself when its top is freed.)
  std::vector<Picture> pictures = {{"big0.png", 2048, 2048}};
  for (int i = 0; i < 6; ++i) pictures.push_back({"mid" + std::to_string(i) + ".png", 512, 512});
  for (uint32_t i = 0; i < 40; ++i) pictures.push_back({"small" + std::to_string(i) + ".png", 100 + i, 64});
  size_t pixelBytes = 0;
  for (const Picture& p : pictures) {
    options.files.push_back({p.file, WholePng(p.width, p.height)});
    pixelBytes += size_t{4} * p.width * p.height;
  }
  const GameRunResult run = RunGame(options, [&](GameHarness& h) {
    if (openGl) D3D9SetAdapter(D3D9OpenGLAdapter());
    ASSERT_EQ(h.StartUpWithoutMedia(), 0);
    ASSERT_EQ(HardwareActive, openGl ? 1 : 0) << "the back end asked for";
    ASSERT_TRUE(h.Frames(2));
    // Every path once, so that what stays with the program for good (code,
    // its tables) is there before the measure.
    const ObjectHandle warm = LoadGraphFile("small0.png", 0);
    ASSERT_NE(warm, -1);
    FreeGraph(warm);
    ASSERT_TRUE(h.Frames(2));
    Around(h, [] {});  // what start-up left kept goes back
    constexpr long kSlackKb = 4 * 1024;
    const std::string backEnd = openGl ? "OpenGL" : "software";
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      std::vector<ObjectHandle> handles;
      long loaded = 0, dropped = 0, reloaded = 0, faults = 0, faultsAgain = 0;
      auto load = [&] {
        const long before = MinorFaults();
        for (const Picture& p : pictures) handles.push_back(LoadGraphFile(p.file.c_str(), 0));
        return MinorFaults() - before;
      };
      auto drop = [&] {
        for (ObjectHandle handle : handles) FreeGraph(handle);
        handles.clear();
      };
      const Resident r = Around(h, [&] {
        faults = load();
        loaded = ProcStatusKb("VmRSS");
        drop();
        ASSERT_TRUE(h.Frames(1));
        dropped = ProcStatusKb("VmRSS");
        faultsAgain = load();
        reloaded = ProcStatusKb("VmRSS");
        for (ObjectHandle handle : handles) EXPECT_NE(handle, -1);
        drop();
      });
      h.Report(backEnd + " round " + std::to_string(round) + ": loaded +" + std::to_string((loaded - r.before) / 1024) +
               " MB (" + std::to_string(faults) + " page faults), freed +" +
               std::to_string((dropped - r.before) / 1024) + " MB, loaded again +" +
               std::to_string((reloaded - r.before) / 1024) + " MB (" + std::to_string(faultsAgain) +
               " page faults), " + Describe(r));
      // (The measure sees the pictures.)
      EXPECT_GE(loaded - r.before, static_cast<long>(pixelBytes / 1024 / 4));
      EXPECT_GE(dropped, loaded - kSlackKb) << "the freed pictures' pages went back at once";
      EXPECT_LE(faultsAgain, faults / 10 + 64) << "the pictures loaded again made their pages afresh";
      EXPECT_LE(reloaded, loaded + kSlackKb);
      EXPECT_LE(r.after - r.before, kSlackKb) << Describe(r);
    }
  });
  EXPECT_TRUE(run.completed);
  for (const std::string& line : run.reports) std::cout << line << "\n";
}

TEST(PictureResidentMemory, FreedPicturesKeepTheirPagesAWhileThenGiveThemBackOnTheSoftwareRenderer) {
  FreedPicturesKeepTheirPagesAWhileThenGiveThemBack(false);
}

TEST(PictureResidentMemory, FreedPicturesKeepTheirPagesAWhileThenGiveThemBackOnOpenGl) {
  Child server;
  const std::string display = StartXvfb(server);
  ASSERT_FALSE(display.empty()) << "Xvfb did not start (scripts/setup.sh installs it)";
  setenv("DISPLAY", display.c_str(), 1);
  unsetenv("SDL_VIDEODRIVER");
  FreedPicturesKeepTheirPagesAWhileThenGiveThemBack(true);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
}

}  // namespace
