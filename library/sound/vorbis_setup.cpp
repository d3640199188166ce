// The walk of a Vorbis setup header's codebooks (see vorbis_setup.h). After
// the packet type 5 and "vorbis", the fields, each an unsigned number of
// the bits given, read from the lowest bit of each byte up:
//
//   codebooks - 1 (8); each codebook: sync 0x564342 (24), dimension (16),
//   entries (24), ordered (1).
//   Unordered: sparse (1), then for each entry (when sparse, only after a
//   set bit (1): the others have no codeword) its length - 1 (5).
//   Ordered: the first length - 1 (5); then, while entries are left, the
//   number of the next entries that have that length (as many bits as the
//   number of entries left needs), the length growing by one each time.
//   Lookup type (4): 0 none; 1 or 2: minimum (32), delta (32), value bits
//   - 1 (4), sequence (1) and the values, of value bits each: for type 1
//   the greatest v whose dimension-th power is at most the entries (none
//   for dimension 0), for type 2 entries x dimension.
//
// Time-domain placeholders, floors, residues, mappings and modes follow;
// the walk of the codebooks stops before them. The modes are read past them
// (each count below is the field plus one):
//
//   time placeholders (6), each 0 (16). Floors (6), each its type (16):
//   type 0: order (8), rate (16), bark map size (16), amplitude bits (6),
//   amplitude offset (8), books - 1 (4), the books (8 each); type 1:
//   partitions (5), the class of each (4); for each class up to the
//   highest named: dimensions - 1 (3), subclasses (2), a master book (8)
//   when subclasses, 2^subclasses books (8 each); multiplier - 1 (2), range
//   bits (4), then range bits for each dimension of each partition's class.
//   Residues (6), each: type (16, 0 to 2), begin (24), end (24), partition
//   size - 1 (24), classifications - 1 (6), class book (8); for each
//   classification 3 low bits of a cascade, a flag (1) and then 5 high bits;
//   a book (8) for each bit set in the cascades. Mappings (6), each: type
//   (16, 0), a flag (1) and then submaps - 1 (4), a flag (1) and then
//   coupling steps - 1 (8) of two channel numbers each (as many bits as the
//   highest channel number needs), reserved (2, 0), with submaps a submap
//   (4) for each channel, and for each submap a time (8), floor (8) and
//   residue (8). Modes (6), each: block flag (1), window (16), transform
//   (16), mapping (8). A framing bit (1) of 1 ends the header.
//
// A codeword of length n takes 2^-n of the code space; the lengths of two
// codewords or more make a whole prefix code exactly when they take it all
// (codewords are given in the order of the entries, each the lowest free
// one of its length: that never fails while there is room).
#include "library/sound/vorbis_setup.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <cstring>

#include "library/core/memory.h"

namespace {

// The packet's bits, read in order. A read past the end gives 0 and leaves
// the reader failed for good: every loop of the walk ends on it.
class SetupBitReader {
 public:
  SetupBitReader(const uint8_t* data, size_t size)
      : data_(data), bits_(size > SIZE_MAX / 8 ? SIZE_MAX / 8 * 8 : size * 8) {}

  bool ok() const { return ok_; }

  // `n` bits (0 to 32), the first read the lowest.
  uint32_t Read(int n) {
    if (!ok_ || static_cast<size_t>(n) > bits_ - at_) {
      ok_ = false;
      return 0;
    }
    uint32_t value = 0;
    for (int i = 0; i < n; ++i, ++at_) value |= static_cast<uint32_t>((data_[at_ >> 3] >> (at_ & 7)) & 1) << i;
    return value;
  }

  void Skip(uint64_t n) {
    if (!ok_ || n > bits_ - at_) {
      ok_ = false;
      return;
    }
    at_ += static_cast<size_t>(n);
  }

