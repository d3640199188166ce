// The filter graph over libavformat and libavcodec: what RenderFile builds
// for a movie file, frames that come when the clock reaches them and equal
// libavcodec's own decode, seeking, the end of the stream, animated pictures
// and raw MJPEG as movies, and files that cannot be rendered (still
// pictures, movies whose first frame does not decode) with what they cost.
extern "C" {
#include <libavutil/crc.h>
}

#include <algorithm>
#include <cstdlib>

#include "platform/dsound/dsound.h"
#include "tests/platform/dshow/dshow_fixture.h"

namespace {

using namespace dshowtest;

avclip::ClipOptions MovieClip() {
  avclip::ClipOptions o;
  o.width = 48;
  o.height = 32;
  o.frames = 12;
  o.fps = 25;
  o.audio = AV_CODEC_ID_MP2;
  return o;
}

constexpr int64_t kFrameMicroseconds = 40000;

// A 2 x 2 RGBA picture: red above, blue below.
avclip::Bytes TwoByTwoPng() {
  return {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
          0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72,
          0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00, 0x12, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8,
          0xcf, 0xc0, 0xf0, 0x1f, 0x84, 0x19, 0xa0, 0xf4, 0x7f, 0x00, 0x43, 0xce, 0x07, 0xf9, 0xfa,
          0x81, 0x4a, 0xfd, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
}

// A 2 x 2 picture of 24-bit pixels, its rows padded to 4 bytes.
avclip::Bytes TwoByTwoBmp() {
  avclip::Bytes b = {'B', 'M'};
  const auto put = [&](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  put(14 + 40 + 16, 4);
  put(0, 4);
  put(14 + 40, 4);
  put(40, 4), put(2, 4), put(2, 4), put(1, 2), put(24, 2);
  put(0, 4), put(16, 4), put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
  for (int row = 0; row < 2; ++row) {
    for (int i = 0; i < 6; ++i) b.push_back(row == 0 ? 0xFF : 0x00);
    b.push_back(0), b.push_back(0);
  }
  return b;
}

constexpr int kPictureWidth = 48, kPictureHeight = 32;

// Pictures made with libavcodec's encoder of the codec (or the one named)
// and libavformat's muxer; empty when either is missing.
avclip::Bytes Pictures(AVCodecID codec, const char* container, AVPixelFormat format, int frames,
                       const char* encoder = nullptr) {
  avclip::ClipOptions o;
  o.width = kPictureWidth;
  o.height = kPictureHeight;
  o.frames = frames;
  o.video = codec;
  o.container = container;
  o.pixelFormat = format;
  o.encoder = encoder;
  return avclip::MakeClip(o);
}

void PutLe16(avclip::Bytes& b, uint32_t v) {
  b.insert(b.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
}
void PutBe32(avclip::Bytes& b, uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A GIF whose screen and first picture claim width x height, the picture's
// data ending after a few codes and the file after them (no end mark).
avclip::Bytes CutGif(uint32_t width, uint32_t height) {
  avclip::Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  PutLe16(b, width);
  PutLe16(b, height);
  b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF});  // two colours
  b.push_back(0x2C);
  PutLe16(b, 0);
  PutLe16(b, 0);
  PutLe16(b, width);
  PutLe16(b, height);
  b.push_back(0);
  b.insert(b.end(), {2, 10, 0x84, 0x8F, 0xA9, 0xCB, 0xED, 0x0F, 0xA3, 0x9C, 0xB4, 0xDA, 0});
  return b;
}

// A PNG chunk; one whose length says more than the data given is cut off
// after the data (no check value).
void PutPngChunk(avclip::Bytes& b, const char* type, const avclip::Bytes& data, size_t length) {
  PutBe32(b, static_cast<uint32_t>(length));
  const size_t start = b.size();
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), data.begin(), data.end());
  if (length != data.size()) return;
  PutBe32(b, av_crc(av_crc_get_table(AV_CRC_32_IEEE_LE), UINT32_MAX, &b[start], b.size() - start) ^ UINT32_MAX);
}

// The animation chunks of an animated PNG of `frames` frames of width x
// height, to come after the header.
avclip::Bytes AnimationChunks(uint32_t frames, uint32_t width, uint32_t height) {
  avclip::Bytes b, animation, control;
  PutBe32(animation, frames);
  PutBe32(animation, 0);  // plays for ever
  PutPngChunk(b, "acTL", animation, 8);
  PutBe32(control, 0);  // sequence number
  PutBe32(control, width);
  PutBe32(control, height);
  PutBe32(control, 0);
  PutBe32(control, 0);
  control.insert(control.end(), {0, 1, 0, 10, 0, 0});  // a tenth of a second, no disposal, no blending
  PutPngChunk(b, "fcTL", control, 26);
  return b;
}

// An animated PNG of ten frames whose header claims width x height RGB, cut
// off a few bytes into its first frame's data.
avclip::Bytes CutApng(uint32_t width, uint32_t height) {
  avclip::Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, header;
  PutBe32(header, width);
  PutBe32(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});
  PutPngChunk(b, "IHDR", header, 13);
  const avclip::Bytes animation = AnimationChunks(10, width, height);
  b.insert(b.end(), animation.begin(), animation.end());
  // A zlib stream that starts a stored block of 65535 bytes.
  PutPngChunk(b, "IDAT", {0x78, 0x01, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 65535 + 7);
  return b;
}

// The PNG of Pictures() as an animated PNG of one frame.
avclip::Bytes OneFrameApng(avclip::Bytes png) {
  if (png.size() < 33) return {};
  const avclip::Bytes animation = AnimationChunks(1, kPictureWidth, kPictureHeight);
  png.insert(png.begin() + 33, animation.begin(), animation.end());  // after the signature and the header
  return png;
}

// The WebP picture with its key frame's size fields claiming width x height,
// cut off a few bytes after them.
avclip::Bytes CutWebp(avclip::Bytes webp, uint32_t width, uint32_t height) {
  static const uint8_t kStart[] = {0x9D, 0x01, 0x2A};
  const auto at = std::search(webp.begin(), webp.end(), std::begin(kStart), std::end(kStart));
  if (at - webp.begin() + 24 > static_cast<ptrdiff_t>(webp.size())) return {};
  const size_t size = static_cast<size_t>(at - webp.begin()) + 3;
  webp[size] = static_cast<uint8_t>(width), webp[size + 1] = static_cast<uint8_t>(width >> 8);
  webp[size + 2] = static_cast<uint8_t>(height), webp[size + 3] = static_cast<uint8_t>(height >> 8);
  webp.resize(size + 20);
  return webp;
}

// A raw MJPEG stream with its first frame padded by a comment to `bytes`
// bytes.
avclip::Bytes PadFirstFrame(avclip::Bytes mjpeg, size_t bytes) {
  size_t second = 2;
  while (second + 1 < mjpeg.size() && !(mjpeg[second] == 0xFF && mjpeg[second + 1] == 0xD8)) ++second;
  if (second + 4 > bytes) return {};
  const size_t add = bytes - second;
  avclip::Bytes comment = {0xFF, 0xFE, static_cast<uint8_t>((add - 2) >> 8), static_cast<uint8_t>(add - 2)};
  comment.resize(add, ' ');
  mjpeg.insert(mjpeg.begin() + 2, comment.begin(), comment.end());
  return mjpeg;
}

class GraphTest : public DShowTest {
 protected:
  void SetUp() override {
    DShowTest::SetUp();
    clip_ = avclip::MakeClip(MovieClip());
    ASSERT_FALSE(clip_.empty());
    reference_ = avclip::DecodePictures(clip_);
    ASSERT_EQ(reference_.size(), 12u);
    path_ = WriteClip("clip.avi", clip_);
  }

