// The Ogg Vorbis opener of the sound decoder: vorbisfile over the decoder's
// stream, serving 16-bit signed little-endian PCM. One vorbisfile build
// serves plain files and movie files alike: it passes over the logical
// streams that are not Vorbis (a movie's Theora video) on its own.
//
// A chained file (links one after another, as two files written end to end
// give) plays every link in order in the first link's format: the sound
// buffers hold one format. A link of another channel count is mixed to it
// (mono doubled, stereo and more averaged to mono, the front pair of more
// channels taken for stereo) and a link of another rate is resampled to it
// by linear interpolation, so that it keeps its pitch and length. When the
// first link has more than two channels (no sound buffer takes it) the data
// ends before a link of another format.
//
// What a file says of itself is checked before anything rests on it: a
// link may claim no more frames than its bytes can hold, rates are
// converted only between those a sound buffer plays (so that one link's
// frame never makes more than a couple of thousand of another's), and the
// whole must be countable in 32-bit bytes; a file that fails is refused
// with a log line. Even then a link's last page may claim more frames than
// the link decodes to, or fewer: each link gives the frames it decodes to,
// cut to its claim, and what it gives is counted before its length is told
// (or a seek rests on it). The count reads the packets' first bytes and the
// pages' granule positions (CountOggVorbisFrames), no audio; a file whose
// pages it cannot vouch for (a damaged one) is counted on a decode. A whole
// decode counts as it goes (one decode, not two). The length announced is
// the length delivered, and no block is sized by frames that are not there.
//
// A stream sound asks for the count on a thread of its own
// (StartOggVorbisCount), which reads the decoder's stream from a place of
// its own while the sound thread refills from it: every use of the stream
// holds the decoder's stream lock, never the sound lock.
//
// libvorbis takes setup headers whose codebooks it cannot decode with, and
// finds out only once it decodes (vorbis_setup.h): it divides by zero, or
// never ends; and as it reads a header it makes room for every codeword
// the header claims, millions from a few bytes. vorbisfile reads the setup
// header of every link it finds as it opens. So before vorbisfile first
// sees the stream, the stream is read through once, and the setup header
// of every Vorbis stream in it is walked, wherever vorbisfile could find
// it (ScanOggVorbisSetups). A file whose first link holds a header refused
// there is refused with a log line; otherwise every vorbisfile of the
// decoder is shown only the bytes before the first such link, and the data
// ends before it. The pass is made once, at the open.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "library/core/log.h"
#include "library/core/memory.h"
#include "library/file/memory_stream.h"
#include "library/sound/sound_decoder.h"
#include "library/sound/vorbis_setup.h"
#include "platform/dsound/dsound.h"
#include "platform/win32/win32_sync.h"

namespace {

constexpr uint32_t kBlockBytes = 4096;
constexpr int kBytesPerSample = 2;
// Holes (lost pages) in a row that a block read passes over before it takes
// the data for ended.
constexpr int kHolesSkipped = 64;
// The most frames a link's bytes can decode to: a Vorbis packet gives at
// most half of the longest block (8192 samples), and takes at least two
// bytes of the file (one of data, one in its page's segment table).
constexpr int64_t kMaxFramesPerByte = 2048;
// The rates a link of another rate than the first may be converted between.
constexpr long kMinConvertedRate = DSBFREQUENCY_MIN;
constexpr long kMaxConvertedRate = DSBFREQUENCY_MAX;
// vorbisfile may land a seek past its target in a later link of a chain:
// the seek is made again this far before the target, then from the start,
// and the frames between passed over.
constexpr int64_t kSeekBackoffs[] = {0, 4096, 65536};

// What the decoder's vorbisFile points at.
struct VorbisState {
  OggVorbis_File file;  // first: vorbisFile is vorbisfile's state too (the fuzz target reads it so)
  int64_t shownEnd;     // the bytes of the stream every vorbisfile of the decoder is shown; -1 until read through
  // Held over each use of the decoder's stream: a count of the links may
  // read it meanwhile on a thread of its own, from a place of its own that
  // it leaves before it lets go (OwnReader), so that the decoder finds the
  // stream where it left it.
  CRITICAL_SECTION streamLock;
};

OggVorbis_File* State(SoundDecoder* d) { return &static_cast<VorbisState*>(d->vorbisFile)->file; }

int64_t ShownEnd(const SoundDecoder* d) {
  return d->vorbisFile != nullptr ? static_cast<const VorbisState*>(d->vorbisFile)->shownEnd : -1;
}

CRITICAL_SECTION* StreamLock(SoundDecoder* d) { return &static_cast<VorbisState*>(d->vorbisFile)->streamLock; }

struct StreamHold {
  explicit StreamHold(CRITICAL_SECTION* lock) : lock_(lock) { EnterCriticalSection(lock_); }
  ~StreamHold() { LeaveCriticalSection(lock_); }
  StreamHold(const StreamHold&) = delete;
  StreamHold& operator=(const StreamHold&) = delete;