 private:
  const uint8_t* data_;
  size_t bits_;
  size_t at_ = 0;
  bool ok_ = true;
};

constexpr uint32_t kCodebookSync = 0x564342;

// The bits that hold every number up to `x`: 0 for 0.
int BitsFor(uint32_t x) {
  int n = 0;
  for (; x != 0; x >>= 1) ++n;
  return n;
}

// The values of a lookup of type 1: the greatest v whose `dimension`-th
// power is at most `entries` (under 2^24). None for no dimension (every v
// would do) or no entries.
uint64_t LatticeValues(uint32_t entries, uint32_t dimension) {
  if (dimension == 0 || entries == 0) return 0;
  // Whether v's power is at most the entries: the product stops once past
  // them (v and the entries under 2^24, no product reaches 2^48).
  const auto fits = [&](uint64_t v) {
    uint64_t product = 1;
    for (uint32_t i = 0; i < dimension && v > 1; ++i) {
      product *= v;
      if (product > entries) return false;
    }
    return true;
  };
  uint64_t low = 1, high = entries;  // low fits; the answer lies in [low, high]
  while (low < high) {
    const uint64_t mid = low + (high - low + 1) / 2;
    if (fits(mid)) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return low;
}

// libvorbis sorts a codebook's codewords on its stack as it builds the
// decode tables, 12 bytes each: more than this many would take more of a
// thread's stack than it has to spare (libvorbisenc's largest codebook has
// 6561).
constexpr uint32_t kMostCodewords = 1 << 16;

// The code space, in 2^-32ths: a codeword of `length` bits (1 to 32) takes
// 2^(32 - length) of them.
constexpr uint64_t kWholeCodeSpace = uint64_t{1} << 32;
uint64_t CodeSpace(uint64_t length) { return kWholeCodeSpace >> length; }

// One codebook, from its sync pattern to the end of its lookup values; when
// it is refused, `fault` says why. (A reader that ran out refuses the
// header, whatever the result.)
VorbisSetupResult WalkCodebook(SetupBitReader& bits, const char** fault) {
  if (bits.Read(24) != kCodebookSync) {
    *fault = "コードブックの同期パターンがありません";
    return VorbisSetupUnreadable;
  }
  const uint32_t dimension = bits.Read(16);
  const uint32_t entries = bits.Read(24);
  uint32_t used = 0;   // entries with a codeword
  uint64_t space = 0;  // the code space they take: under 2^24 entries of at most 2^31
  if (bits.Read(1) == 0) {
    const bool sparse = bits.Read(1) != 0;
    for (uint32_t i = 0; i < entries && bits.ok(); ++i) {
      if (sparse && bits.Read(1) == 0) continue;
      space += CodeSpace(bits.Read(5) + 1);
      ++used;
    }
  } else {
    uint64_t length = bits.Read(5) + 1;
    for (uint32_t entry = 0; entry < entries && bits.ok(); ++length) {
      const uint32_t count = bits.Read(BitsFor(entries - entry));
      if (count > entries - entry) {
        *fault = "コードブックの符号長の数がエントリーの数を超えます";
        return VorbisSetupUnreadable;
      }
      if (count == 0) continue;
      if (length > 32) {
        *fault = "コードブックの符号長が 32 ビットを超えます";
        return VorbisSetupUnreadable;
      }
      space += count * CodeSpace(length);
      used += count;
      entry += count;
    }
  }
  const uint32_t lookup = bits.Read(4);
  if (lookup > 2) {
    *fault = "コードブックの値の型が 0 から 2 ではありません";
    return VorbisSetupUnreadable;
  }
  if (lookup != 0) {
    bits.Skip(32 + 32);
    const uint32_t valueBits = bits.Read(4) + 1;
    bits.Skip(1);
    const uint64_t values =
        lookup == 1 ? LatticeValues(entries, dimension) : static_cast<uint64_t>(entries) * dimension;
    bits.Skip(values * valueBits);  // under 2^40 values of at most 16 bits
  }
  if (used > kMostCodewords) {
    *fault = "コードブックの符号語が多すぎます";
    return VorbisSetupUndecodable;
  }
  // A single codeword takes no bits, whatever its length.
  if (used >= 2 && space != kWholeCodeSpace) {
    *fault = space > kWholeCodeSpace ? "コードブックの符号長が符号空間に収まりません"
                                     : "コードブックの符号長が符号空間を埋めません";
    return VorbisSetupUndecodable;
  }
  if (lookup != 0 && dimension == 0) {
    *fault = "値を持つコードブックの次元が 0 です";
    return VorbisSetupUndecodable;
  }
  return VorbisSetupPlayable;
}

}  // namespace

// ---------------------------------------------------------------- the modes

namespace {

// Past the fields of the setup header that follow the codebooks, up to the
// modes (the layout in vorbis_setup.h). Each count is the field plus one.
bool SkipTimesFloorsResiduesAndMappings(SetupBitReader& bits, int channels) {
  const uint32_t times = bits.Read(6) + 1;
  for (uint32_t i = 0; i < times && bits.ok(); ++i)
    if (bits.Read(16) != 0) return false;
  const uint32_t floors = bits.Read(6) + 1;
  for (uint32_t i = 0; i < floors && bits.ok(); ++i) {
    const uint32_t type = bits.Read(16);
    if (type == 0) {
      bits.Skip(8 + 16 + 16 + 6 + 8);
      bits.Skip(8 * (static_cast<uint64_t>(bits.Read(4)) + 1));
    } else if (type == 1) {
      const uint32_t partitions = bits.Read(5);
      uint32_t classOf[32] = {};
      uint32_t classes = 0;
      for (uint32_t p = 0; p < partitions; ++p) {
        classOf[p] = bits.Read(4);
        classes = std::max(classes, classOf[p] + 1);
      }
      uint32_t dimensions[16] = {};
      for (uint32_t c = 0; c < classes; ++c) {
        dimensions[c] = bits.Read(3) + 1;
        const uint32_t subclasses = bits.Read(2);
        if (subclasses != 0) bits.Skip(8);
        bits.Skip(8 * (uint64_t{1} << subclasses));
      }
      bits.Skip(2);
      const uint32_t rangeBits = bits.Read(4);
      for (uint32_t p = 0; p < partitions; ++p) bits.Skip(static_cast<uint64_t>(dimensions[classOf[p]]) * rangeBits);
    } else {
      return false;
    }
  }
  const uint32_t residues = bits.Read(6) + 1;
  for (uint32_t i = 0; i < residues && bits.ok(); ++i) {
    if (bits.Read(16) > 2) return false;
    bits.Skip(24 + 24 + 24);
    const uint32_t classifications = bits.Read(6) + 1;
    bits.Skip(8);
    uint32_t books = 0;
    for (uint32_t c = 0; c < classifications; ++c) {
      uint32_t cascade = bits.Read(3);
      if (bits.Read(1) != 0) cascade |= bits.Read(5) << 3;
      for (uint32_t b = cascade; b != 0; b &= b - 1) ++books;
    }
    bits.Skip(8 * static_cast<uint64_t>(books));
  }
  const int channelBits = BitsFor(static_cast<uint32_t>(channels - 1));
  const uint32_t mappings = bits.Read(6) + 1;
  for (uint32_t i = 0; i < mappings && bits.ok(); ++i) {
    if (bits.Read(16) != 0) return false;
    const uint32_t submaps = bits.Read(1) != 0 ? bits.Read(4) + 1 : 1;
    if (bits.Read(1) != 0) bits.Skip((static_cast<uint64_t>(bits.Read(8)) + 1) * 2 * channelBits);
    if (bits.Read(2) != 0) return false;
    if (submaps > 1) bits.Skip(4 * static_cast<uint64_t>(channels));
    bits.Skip(24 * static_cast<uint64_t>(submaps));
  }
  return bits.ok();
}

}  // namespace

bool ReadVorbisModes(const uint8_t* packet, size_t size, int channels, VorbisModes* modes) {
  if (packet == nullptr || size < 7 || packet[0] != 5 || memcmp(packet + 1, "vorbis", 6) != 0 || channels < 1 ||
      channels > 255)
    return false;
  SetupBitReader bits(packet + 7, size - 7);
  const uint32_t codebooks = bits.Read(8) + 1;
  const char* fault = nullptr;
  for (uint32_t i = 0; i < codebooks && bits.ok(); ++i)
    if (WalkCodebook(bits, &fault) != VorbisSetupPlayable) return false;
  if (!bits.ok() || !SkipTimesFloorsResiduesAndMappings(bits, channels)) return false;
  modes->count = static_cast<int>(bits.Read(6)) + 1;
  for (int i = 0; i < modes->count && bits.ok(); ++i) {
    modes->longBlock[i] = static_cast<uint8_t>(bits.Read(1));
    bits.Skip(16 + 16 + 8);
  }
  // The framing bit closes the header.
  return bits.Read(1) == 1 && bits.ok();
}

VorbisSetupResult CheckVorbisSetup(const uint8_t* packet, size_t size, int* codebook, const char** fault) {
  int book = -1;
  const char* what = nullptr;
  if (codebook == nullptr) codebook = &book;
  if (fault == nullptr) fault = &what;
  *codebook = -1;
  *fault = nullptr;
  if (packet == nullptr || size < 7 || packet[0] != 5 || memcmp(packet + 1, "vorbis", 6) != 0) {
    *fault = "設定ヘッダーではありません";
    return VorbisSetupUnreadable;
  }
  constexpr const char* kShort = "設定ヘッダーがコードブックの途中で終わります";
  SetupBitReader bits(packet + 7, size - 7);
  const int codebooks = static_cast<int>(bits.Read(8)) + 1;
  if (!bits.ok()) {
    *fault = kShort;
    return VorbisSetupUnreadable;
  }
  for (int i = 0; i < codebooks; ++i) {
    const VorbisSetupResult result = WalkCodebook(bits, fault);
    if (!bits.ok() || result != VorbisSetupPlayable) {
      *codebook = i;
      if (!bits.ok()) *fault = kShort;
      return bits.ok() ? result : VorbisSetupUnreadable;
    }
  }
  return VorbisSetupPlayable;
}

// ---------------------------------------------------------------- the pages

namespace {

// The longest page: its header, 255 segment sizes, 255 segments of 255.
constexpr uint32_t kMostPageBytes = 27 + 255 + 255 * 255;
// What tells a Vorbis stream's first page: its header and segment sizes,
// and the first 7 bytes of its first packet (type 1, "vorbis").
constexpr uint32_t kMostFirstPageHead = 27 + 255 + 7;
// The bytes held of the stream: the page read and the head of a page
// beginning at its last byte always fit in half of them.
constexpr uint32_t kWindowBytes = 2 * (kMostPageBytes + kMostFirstPageHead);
// vorbisfile takes a stream whose first page begins within this many bytes
// of its start (it refuses it otherwise).
constexpr uint64_t kFirstPageWithin = 65536;
// The Vorbis streams a link may begin: more are refused (the headers of
// each are read at once).
constexpr int kMostStreams = 16;

// The stream read once, in order, through a window of kWindowBytes.
class StreamWindow {
 public:
  StreamWindow(OggStreamReader read, void* source, uint32_t size, uint8_t* buffer)
      : read_(read), source_(source), end_(size), buffer_(buffer) {}