  static void ExpectSamePicture(const avclip::Picture& got, const avclip::Picture& want, size_t index) {
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    EXPECT_TRUE(got.pixels == want.pixels) << "frame " << index << " differs from libavcodec's decode";
  }

  void TearDown() override {
    if (catcher_ != nullptr) catcher_->Release();
    if (graph_ != nullptr) graph_->Release();
    DShowTest::TearDown();
  }

  // A graph with a frame catcher that has rendered the clip.
  void Build() {
    graph_ = NewGraph();
    catcher_ = new FrameCatcher();
    catcher_->AddRef();
    ASSERT_EQ(graph_->AddFilter(catcher_, u"Catcher"), S_OK);
    ASSERT_EQ(graph_->RenderFile(Wide(path_).c_str(), nullptr), S_OK);
  }

  avclip::Bytes clip_;
  std::vector<avclip::Picture> reference_;
  std::string path_;
  IGraphBuilder* graph_ = nullptr;
  FrameCatcher* catcher_ = nullptr;
};

TEST_F(GraphTest, RenderFileEndsTheVideoInTheRendererOfTheGraphAndTheSoundInTheAudioRenderer) {
  ASSERT_NO_FATAL_FAILURE(Build());
  IGraphBuilder* graph = graph_;
  FrameCatcher* catcher = catcher_;
  const auto names = FilterNames(graph);
  EXPECT_TRUE(Contains(names, u"Catcher"));
  EXPECT_TRUE(Contains(names, Wide(path_)));
  EXPECT_TRUE(Contains(names, u"AV Splitter"));
  EXPECT_TRUE(Contains(names, u"AV Video Decoder"));
  EXPECT_TRUE(Contains(names, u"AV Audio Decoder"));
  EXPECT_TRUE(Contains(names, u"Default DirectSound Device"));
  EXPECT_EQ(names.size(), 6u);

  // The renderer takes RGB24 of the clip's size.
  AM_MEDIA_TYPE type;
  ASSERT_EQ(catcher->InputPin()->ConnectionMediaType(&type), S_OK);
  EXPECT_EQ(type.subtype, MEDIASUBTYPE_RGB24);
  VIDEOINFOHEADER info;
  memcpy(&info, type.pbFormat, sizeof info);
  EXPECT_EQ(info.bmiHeader.biWidth, 48);
  EXPECT_EQ(info.bmiHeader.biHeight, 32);
  FreeMediaType(type);

  auto* seeking = Query<IMediaSeeking>(graph, IID_IMediaSeeking);
  LONGLONG duration = 0, stop = 0, current = -1;
  EXPECT_EQ(seeking->GetDuration(&duration), S_OK);
  EXPECT_NEAR(static_cast<double>(duration), 12 * kFrameMicroseconds * 10.0, 300000.0);
  EXPECT_EQ(seeking->GetStopPosition(&stop), S_OK);
  EXPECT_EQ(stop, duration);
  EXPECT_EQ(seeking->GetCurrentPosition(&current), S_OK);
  EXPECT_EQ(current, 0);
  seeking->Release();
}

TEST_F(GraphTest, FramesComeWhenTheClockReachesThemAndEqualLibavcodecsDecode) {
  ASSERT_NO_FATAL_FAILURE(Build());
  IGraphBuilder* graph = graph_;
  FrameCatcher* catcher = catcher_;
  auto* control = Query<IMediaControl>(graph, IID_IMediaControl);
  auto* events = Query<IMediaEvent>(graph, IID_IMediaEvent);
  ASSERT_EQ(control->Run(), S_OK);
  for (size_t i = 0; i < reference_.size(); ++i) {
    ASSERT_TRUE(catcher->WaitFor(i + 1)) << "frame " << i << " never came";
    // The next one waits for its time.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(catcher->Count(), i + 1);
    const avclip::Picture got = catcher->Frame(i);
    EXPECT_EQ(got.time, reference_[i].time);
    ExpectSamePicture(got, reference_[i], i);
    Advance(kFrameMicroseconds);
  }
  long code = 0;
  HRESULT hr = E_ABORT;
  for (int i = 0; i < 200 && hr == E_ABORT; ++i) {
    Advance(kFrameMicroseconds);
    hr = events->WaitForCompletion(50, &code);
  }
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  // At the end the position is the stop position.
  auto* seeking = Query<IMediaSeeking>(graph, IID_IMediaSeeking);
  LONGLONG current = 0, stop = 0;
  seeking->GetCurrentPosition(&current);
  seeking->GetStopPosition(&stop);
  EXPECT_EQ(current, stop);
  EXPECT_EQ(control->Stop(), S_OK);
  seeking->Release();
  events->Release();
  control->Release();
}

// The first frame at or after the time, waited for.
void ExpectFrameAt(FrameCatcher* catcher, size_t count, const avclip::Picture& want) {
  ASSERT_TRUE(catcher->WaitFor(count)) << "no frame " << count;
  const avclip::Picture got = catcher->Frame(count - 1);
  EXPECT_EQ(got.time, want.time);
  EXPECT_TRUE(got.pixels == want.pixels) << "the frame at " << want.time;
}

TEST_F(GraphTest, ASeekShowsTheFrameOfThePositionAndPauseHoldsTheClock) {
  ASSERT_NO_FATAL_FAILURE(Build());
  IGraphBuilder* graph = graph_;
  FrameCatcher* catcher = catcher_;
  auto* control = Query<IMediaControl>(graph, IID_IMediaControl);
  auto* seeking = Query<IMediaSeeking>(graph, IID_IMediaSeeking);
  ASSERT_EQ(control->Run(), S_OK);
  ExpectFrameAt(catcher, 1, reference_[0]);
  Advance(kFrameMicroseconds);
  ExpectFrameAt(catcher, 2, reference_[1]);

  // A seek while running: the frame of the position comes at once (frames
  // before it in its group of pictures are decoded but not shown).
  LONGLONG to = reference_[7].time;
  ASSERT_EQ(seeking->SetPositions(&to, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  ExpectFrameAt(catcher, 3, reference_[7]);
  // As far as the slowest renderer: the sound may start a little earlier.
  LONGLONG current = 0;
  seeking->GetCurrentPosition(&current);
  EXPECT_LE(current, reference_[7].time);
  EXPECT_GT(current, reference_[7].time - 300000);
  Advance(kFrameMicroseconds);
  ExpectFrameAt(catcher, 4, reference_[8]);

  // Paused, the clock moves on and no frame comes; running again, the
  // stream goes on from where it stood.
  ASSERT_EQ(control->Pause(), S_OK);
  Advance(10 * kFrameMicroseconds);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(catcher->Count(), 4u);
  ASSERT_EQ(control->Run(), S_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(catcher->Count(), 4u);
  Advance(kFrameMicroseconds);
  ExpectFrameAt(catcher, 5, reference_[9]);

  // A seek while paused shows its frame at once, as the picture of the pause.
  ASSERT_EQ(control->Pause(), S_OK);
  to = reference_[2].time;
  ASSERT_EQ(seeking->SetPositions(&to, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  ExpectFrameAt(catcher, 6, reference_[2]);
  ASSERT_EQ(control->Run(), S_OK);
  Advance(kFrameMicroseconds);
  ExpectFrameAt(catcher, 7, reference_[3]);
  EXPECT_EQ(control->Stop(), S_OK);
  seeking->Release();
  control->Release();
}

TEST_F(GraphTest, WithoutAClockEveryFrameComesAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Build());
  IGraphBuilder* graph = graph_;
  FrameCatcher* catcher = catcher_;
  auto* filter = Query<IMediaFilter>(graph, IID_IMediaFilter);
  auto* control = Query<IMediaControl>(graph, IID_IMediaControl);
  auto* events = Query<IMediaEvent>(graph, IID_IMediaEvent);
  ASSERT_EQ(filter->SetSyncSource(nullptr), S_OK);
  long code = 0;
  EXPECT_EQ(events->WaitForCompletion(0, &code), VFW_E_WRONG_STATE);
  ASSERT_EQ(control->Run(), S_OK);
  EXPECT_EQ(events->WaitForCompletion(20000, &code), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  ASSERT_EQ(catcher->Count(), reference_.size());
  for (size_t i = 0; i < reference_.size(); ++i) EXPECT_TRUE(catcher->Frame(i).pixels == reference_[i].pixels) << i;
  control->Stop();
  events->Release();
  control->Release();
  filter->Release();
}

TEST_F(GraphTest, ConnectPutsTheFiltersBetweenThatTheTwoPinsNeed) {
  IGraphBuilder* graph = NewGraph();
  auto* catcher = new FrameCatcher();
  catcher->AddRef();
  graph->AddFilter(catcher, u"Catcher");
  IBaseFilter* source = nullptr;
  ASSERT_EQ(graph->AddSourceFilter(Wide(path_).c_str(), u"Source", &source), S_OK);
  IPin* output = nullptr;
  ASSERT_EQ(source->FindPin(u"Output", &output), S_OK);
  ASSERT_EQ(graph->Connect(output, catcher->InputPin()), S_OK);
  EXPECT_EQ(FilterNames(graph), (std::vector<std::u16string>{u"Catcher", u"Source", u"AV Splitter", u"AV Video Decoder"}));
  EXPECT_EQ(graph->Render(output), VFW_E_ALREADY_CONNECTED);
  // Removing a filter takes its connections with it.
  IBaseFilter* splitter = nullptr;
  ASSERT_EQ(graph->FindFilterByName(u"AV Splitter", &splitter), S_OK);
  EXPECT_EQ(graph->RemoveFilter(splitter), S_OK);
  IPin* peer = nullptr;
  EXPECT_EQ(output->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
  splitter->Release();
  output->Release();
  source->Release();
  catcher->Release();
  graph->Release();
}

TEST_F(GraphTest, FilesThatCannotBeRenderedLeaveTheGraphAsItWas) {
  avclip::ClipOptions silentOptions = MovieClip();
  silentOptions.audio = AV_CODEC_ID_NONE;
  const std::string silent = WriteClip("silent.avi", avclip::MakeClip(silentOptions));
  avclip::Bytes noise(3000);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 7919 >> 3);
  struct Case {
    std::string path;
    bool withRenderer;
    HRESULT want;
  };
  const auto made = [&](const char* name, const avclip::Bytes& bytes) {
    EXPECT_FALSE(bytes.empty()) << name << " could not be made";
    return WriteClip(name, bytes);
  };
  const avclip::Bytes webp = Pictures(AV_CODEC_ID_WEBP, "image2pipe", AV_PIX_FMT_YUV420P, 1, "libwebp");
  const Case cases[] = {
      {dir_.path() + "/missing.avi", true, VFW_E_NOT_FOUND},
      // Pictures are not movies.
      {WriteClip("picture.png", TwoByTwoPng()), true, VFW_E_CANNOT_RENDER},
      {WriteClip("picture.bmp", TwoByTwoBmp()), true, VFW_E_CANNOT_RENDER},
      {made("picture.jpg", Pictures(AV_CODEC_ID_MJPEG, "mjpeg", AV_PIX_FMT_YUVJ420P, 1)), true, VFW_E_CANNOT_RENDER},
      {made("picture.webp", webp), true, VFW_E_CANNOT_RENDER},
      // Nor are animations of one frame.
      {made("picture.gif", Pictures(AV_CODEC_ID_GIF, "gif", AV_PIX_FMT_RGB8, 1)), true, VFW_E_CANNOT_RENDER},
      {made("picture.apng", OneFrameApng(Pictures(AV_CODEC_ID_APNG, "apng", AV_PIX_FMT_RGB24, 1))), true,
       VFW_E_CANNOT_RENDER},
      // Movies whose first frame does not decode, claiming 8192 x 8192.
      {made("cut.gif", CutGif(8192, 8192)), true, VFW_E_CANNOT_RENDER},
      {made("cut.apng", CutApng(8192, 8192)), true, VFW_E_CANNOT_RENDER},
      {made("cut.webp", CutWebp(webp, 8192, 8192)), true, VFW_E_CANNOT_RENDER},
      {WriteClip("noise.avi", noise), true, VFW_E_CANNOT_RENDER},
      {WriteClip("empty.avi", {}), true, VFW_E_CANNOT_RENDER},
      {WriteClip("cut.avi", avclip::Bytes(clip_.begin(), clip_.begin() + 100)), true, VFW_E_CANNOT_RENDER},
      // Video with nowhere to go: nothing renders it.
      {silent, false, VFW_E_CANNOT_RENDER},
      // Its sound renders, its video does not.
      {path_, false, VFW_S_PARTIAL_RENDER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    IGraphBuilder* graph = NewGraph();
    auto* catcher = new FrameCatcher();
    catcher->AddRef();
    if (c.withRenderer) graph->AddFilter(catcher, u"Catcher");
    EXPECT_EQ(graph->RenderFile(Wide(c.path).c_str(), nullptr), c.want);
    if (FAILED(c.want)) {
      EXPECT_EQ(FilterNames(graph).size(), c.withRenderer ? 1u : 0u);
      EXPECT_FALSE(catcher->InputPin()->IsConnected());
    }
    catcher->Release();
    graph->Release();
  }
}

// Refused, a file that claims 8192 x 8192 has made no picture of that size
// on the way: neither libavformat's look at its streams nor the splitter's
// look for its first frames decodes a frame bigger than the file can hold.
TEST_F(GraphTest, RefusedClaimsOfHugeFramesMakeNoRoomForThem) {
  const std::string files[] = {WriteClip("cut.gif", CutGif(8192, 8192)), WriteClip("cut.apng", CutApng(8192, 8192))};
  ASSERT_LT(CutGif(8192, 8192).size(), 64u);
  ASSERT_LT(CutApng(8192, 8192).size(), 128u);
  const auto render = [&](const std::string& path) {
    IGraphBuilder* graph = NewGraph();
    auto* catcher = new FrameCatcher();
    catcher->AddRef();
    graph->AddFilter(catcher, u"Catcher");
    EXPECT_EQ(graph->RenderFile(Wide(path).c_str(), nullptr), VFW_E_CANNOT_RENDER);
    catcher->Release();
    graph->Release();
  };
  // Once each first: the libraries and their tables.
  for (const std::string& path : files) render(path);
  constexpr long kPeakSlackKb = 8 * 1024;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const long before = ProcStatusKb("VmRSS");
    ASSERT_TRUE(ResetResidentPeak());
    ASSERT_LE(ProcStatusKb("VmHWM"), before + 1024) << "the peak of the resident set cannot be reset";
    render(path);
    EXPECT_LE(ProcStatusKb("VmHWM") - before, kPeakSlackKb);
  }
}

// Animated pictures and raw MJPEG play as movies, whichever of libavformat's
// readers takes them, each frame the size of the pictures and equal to
// libavcodec's own decode.
TEST_F(GraphTest, AnimatedPicturesAndRawMjpegPlayEveryFrame) {
  const avclip::Bytes mjpeg = Pictures(AV_CODEC_ID_MJPEG, "mjpeg", AV_PIX_FMT_YUVJ420P, 10);
  // Its first frame 4096 bytes long, the stream is taken for a single JPEG
  // picture by libavformat's probe.
  const avclip::Bytes padded = PadFirstFrame(mjpeg, 4096);
  ASSERT_EQ(avclip::ReaderOf(padded), "jpeg_pipe");
  struct Case {
    const char* name;
    avclip::Bytes bytes;
  };
  const Case cases[] = {
      {"ten.gif", Pictures(AV_CODEC_ID_GIF, "gif", AV_PIX_FMT_RGB8, 10)},
      {"ten.apng", Pictures(AV_CODEC_ID_APNG, "apng", AV_PIX_FMT_RGB24, 10)},
      // Ten WebP pictures one after the other.
      {"ten.webp", Pictures(AV_CODEC_ID_WEBP, "image2pipe", AV_PIX_FMT_YUV420P, 10, "libwebp")},
      {"ten.mjpeg", mjpeg},
      {"padded.mjpeg", padded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    const std::vector<avclip::Picture> want = avclip::DecodePictures(c.bytes);
    ASSERT_EQ(want.size(), 10u);
    IGraphBuilder* graph = NewGraph();
    auto* catcher = new FrameCatcher();
    catcher->AddRef();
    graph->AddFilter(catcher, u"Catcher");
    auto* filter = Query<IMediaFilter>(graph, IID_IMediaFilter);
    auto* control = Query<IMediaControl>(graph, IID_IMediaControl);
    auto* events = Query<IMediaEvent>(graph, IID_IMediaEvent);
    EXPECT_EQ(graph->RenderFile(Wide(WriteClip(c.name, c.bytes)).c_str(), nullptr), S_OK);
    EXPECT_EQ(filter->SetSyncSource(nullptr), S_OK);
    long code = 0;
    if (catcher->InputPin()->IsConnected() && control->Run() == S_OK) {
      EXPECT_EQ(events->WaitForCompletion(20000, &code), S_OK);
      control->Stop();
    } else {
      ADD_FAILURE() << "did not play";
    }
    EXPECT_EQ(catcher->Count(), want.size());
    for (size_t i = 0; i < std::min(catcher->Count(), want.size()); ++i) {
      const avclip::Picture got = catcher->Frame(i);
      EXPECT_EQ(got.width, kPictureWidth);
      EXPECT_EQ(got.height, kPictureHeight);
      EXPECT_TRUE(got.pixels == want[i].pixels) << "frame " << i << " differs from libavcodec's decode";
    }
    events->Release();
    control->Release();
    filter->Release();
    catcher->Release();
    graph->Release();
  }
}

TEST_F(GraphTest, TheSoundTrackPlaysThroughTheSoundDeviceAtTheVolumeSet) {
  PlatformSoundUseManualClock(true);
  avclip::ClipOptions tone = MovieClip();
  tone.video = AV_CODEC_ID_NONE;
  tone.frames = 25;  // one second
  const std::string path = WriteClip("tone.avi", avclip::MakeClip(tone));
  IGraphBuilder* graph = NewGraph();
  ASSERT_EQ(graph->RenderFile(Wide(path).c_str(), nullptr), S_OK);
  EXPECT_TRUE(Contains(FilterNames(graph), u"Default DirectSound Device"));
  auto* control = Query<IMediaControl>(graph, IID_IMediaControl);
  auto* audio = Query<IBasicAudio>(graph, IID_IBasicAudio);
  long volume = 1;
  EXPECT_EQ(audio->get_Volume(&volume), S_OK);
  EXPECT_EQ(volume, 0);
  ASSERT_EQ(control->Run(), S_OK);
  // The device's output as it stands (8-bit samples are unsigned).
  const WAVEFORMATEX out = PlatformSoundOutputFormat();
  const uint32_t step = out.nSamplesPerSec / 100;  // 10 ms
  std::vector<uint8_t> mixed(static_cast<size_t>(step) * out.nBlockAlign);
  auto loudest = [&] {
    Advance(10000);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    PlatformSoundRender(mixed.data(), step);
    int peak = 0;
    for (size_t i = 0; i < mixed.size(); i += out.wBitsPerSample / 8) {
      const int v = out.wBitsPerSample == 8 ? (mixed[i] - 128) * 256
                                            : static_cast<int16_t>(mixed[i] | mixed[i + 1] << 8);
      peak = std::max(peak, std::abs(v));
    }
    return peak;
  };
  int heard = 0;
  for (int i = 0; i < 40 && heard < 1000; ++i) heard = std::max(heard, loudest());
  EXPECT_GE(heard, 1000) << "the tone never reached the device";
  // At the quietest volume nothing is heard.
  ASSERT_EQ(audio->put_Volume(-10000), S_OK);
  int quiet = 0;
  for (int i = 0; i < 10; ++i) quiet = std::max(quiet, loudest());
  EXPECT_LE(quiet, 256);
  EXPECT_EQ(audio->put_Volume(1), E_INVALIDARG);
  control->Stop();
  audio->Release();
  control->Release();
  graph->Release();
  PlatformSoundUseManualClock(false);
}

}  // namespace