 private:
  CRITICAL_SECTION* lock_;
};

size_t ReadCallback(void* buffer, size_t size, size_t count, void* source) {
  auto* d = static_cast<SoundDecoder*>(source);
  if (d == nullptr) return static_cast<size_t>(-1);
  if (size > UINT32_MAX || count > UINT32_MAX) return 0;
  StreamHold hold(StreamLock(d));
  const int64_t end = ShownEnd(d);
  if (end >= 0 && size != 0) {
    const int32_t at = d->stream.Tell(d->streamHandle);
    if (at < 0 || at >= end) return 0;
    count = std::min<size_t>(count, static_cast<size_t>(end - at) / size);
  }
  return d->stream.Read(buffer, static_cast<uint32_t>(size), static_cast<uint32_t>(count), d->streamHandle);
}

int SeekCallback(void* source, ogg_int64_t offset, int whence) {
  auto* d = static_cast<SoundDecoder*>(source);
  if (d == nullptr) return -1;
  const int64_t end = ShownEnd(d);
  if (end >= 0 && whence == SEEK_END) {
    offset += end;
    whence = SEEK_SET;
  }
  StreamHold hold(StreamLock(d));
  // The streams address 32 bits.
  return d->stream.Seek(d->streamHandle, static_cast<int32_t>(offset), whence);
}

int CloseCallback(void*) { return 0; }  // the stream stays with the decoder

long TellCallback(void* source) {
  auto* d = static_cast<SoundDecoder*>(source);
  if (d == nullptr) return -1;
  StreamHold hold(StreamLock(d));
  return d->stream.Tell(d->streamHandle);
}

struct LinkFormat {
  int channels;
  long rate;
};

bool LinkFormatOf(OggVorbis_File* vf, int link, LinkFormat* f) {
  const vorbis_info* info = ov_info(vf, link);
  if (info == nullptr || info->channels < 1 || info->channels > 255 || info->rate <= 0) return false;
  *f = {info->channels, info->rate};
  return true;
}

bool LinkFormatOf(SoundDecoder* d, int link, LinkFormat* f) { return LinkFormatOf(State(d), link, f); }

bool SameFormat(const SoundDecoder* d, const LinkFormat& f) {
  return f.channels == d->format.nChannels && f.rate == static_cast<long>(d->format.nSamplesPerSec);
}

bool ConvertibleRate(long rate) { return rate >= kMinConvertedRate && rate <= kMaxConvertedRate; }

// The frames a link of `frames` frames at `rate` gives at the output rate:
// one for every position k x rate / outRate before its last frame. The
// frames are at most kMaxFramesPerByte x 2^31 and differing rates at most
// kMaxConvertedRate, so the product stays far within 64 bits.
int64_t ConvertedFrames(int64_t frames, long rate, long outRate) {
  if (rate == outRate || frames <= 0) return frames > 0 ? frames : 0;
  return ((frames - 1) * outRate + rate - 1) / rate;
}

// One frame of a link in the output's channels (one or two).
void MapChannels(const int16_t* in, int inChannels, int outChannels, int32_t out[2]) {
  if (inChannels == outChannels) {
    out[0] = in[0];
    if (outChannels == 2) out[1] = in[1];
  } else if (outChannels == 1) {
    int32_t sum = 0;
    for (int c = 0; c < inChannels; ++c) sum += in[c];
    out[0] = sum / inChannels;
  } else if (inChannels == 1) {
    out[0] = out[1] = in[0];
  } else {
    // Vorbis orders three and five to eight channels L, C, R, ...; four as
    // L, R, rear L, rear R.
    const int right = inChannels == 4 || inChannels > 8 ? 1 : 2;
    out[0] = in[0];
    out[1] = in[right];
  }
}

// Output frames of the link being read (its format f) from the frames held
// and the scratch block, until the room is full, the scratch block is used
// up or the link has given every frame it announced (the rest of a link
// that decodes longer than it said is passed over). The frames written.
uint32_t TakeFrames(SoundDecoder* d, const LinkFormat& f, int16_t* out, uint32_t room) {
  const int outChannels = d->format.nChannels;
  const int64_t outRate = d->format.nSamplesPerSec;
  const int64_t limit = d->vorbisLinks[d->vorbisLink];
  const auto* in = reinterpret_cast<const int16_t*>(d->vorbisScratch);
  uint32_t written = 0;
  for (;;) {
    if (d->vorbisOutFrame >= limit) {
      d->vorbisScratchUsed = d->vorbisScratchFrames;
      return written;
    }
    if (f.rate == outRate) {
      const int64_t left = std::min<int64_t>(limit - d->vorbisOutFrame, d->vorbisScratchFrames - d->vorbisScratchUsed);
      const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(left, room - written));
      if (n == 0) return written;
      const int16_t* from = in + static_cast<size_t>(d->vorbisScratchUsed) * f.channels;
      int16_t* to = out + static_cast<size_t>(written) * outChannels;
      if (f.channels == outChannels) {
        memcpy(to, from, static_cast<size_t>(n) * outChannels * kBytesPerSample);
      } else {
        for (uint32_t i = 0; i < n; ++i) {
          int32_t x[2] = {0, 0};
          MapChannels(from + static_cast<size_t>(i) * f.channels, f.channels, outChannels, x);
          for (int c = 0; c < outChannels; ++c) to[static_cast<size_t>(i) * outChannels + c] = static_cast<int16_t>(x[c]);
        }
      }
      d->vorbisScratchUsed += n;
      d->vorbisInFrame += n;
      d->vorbisOutFrame += n;
      written += n;
      continue;
    }
    // Output frame k lies at k x rate / outRate input frames. With frames
    // j - 1 and j held (j = vorbisInFrame - 1), every k before frame j is
    // interpolated between the two; the next frame is taken after them.
    const int64_t at = d->vorbisOutFrame * f.rate;  // the position, in input frames x outRate
    if (d->vorbisHeldCount == 2 && at < (d->vorbisInFrame - 1) * outRate) {
      if (written == room) return written;
      const int64_t fraction = at - (d->vorbisInFrame - 2) * outRate;
      int16_t* to = out + static_cast<size_t>(written) * outChannels;
      for (int c = 0; c < outChannels; ++c) {
        const int64_t p = d->vorbisHeld[0][c];
        to[c] = static_cast<int16_t>(p + (d->vorbisHeld[1][c] - p) * fraction / outRate);
      }
      ++d->vorbisOutFrame;
      ++written;
      continue;
    }
    if (d->vorbisScratchUsed == d->vorbisScratchFrames) return written;
    d->vorbisHeld[0][0] = d->vorbisHeld[1][0];
    d->vorbisHeld[0][1] = d->vorbisHeld[1][1];
    MapChannels(in + static_cast<size_t>(d->vorbisScratchUsed) * f.channels, f.channels, outChannels,
                d->vorbisHeld[1]);
    ++d->vorbisScratchUsed;
    ++d->vorbisInFrame;
    if (d->vorbisHeldCount < 2) ++d->vorbisHeldCount;
  }
}