  // Holds the bytes from `at` (within those held, or just past them) to a
  // longest page and a first page's head beyond it, or to the end.
  void Hold(uint64_t at) {
    const uint64_t want = std::min<uint64_t>(end_, at + kMostPageBytes + kMostFirstPageHead);
    if (want <= held()) return;
    if (want > base_ + kWindowBytes) {
      const uint64_t keep = held() - at;
      memmove(buffer_, buffer_ + (at - base_), static_cast<size_t>(keep));
      base_ = at;
      fill_ = static_cast<uint32_t>(keep);
    }
    while (held() < want) {
      const uint32_t ask = static_cast<uint32_t>(std::min<uint64_t>(kWindowBytes - fill_, end_ - held()));
      const uint32_t got = read_(source_, buffer_ + fill_, ask);
      if (got == 0 || got > ask) {
        end_ = held();  // what cannot be read is no part of the stream
        return;
      }
      fill_ += got;
    }
  }

  uint64_t held() const { return base_ + fill_; }
  uint64_t end() const { return end_; }
  const uint8_t* at(uint64_t offset) const { return buffer_ + (offset - base_); }

  // The first 'O' (a capture pattern's first byte) in [from, to), or `to`
  // (at most the end of what is held).
  uint64_t NextCapture(uint64_t from, uint64_t to) const {
    to = std::min(to, held());
    if (from >= to) return to;
    const void* o = memchr(at(from), 'O', static_cast<size_t>(to - from));
    return o != nullptr ? from + static_cast<uint64_t>(static_cast<const uint8_t*>(o) - at(from)) : to;
  }

