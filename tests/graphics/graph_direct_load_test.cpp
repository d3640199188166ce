// PNG pictures decoded straight into their graph's memory image: every graph
// is the one the general path (the whole decoded image, then its transfer)
// makes of the same file, byte for byte.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "library/core/memory.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graph_direct_load.h"
#include "library/graphics/mem_img.h"
#include "tests/graphics/graphics_fixture.h"
#include "tests/graphics/graph_compare.h"

namespace {

class DirectLoadTest : public GraphicsTest {
 protected:
  void TearDown() override {
    GraphDirectLoadOff = 0;
    GraphReadAheadThreads = -1;
    TrackedBlocksOfTheirOwn = ownBlocks_;
    GraphicsTest::TearDown();
  }

 private:
  const int32_t ownBlocks_ = TrackedBlocksOfTheirOwn;
};

TEST_F(DirectLoadTest, GraphsAreThoseOfTheGeneralPathForEveryKindOfPicture) {
  const std::vector<PngPicture> cases = PngPictures();
  for (const PngPicture& c : cases) WriteFileBytes(c.file, MakePng(c.layout));
  for (int bits : {16, 32}) {
    for (int transFlag : {1, 0}) {
      SCOPED_TRACE(std::to_string(bits) + " bits, transparent colour flag " + std::to_string(transFlag));
      StartGraphics(bits);
      SetGraphTransColorFlag(transFlag);
      GraphCreateSettings.transColor = kKeyColour;
      for (const PngPicture& c : cases) {
        SCOPED_TRACE(c.file);
        GraphDirectLoadOff = 1;
        const ObjectHandle general = LoadGraphFile(c.file.c_str(), 0);
        ObjectHandle generalCells[6];
        ASSERT_EQ(LoadDividedGraph(c.file.c_str(), 6, 3, 2, 5, 4, generalCells, 0), 0);
        GraphDirectLoadOff = 0;
        const int32_t before = GraphDirectLoads;
        const ObjectHandle direct = LoadGraphFile(c.file.c_str(), 0);
        ObjectHandle directCells[6];
        ASSERT_EQ(LoadDividedGraph(c.file.c_str(), 6, 3, 2, 5, 4, directCells, 0), 0);
        EXPECT_EQ(GraphDirectLoads - before, c.direct ? 2 : 0) << "the pictures that go straight in";
        ASSERT_NE(general, -1);
        ASSERT_NE(direct, -1);
        ExpectSameGraph(general, direct);
        for (int i = 0; i < 6; ++i) ExpectSameGraph(generalCells[i], directCells[i]);
        for (ObjectHandle h : {general, direct}) FreeGraph(h);
        for (int i = 0; i < 6; ++i) {
          FreeGraph(generalCells[i]);
          FreeGraph(directCells[i]);
        }
      }
      StopGraphics();
    }
  }
}

TEST_F(DirectLoadTest, FilesTheDecoderCannotTakeStraightGoTheGeneralWay) {
  const PngPicture plain = PngPictures()[0];
  Bytes damaged = MakePng(plain.layout);
  damaged.resize(damaged.size() - 30);  // the picture data cut short
  Bytes alphaImage = MakePng(GreyLayout(plain.layout.width, plain.layout.height, 9));
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, Bytes>> files;  // the first is loaded
  };
  const Case cases[] = {
      {"a picture with an alpha image beside it", {{"face.png", MakePng(plain.layout)}, {"face_a.png", alphaImage}}},
      {"a picture cut short", {{"cut.png", damaged}}},
      {"no picture at all", {{"text.png", Bytes(200, 'x')}}},
      {"no file", {}},
  };
  StartGraphics(16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, bytes] : c.files) WriteFileBytes(name, bytes);
    const std::string file = c.files.empty() ? "missing.png" : c.files[0].first;
    GraphDirectLoadOff = 1;
    const size_t logBefore = Log().size();
    const ObjectHandle general = LoadGraphFile(file.c_str(), 0);
    const std::string generalLog = Log().substr(logBefore);
    GraphDirectLoadOff = 0;
    const int32_t loadsBefore = GraphDirectLoads;
    const size_t directLogBefore = Log().size();
    const ObjectHandle direct = LoadGraphFile(file.c_str(), 0);
    EXPECT_EQ(Log().substr(directLogBefore), generalLog);
    EXPECT_EQ(GraphDirectLoads, loadsBefore);
    EXPECT_EQ(general == -1, direct == -1);
    if (general != -1 && direct != -1) ExpectSameGraph(general, direct);
    FreeGraph(general);
    FreeGraph(direct);
  }
}

// ---------------------------------------------------------------- memory of refused pictures

// Files that claim 8192 x 8192 RGBA (256 MB of pixels) in under a hundred
// bytes, cut after their first row, decoded straight into surfaces alone
// and three at once on the read-ahead threads: each is refused, the
// resident set rises at its peak by little more than the pages of the rows
// decoded and is back where it was once the load has returned. (Pixel
// blocks placed as the build without AddressSanitizer places them, apart
// from its heap.)
TEST_F(DirectLoadTest, RefusedHugePicturesMakeLittleMoreThanTheRowsTheyDecoded) {
  TrackedBlocksOfTheirOwn = 1;
  const Bytes huge = CutPng(8192, 8192);
  ASSERT_LT(huge.size(), 100u);
  for (const char* name : {"alone.png", "listed0.png", "listed1.png", "listed2.png", "general.png"})
    WriteFileBytes(name, huge);
  WriteFileBytes("small.png", CutPng(64, 64));
  StartGraphics(32);
  GraphReadAheadThreads = 3;
  int32_t width = 0, height = 0;
  // Each way once with a small picture: the decoders' own buffers, the
  // threads.
  EXPECT_EQ(LoadDirectSurface("small.png", &width, &height), nullptr);
  const char* smallList[] = {"small.png", "small.png", "small.png"};
  ReadAheadGraphFiles(smallList, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(LoadDirectSurface("small.png", &width, &height), nullptr);
  EndGraphReadAhead();
  // And the general loader's: the movie libraries it tries a refused file
  // with are loaded once.
  EXPECT_EQ(LoadGraphFile("small.png", 0), -1);
  struct Case {
    const char* what;
    std::function<void()> load;
  };
  const Case cases[] = {
      {"a picture alone", [&] { EXPECT_EQ(LoadDirectSurface("alone.png", &width, &height), nullptr); }},
      {"three pictures on the read-ahead list",
       [&] {
         const char* names[] = {"listed0.png", "listed1.png", "listed2.png"};
         ReadAheadGraphFiles(names, 3);
         for (const char* name : names) EXPECT_EQ(LoadDirectSurface(name, &width, &height), nullptr) << name;
         EndGraphReadAhead();
       }},
      // Refused by the picture loaders, the file is not taken for a movie
      // either.
      {"a picture through the general loader", [&] { EXPECT_EQ(LoadGraphFile("general.png", 0), -1); }},
  };
  // A huge page for each picture decoded at once, and the threads' room.
  constexpr long kPeakSlackKb = 8 * 1024;
  constexpr long kAfterSlackKb = 2 * 1024;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const long before = ProcStatusKb("VmRSS");
    ASSERT_TRUE(ResetResidentPeak());
    ASSERT_LE(ProcStatusKb("VmHWM"), before + 1024) << "the peak of the resident set cannot be reset";
    c.load();
    const long peak = ProcStatusKb("VmHWM"), after = ProcStatusKb("VmRSS");
    EXPECT_LE(peak - before, kPeakSlackKb) << "at the peak";
    EXPECT_LE(after - before, kAfterSlackKb) << "after the load";
  }
}

}  // namespace