// The PCM bytes the links give, in 32 bits: the open refuses more.
uint32_t GivenBytes(const SoundDecoder* d) {
  int64_t frames = 0;
  for (int i = 0; i < d->vorbisLinkCount; ++i) frames += d->vorbisLinks[i];
  return static_cast<uint32_t>(frames * d->format.nBlockAlign);
}

// vorbisLinks now hold what each link gives.
void Counted(SoundDecoder* d) {
  d->vorbisCounted = 1;
  d->dataSize = GivenBytes(d);
}

// The pass over the stream reads the decoder's stream in order.
uint32_t ReadForScan(void* source, uint8_t* into, uint32_t size) {
  auto* d = static_cast<SoundDecoder*>(source);
  StreamHold hold(StreamLock(d));
  return d->stream.Read(into, 1, size, d->streamHandle);
}

// The stream's size, the stream left at its start; -1 when it cannot be had.
int32_t StreamSizeFromStart(SoundDecoder* d) {
  StreamHold hold(StreamLock(d));
  int32_t size = -1;
  if (d->stream.Seek(d->streamHandle, 0, SeekFromEnd) == 0) size = d->stream.Tell(d->streamHandle);
  return d->stream.Seek(d->streamHandle, 0, SeekFromStart) == 0 ? size : -1;
}

// The bytes of the stream vorbisfile may be shown, from a pass over the
// whole stream (see ScanOggVorbisSetups); 0 when it is not to see them. A
// link that ends them there is logged.
int64_t ScannedEnd(SoundDecoder* d) {
  const int32_t size = StreamSizeFromStart(d);
  if (size < 0) {
    WriteErrorLogFormat("Ogg Vorbis ファイルの大きさを得られません");
    return 0;
  }
  const OggVorbisScan scan = ScanOggVorbisSetups(ReadForScan, d, static_cast<uint32_t>(size));
  if (scan.stop == OggScanLinkRefused && scan.result == VorbisSetupUndecodable) {
    WriteErrorLogFormat("Ogg Vorbis ファイルのリンク %d は復号できません（コードブック %d: %s）", scan.link, scan.codebook,
                        scan.fault);
  } else if (scan.stop == OggScanLinkRefused) {
    WriteErrorLogFormat("Ogg Vorbis ファイルのリンク %d の設定ヘッダーを読めません（%s）", scan.link, scan.fault);
  } else if (scan.stop == OggScanInsidePage) {
    WriteErrorLogFormat("Ogg Vorbis ファイルの %u バイト目で、ほかのページの中から Vorbis ストリームが始まります",
                        scan.inside);
  } else if (scan.stop == OggScanNoMemory) {
    WriteErrorLogFormat("Ogg Vorbis ファイルを読むメモリが足りません");
  }
  return scan.end;
}

// Opens vorbisfile `vf` over the decoder's stream (from its first byte, to
// the end of the bytes it is shown) and stands it at the first sample of
// the first link: vorbisfile may leave the file elsewhere once it has
// measured it (a chained file at its last link). Every start of the decode
// comes through here, so that each gives the same decode: in a damaged
// file, where a seek lands, or whether it lands at all, depends on where
// vorbisfile stood. -1 when the stream is refused (`vf` holds nothing), 0
// when it is open but not at the first sample, 1.
int OpenAtStart(SoundDecoder* d, OggVorbis_File* vf) {
  auto* state = static_cast<VorbisState*>(d->vorbisFile);
  if (state->shownEnd < 0) state->shownEnd = ScannedEnd(d);
  const ov_callbacks callbacks = {ReadCallback, SeekCallback, CloseCallback, TellCallback};
  if (state->shownEnd == 0 || SeekCallback(d, 0, SEEK_SET) != 0 || ov_open_callbacks(d, vf, nullptr, 0, callbacks) != 0)
    return -1;
  return ov_pcm_seek(vf, 0) == 0 || ov_pcm_tell(vf) == 0 ? 1 : 0;
}

// The decoder's own vorbisfile, opened anew at the first sample.
bool OpenAtStart(SoundDecoder* d) {
  if (d->vorbisOpen) ov_clear(State(d));
  const int opened = OpenAtStart(d, State(d));
  d->vorbisOpen = opened >= 0 ? 1 : 0;
  return opened == 1;
}

// ---------------------------------------------------------------- counting the links

}  // namespace

// (Named, not file-local: a count on its own thread, OggVorbisCount, holds them.)
namespace ogg_counting {

// A reader of the decoder's stream from a place of its own: each read holds
// the stream lock, reads from its place, and puts the stream back where it
// stood; a memory stream's bytes, which never change, are read as they lie,
// without the lock. It reads the bytes vorbisfile is shown, and nothing
// once its count is told to stop.
struct OwnReader {
  StreamInterface stream;
  uintptr_t handle;
  CRITICAL_SECTION* lock;
  const uint8_t* image;  // a memory stream's bytes (as many as the end), or null
  int64_t position;
  int64_t end;
  const std::atomic<uint32_t>* stop;  // may be null
};

// What a count of the links rests on, taken from the decoder as it starts.
struct CountPlan {
  int links;        // the links played
  long outRate;
  int64_t* claims;  // each link's frames in the output format, as it claims them
  // As vorbisfile found them (null when it is not open): each played link's
  // rate, and the serial number of the Vorbis stream of each of the links.
  long* rates;
  int streams;
  long* serials;
};

}  // namespace ogg_counting

