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
// the walk stops before them.
//
// A codeword of length n takes 2^-n of the code space; the lengths of two
// codewords or more make a whole prefix code exactly when they take it all
// (codewords are given in the order of the entries, each the lowest free
// one of its length: that never fails while there is room).
#include "library/sound/vorbis_setup.h"

#include <cstring>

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