 private:
  OggStreamReader read_;
  void* source_;
  uint64_t end_;
  uint8_t* buffer_;
  uint64_t base_ = 0;  // the stream offset of the buffer's first byte
  uint32_t fill_ = 0;
};

// Whether the page's checksum holds (as libogg checks it).
bool ChecksumHolds(const uint8_t* page, uint32_t headerBytes, uint32_t bodyBytes) {
  uint8_t header[27 + 255];
  memcpy(header, page, headerBytes);
  memset(header + 22, 0, 4);
  ogg_page p;
  p.header = header;
  p.header_len = headerBytes;
  p.body = const_cast<uint8_t*>(page + headerBytes);
  p.body_len = bodyBytes;
  ogg_page_checksum_set(&p);
  return memcmp(header + 22, page + 22, 4) == 0;
}

// Whether `left` bytes at `page` may begin a Vorbis stream's first page:
// the capture pattern, the first-page flag, and a first packet that opens
// with the identification header's type and name.
bool VorbisFirstPage(const uint8_t* page, uint64_t left) {
  if (left < 27 || memcmp(page, "OggS", 4) != 0 || (page[5] & 2) == 0) return false;
  const uint32_t segments = page[26];
  return left >= 27 + segments + 7 && memcmp(page + 27 + segments, "\x01vorbis", 7) == 0;
}

// A Vorbis stream whose header packets are being gathered.
struct HeaderReader {
  ogg_stream_state stream;
  int serial;
  int packets;      // header packets taken
  int link;
  uint64_t linkAt;  // where its link's first pages begin
};

// The packets of the reader's pages so far: 1 when its setup header has
// come and the walk finds it playable, 0 while it has not come, -1 when it
// is refused (`why` says why).
int TakeHeaders(HeaderReader& r, OggVorbisScan* why) {
  ogg_packet packet;
  for (int out; (out = ogg_stream_packetout(&r.stream, &packet)) != 0;) {
    if (out < 0) {
      why->result = VorbisSetupUnreadable;
      why->fault = "ヘッダーのページが欠けています";
      return -1;
    }
    if (++r.packets == 3) {
      const size_t bytes = static_cast<size_t>(std::max<long>(packet.bytes, 0));
      why->result = CheckVorbisSetup(packet.packet, bytes, &why->codebook, &why->fault);
      return why->result == VorbisSetupPlayable ? 1 : -1;
    }
  }
  return 0;
}

}  // namespace

OggVorbisScan ScanOggVorbisSetups(OggStreamReader read, void* source, uint32_t size) {
  OggVorbisScan scan{size, OggScanWhole, -1, VorbisSetupPlayable, -1, nullptr, 0};
  auto* buffer = static_cast<uint8_t*>(TrackedAlloc(kWindowBytes, __FILE__, __LINE__));
  if (buffer == nullptr) {
    scan.end = 0;
    scan.stop = OggScanNoMemory;
    return scan;
  }
  StreamWindow window(read, source, size, buffer);
  HeaderReader readers[kMostStreams];
  int open = 0;  // readers[0, open) wait for packets
  int links = 0;
  bool firstPages = false;  // the last page was a stream's first
  int link = -1;            // the link whose first pages came last, once one has a Vorbis stream
  uint64_t linkAt = 0;

  // The end of the bytes shown, and why.
  bool done = false;
  const auto stop = [&](uint64_t end, OggVorbisScanStop why) {
    scan.end = static_cast<uint32_t>(end);
    scan.stop = why;
    done = true;
  };
  // The link of reader `r` refused (`scan` says why).
  const auto refuse = [&](const HeaderReader& r, const char* fault) {
    if (fault != nullptr) {
      scan.result = VorbisSetupUnreadable;
      scan.fault = fault;
    }
    scan.link = r.link;
    stop(r.linkAt, OggScanLinkRefused);
  };
  // A Vorbis stream's first page in [from, to), where vorbisfile may find
  // a page only by landing between the pages read in order: the bytes end
  // before it, or before the first pages of a link whose headers have not
  // all come by then.
  const auto findInside = [&](uint64_t from, uint64_t to) {
    for (uint64_t q = window.NextCapture(from, to); q < to; q = window.NextCapture(q + 1, to)) {
      if (!VorbisFirstPage(window.at(q), window.held() - q)) continue;
      scan.inside = static_cast<uint32_t>(q);
      if (open > 0) {
        refuse(readers[0], "ヘッダーの途中で、ほかのページの中から Vorbis ストリームが始まります");
      } else {
        stop(q, OggScanInsidePage);
      }
      return;
    }
  };

  for (uint64_t at = 0; !done;) {
    // The first page vorbisfile takes begins near the start, and begins a stream.
    if (links == 0 && !firstPages && at >= kFirstPageWithin) {
      stop(0, OggScanNotVorbis);
      break;
    }
    window.Hold(at);
    const uint64_t held = window.held();
    if (at + 27 > held) break;  // no page begins this near the end
    const uint8_t* page = window.at(at);
    if (memcmp(page, "OggS", 4) != 0) {
      at = window.NextCapture(at + 1, held);
      continue;
    }
    const uint32_t headerBytes = 27 + page[26];
    uint32_t bodyBytes = 0;
    if (at + headerBytes <= held)
      for (uint32_t i = 27; i < headerBytes; ++i) bodyBytes += page[i];
    // A page that runs past the end: libogg waits for the rest of it, and
    // the pages read in order end here. Pages vorbisfile finds inside it
    // all begin in it.
    if (at + headerBytes > held || at + headerBytes + bodyBytes > held) {
      findInside(at + 1, held);
      break;
    }
    // Not a page: libogg passes on to the next capture pattern. The pages
    // that matter are taken as libogg takes them, their checksums checked:
    // the stream's first pages, every stream's first page, and every page
    // while headers are being gathered. Other pages are taken as they
    // stand: one whose checksum fails is passed over whole (libogg looks
    // for pages inside it, and of those only a stream's first matters: the
    // bytes end before it).
    const bool exact = links == 0 || open > 0 || (page[5] & 2) != 0;
    if (exact && !ChecksumHolds(page, headerBytes, bodyBytes)) {
      at = window.NextCapture(at + 1, held);
      continue;
    }
    const uint64_t pageEnd = at + headerBytes + bodyBytes;
    findInside(at + 1, pageEnd);
    if (done) break;

    const int serial =
        static_cast<int>(page[14] | page[15] << 8 | page[16] << 16 | static_cast<uint32_t>(page[17]) << 24);
    int r = 0;
    while (r < open && readers[r].serial != serial) ++r;
    if ((page[5] & 2) != 0) {
      if (!firstPages) {
        // A link's first pages: the headers of the last link's streams
        // have all come before them.
        if (open > 0) {
          refuse(readers[0], "ヘッダーが揃う前に次のリンクが始まります");
          break;
        }
        link = -1;
        linkAt = at;
      }
      firstPages = true;
      if (r < open) {
        refuse(readers[r], "ヘッダーが揃う前にストリームが始まり直します");
        break;
      }
      if (VorbisFirstPage(page, pageEnd - at)) {
        if (link < 0) link = links++;
        if (open == kMostStreams) {
          scan.link = link;
          scan.result = VorbisSetupUnreadable;
          scan.fault = "Vorbis ストリームが多すぎます";
          stop(linkAt, OggScanLinkRefused);
          break;
        }
        HeaderReader& n = readers[open++];
        ogg_stream_init(&n.stream, serial);
        n.serial = serial;
        n.packets = 0;
        n.link = link;
        n.linkAt = linkAt;
      }
    } else {
      // vorbisfile takes no stream whose first pages hold no Vorbis stream.
      if (links == 0) {
        stop(0, OggScanNotVorbis);
        break;
      }
      firstPages = false;
    }
    if (r < open) {
      ogg_page p;
      p.header = const_cast<uint8_t*>(page);
      p.header_len = headerBytes;
      p.body = const_cast<uint8_t*>(page + headerBytes);
      p.body_len = bodyBytes;
      // A page libogg does not take, vorbisfile passes over too.
      ogg_stream_pagein(&readers[r].stream, &p);
      const int taken = TakeHeaders(readers[r], &scan);
      if (taken < 0) {
        refuse(readers[r], nullptr);
        break;
      }
      if (taken > 0) {
        ogg_stream_clear(&readers[r].stream);
        readers[r] = readers[--open];
      }
    }
    at = pageEnd;
  }
  if (!done) {
    if (links == 0) {
      stop(0, OggScanNotVorbis);
    } else if (open > 0) {
      refuse(readers[0], "ヘッダーの途中でファイルが終わります");
    } else {
      stop(window.end(), OggScanWhole);
    }
  }
  for (int i = 0; i < open; ++i) ogg_stream_clear(&readers[i].stream);
  TrackedFree(buffer);
  return scan;
}