namespace {

using ogg_counting::CountPlan;
using ogg_counting::OwnReader;

OwnReader ReaderOf(SoundDecoder* d, const std::atomic<uint32_t>* stop) {
  OwnReader r{d->stream, d->streamHandle, StreamLock(d), nullptr, 0, ShownEnd(d), stop};
  if (d->stream.Read == MemoryStreamRead) {
    const auto* memory = reinterpret_cast<const MemoryStream*>(d->streamHandle);
    r.image = memory->data;
    r.end = std::min<int64_t>(r.end, memory->size);
  }
  return r;
}

uint32_t ReadOwn(OwnReader* r, void* into, uint32_t bytes) {
  if (r->stop != nullptr && r->stop->load() != 0) return 0;
  bytes = static_cast<uint32_t>(std::clamp<int64_t>(r->end - r->position, 0, bytes));
  if (bytes == 0) return 0;
  if (r->image != nullptr) {
    memcpy(into, r->image + r->position, bytes);
    r->position += bytes;
    return bytes;
  }
  uint32_t got = 0;
  {
    StreamHold hold(r->lock);
    const int32_t was = r->stream.Tell(r->handle);
    if (was >= 0) {
      if (r->stream.Seek(r->handle, static_cast<int32_t>(r->position), SeekFromStart) == 0)
        got = std::min(r->stream.Read(into, 1, bytes, r->handle), bytes);
      r->stream.Seek(r->handle, was, SeekFromStart);
    }
  }
  r->position += got;
  return got;
}

uint32_t ReadOwnForScan(void* source, uint8_t* into, uint32_t size) {
  return ReadOwn(static_cast<OwnReader*>(source), into, size);
}

size_t OwnReadCallback(void* buffer, size_t size, size_t count, void* source) {
  auto* r = static_cast<OwnReader*>(source);
  if (size == 0 || count == 0) return 0;
  const int64_t left = std::max<int64_t>(r->end - r->position, 0);
  const uint64_t whole = std::min<uint64_t>(count, static_cast<uint64_t>(left) / size);
  return ReadOwn(r, buffer, static_cast<uint32_t>(whole * size)) / size;
}

// Within the bytes shown, as the decoder's stream lands a seek within its
// own bytes.
int OwnSeekCallback(void* source, ogg_int64_t offset, int whence) {
  auto* r = static_cast<OwnReader*>(source);
  const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? r->position : whence == SEEK_END ? r->end : -1;
  if (base < 0 || offset < -(int64_t{1} << 40) || offset > (int64_t{1} << 40)) return -1;
  r->position = std::clamp<int64_t>(base + offset, 0, r->end);
  return 0;
}

long OwnTellCallback(void* source) { return static_cast<long>(static_cast<OwnReader*>(source)->position); }

bool MakePlan(SoundDecoder* d, CountPlan* plan) {
  const size_t links = static_cast<size_t>(std::max(d->vorbisLinkCount, 0));
  *plan = {d->vorbisLinkCount, static_cast<long>(d->format.nSamplesPerSec), nullptr, nullptr, 0, nullptr};
  plan->claims = static_cast<int64_t*>(TrackedAlloc(sizeof(int64_t) * std::max<size_t>(links, 1), __FILE__, __LINE__));
  if (plan->claims == nullptr) return false;
  for (size_t i = 0; i < links; ++i) plan->claims[i] = d->vorbisLinks[i];
  if (!d->vorbisOpen) return true;
  OggVorbis_File* vf = State(d);
  const size_t streams = static_cast<size_t>(std::max<long>(ov_streams(vf), 0));
  plan->rates = static_cast<long*>(TrackedAlloc(sizeof(long) * std::max<size_t>(links, 1), __FILE__, __LINE__));
  plan->serials = static_cast<long*>(TrackedAlloc(sizeof(long) * std::max<size_t>(streams, 1), __FILE__, __LINE__));
  if (plan->rates == nullptr || plan->serials == nullptr) return false;
  for (size_t i = 0; i < links; ++i) {
    LinkFormat f{};
    plan->rates[i] = LinkFormatOf(vf, static_cast<int>(i), &f) ? f.rate : 0;
  }
  plan->streams = static_cast<int>(streams);
  for (size_t i = 0; i < streams; ++i) plan->serials[i] = vf->serialnos[i];
  return true;
}

void FreePlan(CountPlan* plan) {
  TrackedFree(plan->claims);
  TrackedFree(plan->rates);
  TrackedFree(plan->serials);
  *plan = {};
}

// What each played link gives (its frames in the output format, into
// `out`), counted from its packets (CountOggVorbisFrames): the frames its
// decode gives, cut to its claim. False when the count cannot vouch for the
// file, or the decoder's vorbisfile does not stand to name its links.
bool PacketCount(const CountPlan& plan, OwnReader* reader, int64_t* out) {
  if (plan.serials == nullptr || plan.links < 1) return false;
  for (int i = 0; i < plan.links; ++i)
    if (plan.rates[i] <= 0) return false;
  reader->position = 0;
  const OggFrameCount c = CountOggVorbisFrames(ReadOwnForScan, reader, static_cast<uint32_t>(reader->end), plan.serials,
                                               plan.streams, plan.links, out);
  if (!c.certain) return false;
  for (int i = 0; i < plan.links; ++i)
    out[i] = std::min(plan.claims[i], ConvertedFrames(out[i], plan.rates[i], plan.outRate));
  return true;
}

// What each played link gives, into `out`: the decode from the first
// sample, block by block and link by link as ReadOggVorbisBlock takes it
// (the same holes passed over, the same ends), its frames counted and not
// kept, on a vorbisfile of its own over `reader`. A link that claims more
// than it holds then gives what it holds; the rest of one that holds more
// than it claims is passed over. False when the decode cannot be had, or
// the count is told to stop.
bool DecodeCount(const CountPlan& plan, OwnReader* reader, int64_t* out) {
  reader->position = 0;
  auto* vf = static_cast<OggVorbis_File*>(TrackedCalloc(sizeof(OggVorbis_File), __FILE__, __LINE__));
  const ov_callbacks callbacks = {OwnReadCallback, OwnSeekCallback, CloseCallback, OwnTellCallback};
  int opened = -1;
  if (vf != nullptr && reader->end > 0 && ov_open_callbacks(reader, vf, nullptr, 0, callbacks) == 0)
    opened = ov_pcm_seek(vf, 0) == 0 || ov_pcm_tell(vf) == 0 ? 1 : 0;
  bool counted = opened == 1;
  if (counted) {
    int current = -1, settled = 0;
    LinkFormat f{};
    int64_t frames = 0;
    for (int i = 0; i < plan.links; ++i) out[i] = plan.claims[i];
    // A link's frames in the output, once its decode is over; links that
    // gave nothing give nothing.
    const auto settle = [&](int upTo) {
      for (; settled < upTo; ++settled) {
        const int64_t got = settled == current ? ConvertedFrames(frames, f.rate, plan.outRate) : 0;
        out[settled] = std::min(out[settled], got);
      }
    };
    char block[kBlockBytes];  // (the decoder's scratch block holds frames its reads have not taken)
    for (int holes = 0;;) {
      if (reader->stop != nullptr && reader->stop->load() != 0) {
        counted = false;
        break;
      }
      int link = 0;
      const long got = ov_read(vf, block, static_cast<int>(kBlockBytes), 0, kBytesPerSample, 1, &link);
      if (got == OV_HOLE) {
        if (++holes > kHolesSkipped) break;
        continue;
      }
      LinkFormat g{};
      if (got <= 0 || link < 0 || link >= plan.links || link < current || !LinkFormatOf(vf, link, &g)) break;
      holes = 0;
      if (link != current) {
        settle(link);
        current = link;
        f = g;
        frames = 0;
      }
      frames += static_cast<uint32_t>(got) / static_cast<uint32_t>(f.channels * kBytesPerSample);
      // Past its claim the last link gives nothing more, and nothing follows.
      if (link == plan.links - 1 && frames >= ov_pcm_total(vf, link)) break;
    }
    settle(plan.links);
  }
  if (opened >= 0) ov_clear(vf);
  TrackedFree(vf);
  return counted;
}

// The counted frames are what each link gives from now on.
void Publish(SoundDecoder* d, const int64_t* out) {
  for (int i = 0; i < d->vorbisLinkCount; ++i) d->vorbisLinks[i] = out[i];
  Counted(d);
}

// A count of the links on a thread of its own (StartOggVorbisCount): first
// from the packets, and when those cannot vouch for the file, by a decode.
// Its reader reads the decoder's stream under the stream lock only, never
// the sound lock; the decoder's close stops it and waits for it.
enum CountStage { kCountingPackets = 0, kDecoding = 1, kCountDone = 2, kCountFailed = 3 };

}  // namespace

struct OggVorbisCount {
  std::atomic<int> references{1};  // the decoder's, and one for each ask waiting on it
  std::atomic<uint32_t> stop{0};
  std::atomic<int> stage{kCountingPackets};
  HANDLE thread = nullptr;
  HANDLE answered = nullptr;  // set once the packets are counted or found wanting
  CountPlan plan{};
  OwnReader reader{};
  int64_t* frames = nullptr;  // the result, each link's frames in the output format
};

namespace {

void FreeCount(OggVorbisCount* c) {
  FreePlan(&c->plan);
  TrackedFree(c->frames);
  if (c->answered != nullptr) CloseHandle(c->answered);
  c->~OggVorbisCount();
  TrackedFree(c);
}

void RunCount(OggVorbisCount* c) {
  if (PacketCount(c->plan, &c->reader, c->frames)) {
    c->stage.store(kCountDone);
    SetEvent(c->answered);
    return;
  }
  c->stage.store(kDecoding);
  SetEvent(c->answered);
  const bool counted = DecodeCount(c->plan, &c->reader, c->frames);
  if (!counted && c->stop.load() == 0) WriteErrorLogFormat("Ogg Vorbis ファイルの長さを数えられません");
  c->stage.store(counted ? kCountDone : kCountFailed);
}

DWORD CountThreadMain(LPVOID count) {
  RunCount(static_cast<OggVorbisCount*>(count));
  return 0;
}

// The decoder's count, once its thread has ended: published when it counted
// (and nothing else has since), dropped either way. Whether one ended.
bool EndCount(SoundDecoder* d) {
  auto* c = static_cast<OggVorbisCount*>(d->vorbisCount);
  if (c == nullptr) return false;
  const int stage = c->stage.load();
  if (stage != kCountDone && stage != kCountFailed) return false;
  if (c->thread != nullptr) {
    WaitForSingleObject(c->thread, INFINITE);  // it has done all it does
    CloseHandle(c->thread);
  }
  if (stage == kCountDone && !d->vorbisCounted) Publish(d, c->frames);
  if (stage == kCountFailed) d->vorbisCountFailed = 1;
  d->vorbisCount = nullptr;
  ReleaseOggVorbisCount(c);
  return true;
}

// Stops the decoder's count, if any, and waits for its thread.
void CancelCount(SoundDecoder* d) {
  auto* c = static_cast<OggVorbisCount*>(d->vorbisCount);
  if (c == nullptr) return;
  c->stop.store(1);
  if (c->thread != nullptr) {
    WaitForSingleObject(c->thread, INFINITE);
    CloseHandle(c->thread);
  }
  SetEvent(c->answered);  // (it answered already; an ask waits for nothing more)
  d->vorbisCount = nullptr;
  ReleaseOggVorbisCount(c);
}

// The links counted here and now (a count of their own thread that has
// ended is taken instead): from the packets, else, unless `packetsOnly`, by
// a decode. False when they cannot be counted so (after a log line, when a
// decode was tried).
bool CountLinks(SoundDecoder* d, bool packetsOnly = false) {
  if (EndCount(d) && d->vorbisCounted) return true;
  CountPlan plan{};
  OwnReader reader = ReaderOf(d, nullptr);
  auto* out = static_cast<int64_t*>(
      TrackedAlloc(sizeof(int64_t) * static_cast<size_t>(std::max(d->vorbisLinkCount, 1)), __FILE__, __LINE__));
  const bool counted = out != nullptr && MakePlan(d, &plan) &&
                       (PacketCount(plan, &reader, out) || (!packetsOnly && DecodeCount(plan, &reader, out)));
  if (counted) Publish(d, out);
  FreePlan(&plan);
  TrackedFree(out);
  if (!counted && !packetsOnly) WriteErrorLogFormat("Ogg Vorbis ファイルの長さを数えられません");
  return counted;
}

// Each link's frames in the output format, and the links played. False,
// after a log line, for a file whose lengths or rates cannot be trusted;
// false when memory runs out.
bool PlanLinks(SoundDecoder* d) {
  OggVorbis_File* vf = State(d);
  const long links = ov_streams(vf);
  // A stream that cannot say its length is refused.
  if (links < 1 || ov_pcm_total(vf, -1) < 0) return false;
  d->vorbisLinks = static_cast<int64_t*>(TrackedCalloc(sizeof(int64_t) * static_cast<size_t>(links), __FILE__, __LINE__));
  d->vorbisScratch = static_cast<uint8_t*>(TrackedAlloc(kBlockBytes, __FILE__, __LINE__));
  if (d->vorbisLinks == nullptr || d->vorbisScratch == nullptr) return false;
  const long outRate = static_cast<long>(d->format.nSamplesPerSec);
  // The decoder counts its PCM in 32-bit bytes.
  const int64_t mostFrames = INT32_MAX / d->format.nBlockAlign;
  int64_t total = 0;
  int count = 0;
  for (; count < links; ++count) {
    LinkFormat f{};
    const ogg_int64_t frames = ov_pcm_total(vf, count), bytes = ov_raw_total(vf, count);
    // The data ends before a link that cannot be read, and before one of
    // another format when the first has more channels than are converted.
    if (!LinkFormatOf(d, count, &f) || frames < 0 || bytes < 0) break;
    if (!SameFormat(d, f) && d->format.nChannels > 2) break;
    if (frames > kMaxFramesPerByte * bytes) {
      WriteErrorLogFormat("Ogg Vorbis ファイルのリンク %d の長さ %lld サンプルがそのデータ %lld バイトに収まりません", count,
                          static_cast<long long>(frames), static_cast<long long>(bytes));
      return false;
    }
    if (f.rate != outRate && (!ConvertibleRate(f.rate) || !ConvertibleRate(outRate))) {
      WriteErrorLogFormat("Ogg Vorbis ファイルのリンク %d の %ld Hz は %ld Hz に変換できません（%ld Hz から %ld Hz まで）", count,
                          f.rate, outRate, kMinConvertedRate, kMaxConvertedRate);
      return false;
    }
    d->vorbisLinks[count] = ConvertedFrames(frames, f.rate, outRate);
    total += d->vorbisLinks[count];
    if (total > mostFrames) {
      WriteErrorLogFormat("Ogg Vorbis ファイルのＰＣＭが %u バイトを超えます", static_cast<unsigned>(INT32_MAX));
      return false;
    }
  }
  d->vorbisLinkCount = count;
  d->vorbisCounted = 0;
  return true;
}

// Stands vorbisfile at or before the frame `target` of its whole decode (by
// its own count), with the frames between to be passed over. False when no
// seek lands there.
bool LandAtOrBefore(SoundDecoder* d, int64_t target) {
  OggVorbis_File* vf = State(d);
  for (const int64_t back : kSeekBackoffs) {
    const int64_t at = std::max<int64_t>(target - back, 0);
    if (ov_pcm_seek(vf, at) == 0) {
      const int64_t landed = ov_pcm_tell(vf);
      if (landed >= 0 && landed <= target) {
        d->vorbisSkip = target - landed;
        return true;
      }
    }
    if (at == 0) return false;
  }
  // From the start, where the decoder stood when it opened.
  if (ov_pcm_seek(vf, 0) != 0 || ov_pcm_tell(vf) != 0) return false;
  d->vorbisSkip = target;
  return true;
}

// Before the first read and after a seek: nothing decoded is held.
void ForgetDecoded(SoundDecoder* d) {
  d->vorbisScratchFrames = 0;
  d->vorbisScratchUsed = 0;
  d->vorbisHeldCount = 0;
  d->vorbisSkip = 0;
  d->vorbisAtEnd = 0;
}

}  // namespace

int OpenOggVorbisDecoder(SoundDecoder* d) {
  d->vorbisOpen = 0;
  auto* state = static_cast<VorbisState*>(TrackedCalloc(sizeof(VorbisState), __FILE__, __LINE__));
  if (state == nullptr) return -1;
  state->shownEnd = -1;
  InitializeCriticalSection(&state->streamLock);
  d->vorbisFile = state;
  d->vorbisLink = -1;
  d->vorbisInFrame = 0;
  d->vorbisOutFrame = 0;
  ForgetDecoded(d);
  // The decoder starts at the first sample of the first link.
  const vorbis_info* info = OpenAtStart(d) ? ov_info(&state->file, 0) : nullptr;
  if (info == nullptr || info->channels < 1 || info->channels > 255 || info->rate <= 0) {
    CloseOggVorbisDecoder(d);
    return -1;
  }
  WAVEFORMATEX& f = d->format;
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = static_cast<WORD>(info->channels);
  f.nSamplesPerSec = static_cast<DWORD>(info->rate);
  f.nBlockAlign = static_cast<WORD>(info->channels * kBytesPerSample);
  f.wBitsPerSample = 16;
  f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
  f.cbSize = 0;
  if (!PlanLinks(d)) {
    CloseOggVorbisDecoder(d);
    return -1;
  }
  d->bufferSize = kBlockBytes;
  d->dataSize = 0;  // until the links are counted
  d->kind = SoundDecoderOggVorbis;
  return 0;
}

int ReadOggVorbisBlock(SoundDecoder* d) {
  if (!d->vorbisOpen || d->vorbisAtEnd) return -1;
  const int outChannels = d->format.nChannels;
  const uint32_t room = d->bufferSize / d->format.nBlockAlign;
  auto* out = reinterpret_cast<int16_t*>(d->buffer);
  uint32_t written = 0;
  for (int holes = 0; written < room;) {
    if (d->vorbisLink >= 0) {
      LinkFormat f{};
      if (!LinkFormatOf(d, d->vorbisLink, &f)) {
        d->vorbisAtEnd = 1;
        break;
      }
      written += TakeFrames(d, f, out + static_cast<size_t>(written) * outChannels, room - written);
      if (written == room) break;
    }
    // The scratch block is used up: the next block of the decode.
    int link = 0;
    const long got = ov_read(State(d), reinterpret_cast<char*>(d->vorbisScratch), static_cast<int>(kBlockBytes), 0,
                             kBytesPerSample, 1, &link);
    if (got == OV_HOLE) {  // a gap in the data: the samples after it follow
      if (++holes > kHolesSkipped) {
        d->vorbisAtEnd = 1;
        break;
      }
      continue;
    }
    LinkFormat f{};
    // The end, a link that cannot be read, or one that is not played.
    if (got <= 0 || link < 0 || link >= d->vorbisLinkCount || !LinkFormatOf(d, link, &f)) {
      d->vorbisAtEnd = 1;
      break;
    }
    holes = 0;
    d->vorbisScratchFrames = static_cast<uint32_t>(got) / static_cast<uint32_t>(f.channels * kBytesPerSample);
    d->vorbisScratchUsed = 0;
    if (d->vorbisSkip > 0) {  // what a seek that landed early passes over
      const int64_t skipped = std::min<int64_t>(d->vorbisSkip, d->vorbisScratchFrames);
      d->vorbisScratchUsed = static_cast<uint32_t>(skipped);
      d->vorbisSkip -= skipped;
      if (d->vorbisSkip > 0) continue;
    }
    if (link != d->vorbisLink) {
      // A link met again (a later one sharing its serial number) ends the
      // data: each link is counted once.
      if (link < d->vorbisLink) {
        d->vorbisAtEnd = 1;
        break;
      }
      if (d->vorbisTally != nullptr && d->vorbisLink >= 0) d->vorbisTally[d->vorbisLink] = d->vorbisOutFrame;
      d->vorbisLink = link;
      d->vorbisInFrame = 0;
      d->vorbisOutFrame = 0;
      d->vorbisHeldCount = 0;
    }
  }
  if (written == 0) return -1;
  d->bufferValid = written * d->format.nBlockAlign;
  d->bufferOffset = 0;
  return 0;
}

int SeekOggVorbisDecoder(SoundDecoder* d, uint32_t sample) {
  if (d->vorbisFile != nullptr && sample == 0) {
    // The decode starts again as it started at the open.
    ForgetDecoded(d);
    d->vorbisLink = -1;
    d->vorbisInFrame = 0;
    d->vorbisOutFrame = 0;
    if (!OpenAtStart(d)) {
      WriteErrorLogFormat("Ogg Vorbis ファイルを先頭から開き直せません");
      d->vorbisAtEnd = 1;
    }
  } else if (d->vorbisOpen) {
    ForgetDecoded(d);
    // Past the last link nothing is read.
    d->vorbisAtEnd = 1;
    // The place of the sample rests on what each link gives, counted here
    // from the packets (a pass over the pages, no audio decoded). A file
    // they cannot vouch for is counted by a decode on a thread of its own,
    // started once the seek has read what it reads and not waited for (the
    // seek may come from a refill): until it ends, the place rests on what
    // the links claim, which is what a file that decodes whole gives.
    const bool countByDecode =
        !d->vorbisCounted && d->vorbisCount == nullptr && !d->vorbisCountFailed && !CountLinks(d, true);
    EndCount(d);
    // The link that holds the sample, the place in it, and the frame of the
    // link's own decode that place starts from.
    const int64_t outRate = d->format.nSamplesPerSec;
    int64_t rest = sample, base = 0;
    for (int link = 0; link < d->vorbisLinkCount; ++link) {
      if (rest < d->vorbisLinks[link]) {
        LinkFormat f{};
        if (!LinkFormatOf(d, link, &f)) break;
        const int64_t in = f.rate == outRate ? rest : rest * f.rate / outRate;
        if (!LandAtOrBefore(d, base + in)) {
          WriteErrorLogFormat("Ogg Vorbis ファイルのシークに失敗しました（サンプル %u）", sample);
          break;
        }
        d->vorbisAtEnd = 0;
        d->vorbisLink = link;
        d->vorbisInFrame = in;
        d->vorbisOutFrame = rest;
        break;
      }
      rest -= d->vorbisLinks[link];
      base += ov_pcm_total(State(d), link);
    }
    if (countByDecode) ReleaseOggVorbisCount(StartOggVorbisCount(d));
  }
  d->bufferValid = 0;
  d->bufferOffset = 0;
  const uint64_t position = static_cast<uint64_t>(d->format.nBlockAlign) * sample;
  d->pcmPosition = position > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(position);
  return 0;
}

int CloseOggVorbisDecoder(SoundDecoder* d) {
  CancelCount(d);
  if (d->vorbisOpen) ov_clear(State(d));
  d->vorbisOpen = 0;
  if (d->vorbisFile != nullptr) DeleteCriticalSection(StreamLock(d));
  TrackedFree(d->vorbisFile);
  TrackedFree(d->vorbisLinks);
  TrackedFree(d->vorbisScratch);
  d->vorbisFile = nullptr;
  d->vorbisLinks = nullptr;
  d->vorbisScratch = nullptr;
  return 0;
}

uint32_t GetOggVorbisPcmSize(SoundDecoder* d) {
  // Nothing is told of a length not counted.
  if (d->vorbisLinks == nullptr || (!d->vorbisCounted && !CountLinks(d))) return 0;
  return GivenBytes(d);
}

OggVorbisCount* StartOggVorbisCount(SoundDecoder* d) {
  if (d->kind != SoundDecoderOggVorbis || d->vorbisLinks == nullptr || d->vorbisCounted || d->vorbisCountFailed)
    return nullptr;
  auto* c = static_cast<OggVorbisCount*>(d->vorbisCount);
  if (c == nullptr) {
    void* room = TrackedCalloc(sizeof(OggVorbisCount), __FILE__, __LINE__);
    if (room == nullptr) return nullptr;
    c = new (room) OggVorbisCount();
    c->reader = ReaderOf(d, &c->stop);
    c->frames = static_cast<int64_t*>(
        TrackedAlloc(sizeof(int64_t) * static_cast<size_t>(std::max(d->vorbisLinkCount, 1)), __FILE__, __LINE__));
    c->answered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (c->frames == nullptr || c->answered == nullptr || !MakePlan(d, &c->plan)) {
      FreeCount(c);
      return nullptr;
    }
    d->vorbisCount = c;
    c->thread = CreateThread(nullptr, 0, CountThreadMain, c, 0, nullptr);
    if (c->thread == nullptr) RunCount(c);  // no thread to be had: the count is made here
  }
  // Only the count of the packets is waited for.
  if (c->stage.load() != kCountingPackets) return nullptr;
  c->references.fetch_add(1);
  return c;
}

void AwaitOggVorbisCount(OggVorbisCount* c) { WaitForSingleObject(c->answered, INFINITE); }

void ReleaseOggVorbisCount(OggVorbisCount* c) {
  if (c != nullptr && c->references.fetch_sub(1) == 1) FreeCount(c);
}

bool TakeOggVorbisCount(SoundDecoder* d) {
  if (d->kind != SoundDecoderOggVorbis) return true;
  EndCount(d);
  return d->vorbisCounted != 0;
}

bool CountOggVorbisPackets(SoundDecoder* d, int64_t* frames) {
  if (d->kind != SoundDecoderOggVorbis || d->vorbisLinks == nullptr) return false;
  CountPlan plan{};
  OwnReader reader = ReaderOf(d, nullptr);
  const bool counted = MakePlan(d, &plan) && PacketCount(plan, &reader, frames);
  FreePlan(&plan);
  return counted;
}

bool CountOggVorbisDecode(SoundDecoder* d, int64_t* frames) {
  if (d->kind != SoundDecoderOggVorbis || d->vorbisLinks == nullptr) return false;
  CountPlan plan{};
  OwnReader reader = ReaderOf(d, nullptr);
  const bool counted = MakePlan(d, &plan) && DecodeCount(plan, &reader, frames);
  FreePlan(&plan);
  return counted;
}

int DecodeWholeOggVorbis(SoundDecoder* d, void** data, uint32_t* size) {
  if (d->vorbisLinks == nullptr) return -1;
  SeekOggVorbisDecoder(d, 0);
  // A decode that could not start counts nothing.
  const bool started = d->vorbisOpen && !d->vorbisAtEnd;
  const uint32_t align = d->format.nBlockAlign;
  // The first block: what the links give when counted; else what they
  // claim, a converted link no more than its bytes could hold unconverted.
  // It grows (by doubles, to no more than the links claim) when a link
  // converted to a higher rate gives more, and is cut to what they gave.
  const uint64_t most = GivenBytes(d);
  uint64_t first = 0;
  for (int i = 0; i < d->vorbisLinkCount; ++i) {
    int64_t frames = d->vorbisLinks[i];
    if (!d->vorbisCounted) {
      const ogg_int64_t bytes = started ? ov_raw_total(State(d), i) : 0;
      frames = std::min<int64_t>(frames, kMaxFramesPerByte * std::max<ogg_int64_t>(bytes, 0));
    }
    first += static_cast<uint64_t>(frames) * align;
  }
  uint64_t capacity = std::min(first, most);
  auto* tally = static_cast<int64_t*>(
      TrackedCalloc(sizeof(int64_t) * static_cast<size_t>(std::max(d->vorbisLinkCount, 1)), __FILE__, __LINE__));
  auto* block = static_cast<uint8_t*>(TrackedAlloc(capacity == 0 ? 1 : capacity, __FILE__, __LINE__));
  if (tally == nullptr || block == nullptr) {
    TrackedFree(tally);
    TrackedFree(block);
    return -1;
  }
  d->vorbisTally = tally;
  uint64_t used = 0;
  bool grown = true;
  while (started && ReadOggVorbisBlock(d) == 0) {
    const uint32_t n = d->bufferValid;
    if (used + n > capacity) {
      capacity = std::min(std::max(capacity * 2, used + n), std::max(most, used + n));
      void* larger = TrackedRealloc(block, capacity, __FILE__, __LINE__);
      if (larger == nullptr) {
        grown = false;
        break;
      }
      block = static_cast<uint8_t*>(larger);
    }
    memcpy(block + used, d->buffer, n);
    used += n;
  }
  if (d->vorbisLink >= 0) tally[d->vorbisLink] = d->vorbisOutFrame;
  d->vorbisTally = nullptr;
  d->bufferValid = 0;
  d->bufferOffset = 0;
  if (!grown) {
    TrackedFree(tally);
    TrackedFree(block);
    d->vorbisAtEnd = 1;
    d->ended = 1;
    return -1;
  }
  // What each link gave is its length from now on.
  if (started) {
    for (int i = 0; i < d->vorbisLinkCount; ++i) d->vorbisLinks[i] = tally[i];
    Counted(d);
  }
  TrackedFree(tally);
  if (used != 0 && used < capacity) {
    if (void* smaller = TrackedRealloc(block, used, __FILE__, __LINE__)) block = static_cast<uint8_t*>(smaller);
  }
  d->pcmPosition = static_cast<uint32_t>(used);
  d->ended = 1;
  *data = block;
  *size = static_cast<uint32_t>(used);
  return 0;
}
