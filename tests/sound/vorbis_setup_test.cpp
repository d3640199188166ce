// Vorbis setup headers that libvorbis takes but cannot decode with: codebooks
// whose codeword lengths make no whole code (libvorbis fails to build their
// tables on the first audio packet, and its next try divides by the
// dimension of the books it left empty), codebooks of values of dimension 0
// (building them never ends; a type-0 residue divides by them), and
// codebooks of so many codewords that building them overflows the stack.
// The walk of the codebooks against libvorbis's own build; such links
// through the sound decoder, first in a file or later in a chain; and
// honest files, which play as before.
//
// The setup headers are libvorbisenc's, changed here: the tests read their
// fields on their own (SetupMap) to find what to change.
#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>

#include <fstream>
#include <string>
#include <vector>

#include "library/sound/vorbis_setup.h"
#include "tests/sound/sound_fixture.h"
#include "tests/sound/vorbis_writer.h"
#include "tests/support/scratch_log.h"
#include "tests/support/test_support.h"

// Named: the folder's tests are compiled together.
namespace vorbis_setup_test {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------- bits and fields

// Bits of a packet, from each byte's lowest.
uint32_t GetBits(const Bytes& p, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i, ++at) v |= static_cast<uint32_t>((p[at >> 3] >> (at & 7)) & 1) << i;
  return v;
}
void SetBits(Bytes& p, size_t at, int n, uint32_t v) {
  for (int i = 0; i < n; ++i, ++at) {
    p[at >> 3] = static_cast<uint8_t>((p[at >> 3] & ~(1u << (at & 7))) | (((v >> i) & 1) << (at & 7)));
  }
}
// The bits at `at` taken out (those after move down); whole bytes kept.
void CutBits(Bytes& p, size_t at, size_t n) {
  const size_t total = p.size() * 8;
  Bytes out((total - n + 7) / 8, 0);
  for (size_t i = 0, o = 0; i < total; ++i) {
    if (i >= at && i < at + n) continue;
    SetBits(out, o++, 1, GetBits(p, i, 1));
  }
  p = out;
}
// The bits `v` (n of them) put in at `at`.
void InsertBits(Bytes& p, size_t at, int n, uint32_t v) {
  const size_t total = p.size() * 8;
  Bytes out((total + n + 7) / 8, 0);
  for (size_t i = 0, o = 0; i <= total; ++i) {
    if (i == at)
      for (int k = 0; k < n; ++k) SetBits(out, o++, 1, (v >> k) & 1);
    if (i < total) SetBits(out, o++, 1, GetBits(p, i, 1));
  }
  p = out;
}

int BitsFor(uint32_t x) {
  int n = 0;
  for (; x != 0; x >>= 1) ++n;
  return n;
}

// A reading of a setup header libvorbisenc wrote (floors of type 1), as far
// as the residues: where the fields lie that the tests change.
struct BookMap {
  size_t at;  // its sync pattern
  uint32_t dimension, entries;
  bool ordered, sparse;
  uint32_t used;       // entries with a codeword
  size_t firstLength;  // the first codeword's length field (ordered: the first length)
  size_t lookupAt;
  uint32_t lookup;
  size_t valuesAt;
  uint32_t valueBits;
  uint64_t values;
  size_t end;
};
struct ResidueMap {
  size_t typeAt;
  uint32_t type, classbook;
  std::vector<uint32_t> books;  // the books its cascades read vectors from
};
struct SetupMap {
  std::vector<BookMap> books;
  size_t booksEnd = 0;
  std::vector<ResidueMap> residues;
};

SetupMap MapSetup(const Bytes& p) {
  SetupMap m;
  size_t at = 56;
  bool ok = true;
  const auto read = [&](int n) {
    if (at + n > p.size() * 8) {
      ok = false;
      return 0u;
    }
    const uint32_t v = GetBits(p, at, n);
    at += n;
    return v;
  };
  const uint32_t books = read(8) + 1;
  for (uint32_t b = 0; b < books && ok; ++b) {
    BookMap k{};
    k.at = at;
    read(24);
    k.dimension = read(16);
    k.entries = read(24);
    k.ordered = read(1) != 0;
    if (!k.ordered) {
      k.sparse = read(1) != 0;
      for (uint32_t e = 0; e < k.entries && ok; ++e) {
        if (k.sparse && read(1) == 0) continue;
        if (k.used++ == 0) k.firstLength = at;
        read(5);
      }
    } else {
      k.firstLength = at;
      read(5);
      for (uint32_t e = 0; e < k.entries && ok;) e += read(BitsFor(k.entries - e));
      k.used = k.entries;
    }
    k.lookupAt = at;
    k.lookup = read(4);
    if (k.lookup != 0) {
      read(32);
      read(32);
      k.valueBits = read(4) + 1;
      read(1);
      k.valuesAt = at;
      if (k.lookup == 1) {
        while (true) {  // the greatest v whose dimension-th power is at most the entries
          uint64_t power = 1;
          for (uint32_t i = 0; i < k.dimension; ++i) power *= k.values + 1;
          if (power > k.entries) break;
          ++k.values;
        }
      } else {
        k.values = static_cast<uint64_t>(k.entries) * k.dimension;
      }
      at += k.values * k.valueBits;
    }
    k.end = at;
    m.books.push_back(k);
  }
  m.booksEnd = at;
  const uint32_t placeholders = read(6) + 1;
  at += 16 * placeholders;
  const uint32_t floors = read(6) + 1;
  for (uint32_t f = 0; f < floors && ok; ++f) {
    EXPECT_EQ(read(16), 1u) << "libvorbisenc writes floors of type 1";
    const uint32_t partitions = read(5);
    std::vector<uint32_t> classOf(partitions), dimensionOf(16);
    uint32_t classes = 0;
    for (auto& c : classOf) classes = std::max(classes, (c = read(4)) + 1);
    for (uint32_t c = 0; c < classes; ++c) {
      dimensionOf[c] = read(3) + 1;
      const uint32_t subclassBits = read(2);
      if (subclassBits != 0) read(8);
      at += 8u << subclassBits;
    }
    read(2);
    const uint32_t rangeBits = read(4);
    for (uint32_t c : classOf) at += dimensionOf[c] * rangeBits;
  }
  const uint32_t residues = read(6) + 1;
  for (uint32_t r = 0; r < residues && ok; ++r) {
    ResidueMap s;
    s.typeAt = at;
    s.type = read(16);
    at += 3 * 24;
    const uint32_t classifications = read(6) + 1;
    s.classbook = read(8);
    std::vector<uint32_t> cascades(classifications);
    for (auto& c : cascades) {
      c = read(3);
      if (read(1) != 0) c |= read(5) << 3;
    }
    for (uint32_t c : cascades)
      for (int bit = 0; bit < 8; ++bit)
        if ((c >> bit) & 1) s.books.push_back(read(8));
    m.residues.push_back(s);
  }
  EXPECT_TRUE(ok) << "a setup header that ends early";
  return m;
}

// ---------------------------------------------------------------- damage

// The changes a test makes to one codebook (or, last, to a residue and a
// book it reads).
enum class Damage {
  Longer,          // the first codeword one bit longer: part of the code space unused
  Shorter,         // one bit shorter: more codewords than the code space holds
  FlatValues,      // a book of values given dimension 0 (its values taken out)
  FlatInResidue0,  // the first book a residue reads vectors from: type-2 values of dimension 0, the residue of type 0
  ManyCodewords,   // a book without values written again ordered: 2^20 codewords of 20 bits, a whole code
};

const char* Name(Damage d) {
  switch (d) {
    case Damage::Longer:
      return "first codeword one bit longer";
    case Damage::Shorter:
      return "first codeword one bit shorter";
    case Damage::FlatValues:
      return "values of dimension 0";
    case Damage::FlatInResidue0:
      return "type-2 values of dimension 0 read by a type-0 residue";
    case Damage::ManyCodewords:
      return "2^20 codewords";
  }
  return "";
}

// Book `k` of the setup header written again ordered, of `entries`
// entries: counts[i] of them of first + i bits.
void WriteOrdered(Bytes& setup, const BookMap& k, uint32_t entries, uint32_t first,
                  const std::vector<uint32_t>& counts) {
  CutBits(setup, k.at + 40, k.lookupAt - (k.at + 40));
  size_t at = k.at + 40;
  const auto put = [&](int n, uint32_t v) {
    InsertBits(setup, at, n, v);
    at += n;
  };
  put(24, entries);
  put(1, 1);
  put(5, first - 1);
  uint32_t entry = 0;
  for (uint32_t count : counts) {
    put(BitsFor(entries - std::min(entry, entries)), count);
    entry += count;
  }
}

// Makes `damage` in book `book` of the setup header; false when it does
// not apply to that book (a single codeword, a length at its bound, no
// values). For FlatInResidue0 the book is the first one residue 0 reads.
bool Damaged(Bytes& setup, Damage damage, size_t book) {
  const SetupMap m = MapSetup(setup);
  if (damage == Damage::FlatInResidue0) {
    if (m.residues.empty() || m.residues[0].books.empty()) return false;
    book = m.residues[0].books[0];
  }
  if (book >= m.books.size()) return false;
  const BookMap& k = m.books[book];
  switch (damage) {
    case Damage::Longer:
    case Damage::Shorter: {
      const uint32_t length = GetBits(setup, k.firstLength, 5);
      if (k.used < 2 || (damage == Damage::Longer ? length == 31 : length == 0)) return false;
      SetBits(setup, k.firstLength, 5, damage == Damage::Longer ? length + 1 : length - 1);
      return true;
    }
    case Damage::FlatValues:
    case Damage::FlatInResidue0:
      if (k.lookup == 0) return false;
      if (damage == Damage::FlatInResidue0) {
        SetBits(setup, m.residues[0].typeAt, 16, 0);
        SetBits(setup, k.lookupAt, 4, 2);
      }
      SetBits(setup, k.at + 24, 16, 0);
      CutBits(setup, k.valuesAt, static_cast<size_t>(k.values * k.valueBits));
      return true;
    case Damage::ManyCodewords:
      // (libvorbis takes no more entries than its dimension's bits leave of 24.)
      if (k.lookup != 0 || k.dimension > 7) return false;
      WriteOrdered(setup, k, 1 << 20, 20, {1 << 20});
      return true;
  }
  return false;
}

// ---------------------------------------------------------------- libvorbis

struct HeaderPackets {
  Bytes id, comments, setup;
};

// libvorbisenc's three header packets for the format.
HeaderPackets EncoderHeaders(int channels, long rate, float quality) {
  HeaderPackets h;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) == 0) {
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    ogg_packet a, b, c;
    vorbis_analysis_headerout(&vd, &vc, &a, &b, &c);
    h = {Bytes(a.packet, a.packet + a.bytes), Bytes(b.packet, b.packet + b.bytes), Bytes(c.packet, c.packet + c.bytes)};
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
  }
  vorbis_info_clear(&vi);
  return h;
}

enum class Build { HeaderRefused, Built, Failed };

// What libvorbis makes of the headers: refused as it reads them, or its
// decode tables built (as on the first audio packet) or not.
Build LibvorbisBuild(const HeaderPackets& h, const Bytes& setup) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  Build result = Build::Built;
  const Bytes* packets[] = {&h.id, &h.comments, &setup};
  for (int i = 0; i < 3 && result == Build::Built; ++i) {
    ogg_packet op{};
    op.packet = const_cast<unsigned char*>(packets[i]->data());
    op.bytes = static_cast<long>(packets[i]->size());
    op.b_o_s = i == 0;
    op.packetno = i;
    if (vorbis_synthesis_headerin(&vi, &vc, &op) != 0) result = Build::HeaderRefused;
  }
  if (result == Build::Built) {
    vorbis_dsp_state vd;
    if (vorbis_synthesis_init(&vd, &vi) == 0) {
      vorbis_dsp_clear(&vd);
    } else {
      result = Build::Failed;
    }
  }
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return result;
}

VorbisSetupResult Walk(const Bytes& setup) { return CheckVorbisSetup(setup.data(), setup.size(), nullptr, nullptr); }

struct Shape {
  int channels;
  long rate;
  float quality;
};
// (At 22,050 Hz and quality 0.6 libvorbisenc writes a codebook ordered.)
const Shape kShapes[] = {{1, 8000, -0.1f}, {1, 22050, 0.6f}, {2, 44100, 0.3f}, {2, 48000, 1.0f}, {3, 44100, 0.3f}};

// ---------------------------------------------------------------- the walk

// Every honest setup header reads through and is playable, and libvorbis
// builds it; cut short anywhere inside its codebooks it is unreadable, from
// their last bit on it is playable (what follows is not walked).
TEST(VorbisSetupWalk, HonestHeadersPlayAndAnyCutInsideTheCodebooksIsUnreadable) {
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(testing::Message() << s.channels << " channels, " << s.rate << " Hz, quality " << s.quality);
    const HeaderPackets h = EncoderHeaders(s.channels, s.rate, s.quality);
    ASSERT_FALSE(h.setup.empty());
    EXPECT_EQ(Walk(h.setup), VorbisSetupPlayable);
    EXPECT_EQ(LibvorbisBuild(h, h.setup), Build::Built);
    const SetupMap m = MapSetup(h.setup);
    ASSERT_EQ(m.books.size(), h.setup[7] + 1u);
    const size_t whole = (m.booksEnd + 7) / 8;
    int wrong = 0;
    for (size_t n = 0; n <= h.setup.size(); ++n) {
      const Bytes cut(h.setup.begin(), h.setup.begin() + static_cast<std::ptrdiff_t>(n));
      int codebook = -2;
      const VorbisSetupResult r = CheckVorbisSetup(cut.data(), n, &codebook, nullptr);
      const VorbisSetupResult want = n < whole ? VorbisSetupUnreadable : VorbisSetupPlayable;
      if (r != want) ++wrong;
      // The codebook blamed is the one the cut falls in.
      if (n >= 8 && n < whole &&
          (codebook < 0 || m.books[codebook].at > n * 8 || m.books[codebook].end <= n * 8))
        ++wrong;
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(VorbisSetupWalk, OtherPacketsAreNotSetupHeaders) {
  const HeaderPackets h = EncoderHeaders(1, 22050, 0.3f);
  ASSERT_FALSE(h.setup.empty());
  Bytes renamed = h.setup;
  renamed[3] = 'X';
  Bytes retyped = h.setup;
  retyped[0] = 3;
  for (const Bytes* p : {&h.id, &h.comments, static_cast<const Bytes*>(&renamed), static_cast<const Bytes*>(&retyped)})
    EXPECT_EQ(Walk(*p), VorbisSetupUnreadable);
  EXPECT_EQ(CheckVorbisSetup(nullptr, 100, nullptr, nullptr), VorbisSetupUnreadable);
  EXPECT_EQ(CheckVorbisSetup(h.setup.data(), 6, nullptr, nullptr), VorbisSetupUnreadable);
}

// Every third bit of the codebooks of an honest setup header (the smallest
// libvorbisenc writes) turned over in turn, which meets every field of
// three bits or more (every codeword length among them) and a third of the
// others: wherever libvorbis takes the headers, the walk finds them
// playable exactly when libvorbis builds its decode tables. (Codebooks of
// values of dimension 0 are not built: libvorbis never ends.)
TEST(VorbisSetupWalk, AgreesWithLibvorbisOnEveryThirdBitTurnedOver) {
  const HeaderPackets h = EncoderHeaders(1, 8000, -0.1f);
  ASSERT_FALSE(h.setup.empty());
  int taken = 0, refused = 0, disagreements = 0;
  size_t firstDisagreement = 0;
  for (size_t bit = 56; bit < MapSetup(h.setup).booksEnd; bit += 3) {
    Bytes setup = h.setup;
    setup[bit >> 3] ^= static_cast<uint8_t>(1u << (bit & 7));
    const char* fault = nullptr;
    const VorbisSetupResult walked = CheckVorbisSetup(setup.data(), setup.size(), nullptr, &fault);
    if (walked == VorbisSetupUndecodable && std::string(fault).find("次元が 0") != std::string::npos) continue;
    const Build built = LibvorbisBuild(h, setup);
    if (built == Build::HeaderRefused) continue;
    ++taken;
    if (walked != VorbisSetupPlayable) ++refused;
    if ((walked == VorbisSetupPlayable) != (built == Build::Built) && disagreements++ == 0) firstDisagreement = bit;
  }
  EXPECT_EQ(disagreements, 0) << "the first at bit " << firstDisagreement;
  // Both kinds were met: headers libvorbis takes and builds, and ones it
  // takes and cannot build.
  EXPECT_GT(taken - refused, 0);
  EXPECT_GT(refused, 0);
}

std::vector<uint32_t> PastThirtyTwoBits() {
  std::vector<uint32_t> counts(33, 0);
  counts.front() = 1;
  counts.back() = 7;
  return counts;
}

// A codebook written ordered (runs of entries of one length): the walk
// against libvorbis for whole codes, codes short of the code space or past
// it, runs of no entries, lengths past 32 bits, more entries than the book
// has, and codebooks of more codewords than libvorbis can sort on a stack.
TEST(VorbisSetupWalk, OrderedCodebooksAgainstLibvorbis) {
  struct Case {
    const char* name;
    uint32_t entries, first;       // the book's entries, the first length
    std::vector<uint32_t> counts;  // the entries of each length from it
    VorbisSetupResult want;
    bool asked = true;  // whether libvorbis is asked to build it
  };
  const Case cases[] = {
      {"1 to 7, then 7", 8, 1, {1, 1, 1, 1, 1, 1, 2}, VorbisSetupPlayable},
      {"three of 2 bits", 8, 2, {3, 1, 1, 1, 2}, VorbisSetupPlayable},
      {"no entries of 2 bits", 8, 1, {1, 0, 2, 3, 2}, VorbisSetupPlayable},
      {"1 to 8", 8, 1, {1, 1, 1, 1, 1, 1, 1, 1}, VorbisSetupUndecodable},
      {"all of 3 bits", 8, 3, {8}, VorbisSetupPlayable},
      {"all of 4 bits", 8, 4, {8}, VorbisSetupUndecodable},
      {"two of 1 bit and more", 8, 1, {2, 6}, VorbisSetupUndecodable},
      // 1 bit, none of 2 to 32 bits, seven of 33 bits.
      {"past 32 bits", 8, 1, PastThirtyTwoBits(), VorbisSetupUnreadable},
      {"more entries than the book's", 8, 3, {9}, VorbisSetupUnreadable},
      {"65536 codewords", 65536, 16, {65536}, VorbisSetupPlayable},
      // libvorbis builds this one on the test's stack, and overflows it
      // building the next.
      {"65537 codewords", 65537, 16, {65535, 2}, VorbisSetupUndecodable, false},
      {"2^20 codewords", 1 << 20, 20, {1 << 20}, VorbisSetupUndecodable, false},
  };
  // A codebook without values that libvorbisenc wrote unordered, of a
  // dimension that lets it have 2^20 entries.
  HeaderPackets h;
  BookMap k{};
  for (const Shape& s : kShapes) {
    h = EncoderHeaders(s.channels, s.rate, s.quality);
    for (const BookMap& b : MapSetup(h.setup).books) {
      if (k.entries == 0 && !b.ordered && b.lookup == 0 && b.dimension <= 7) k = b;
    }
    if (k.entries != 0) break;
  }
  ASSERT_NE(k.entries, 0u) << "no such codebook";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes setup = h.setup;
    WriteOrdered(setup, k, c.entries, c.first, c.counts);
    EXPECT_EQ(Walk(setup), c.want);
    if (!c.asked) continue;
    const Build built = LibvorbisBuild(h, setup);
    if (c.want == VorbisSetupPlayable) {
      EXPECT_EQ(built, Build::Built);
    } else {
      EXPECT_NE(built, Build::Built);
    }
  }
}

// ---------------------------------------------------------------- through the decoder

// A link of `frames` frames of a tone, its setup header changed by
// `damage` in `book` (none when `book` is negative). Empty when the
// damage does not apply.
Bytes Link(int serial, int book = -1, Damage damage = Damage::Longer, uint32_t frames = 6000) {
  bool applies = true;
  Bytes link = vorbis_writer::EncodeLink(vorbis_writer::Sine(frames, 2, 44100, 330 + 110 * serial), 2, 44100, serial,
                                         0.3f, [&](Bytes& setup) {
                                           if (book >= 0) applies = Damaged(setup, damage, static_cast<size_t>(book));
                                         });
  return applies ? link : Bytes();
}

Bytes Joined(const std::vector<Bytes>& links) {
  Bytes v;
  for (const Bytes& l : links) v.insert(v.end(), l.begin(), l.end());
  return v;
}

// Every damage the decoder must refuse: both lengths of every codebook's
// first codeword, values of dimension 0 in every book of values, and the
// type-0 residue reading such a book.
struct Case {
  Damage damage;
  int book;
};
std::vector<Case> AllDamages() {
  const HeaderPackets h = EncoderHeaders(2, 44100, 0.3f);
  const SetupMap m = MapSetup(h.setup);
  std::vector<Case> cases;
  for (Damage d : {Damage::Longer, Damage::Shorter, Damage::FlatValues}) {
    for (size_t b = 0; b < m.books.size(); ++b) {
      Bytes setup = h.setup;
      if (Damaged(setup, d, b)) cases.push_back({d, static_cast<int>(b)});
    }
  }
  cases.push_back({Damage::FlatInResidue0, static_cast<int>(m.residues.at(0).books.at(0))});
  for (size_t b = 0; b < m.books.size(); ++b) {
    Bytes setup = h.setup;
    if (Damaged(setup, Damage::ManyCodewords, b)) {
      cases.push_back({Damage::ManyCodewords, static_cast<int>(b)});
      break;
    }
  }
  return cases;
}

class VorbisSetupDecoderTest : public ScratchLogTest {};

// A first link libvorbis cannot decode with: the file is refused, with a
// log line naming the link and the codebook, and nothing left allocated.
TEST_F(VorbisSetupDecoderTest, AFirstLinkThatCannotBeDecodedIsRefused) {
  const std::vector<Case> cases = AllDamages();
  ASSERT_GT(cases.size(), 40u);
  const Bytes after = Link(2);
  const int32_t blocks = TrackedBlockCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Name(c.damage) << ", book " << c.book);
    const Bytes bad = Link(1, c.book, c.damage);
    ASSERT_FALSE(bad.empty());
    for (const Bytes& file : {bad, Joined({bad, after})}) {
      StartScratchLog();
      MemoryDecoder d(file);
      EXPECT_FALSE(d.ok());
      if (d.ok()) d.ReadAll(4096);  // libvorbis's decode, had it been let at it
      const std::string log = ReadScratchLog();
      const std::string line = "リンク 0 は復号できません（コードブック " + std::to_string(c.book) + ":";
      EXPECT_NE(log.find(line), std::string::npos) << SjisForPrint(log);
    }
  }
  EXPECT_EQ(TrackedBlockCount(), blocks);
}

// A later link libvorbis cannot decode with: the data ends before it. The
// length announced (counted on a decoder of its own) and delivered, read
// whole or in pieces, again after a seek back into the links before it, is
// theirs; a seek to where the bad link would be reads nothing. vorbisfile
// never decodes the bad link, however often it is read up to it.
TEST_F(VorbisSetupDecoderTest, ALaterLinkThatCannotBeDecodedEndsTheData) {
  const std::vector<Case> cases = AllDamages();
  const Bytes first = Link(1), last = Link(3);
  const Bytes own = sound_media::VorbisDecode(first);
  ASSERT_FALSE(own.empty());
  const uint32_t align = 4;
  const int32_t blocks = TrackedBlockCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Name(c.damage) << ", book " << c.book);
    const Bytes file = Joined({first, Link(2, c.book, c.damage), last});
    StartScratchLog();
    {
      MemoryDecoder counted(file);
      ASSERT_TRUE(counted.ok());
      EXPECT_EQ(GetSoundDecoderPcmSize(counted.get()), own.size());
    }
    MemoryDecoder d(file);
    ASSERT_TRUE(d.ok());
    EXPECT_TRUE(d.ReadAll(3000) == own);
    // Back into the first link (not its start, which opens vorbisfile anew),
    // and on to the end again.
    SeekSoundDecoder(d.get(), 1000);
    EXPECT_TRUE(d.ReadAll(4096) == Bytes(own.begin() + 1000 * align, own.end()));
    SeekSoundDecoder(d.get(), static_cast<uint32_t>(own.size() / align + 500));
    Bytes past(4096);
    EXPECT_EQ(ReadSoundDecoder(d.get(), past.data(), 4096), 0);
    EXPECT_TRUE(d.Whole() == own);
    EXPECT_EQ(GetSoundDecoderPcmSize(d.get()), own.size());
    const std::string log = ReadScratchLog();
    EXPECT_NE(log.find("リンク 1 は復号できません"), std::string::npos) << SjisForPrint(log);
  }
  EXPECT_EQ(TrackedBlockCount(), blocks);
}

// Pages of a logical stream of another kind (a movie's video): a first page
// and a page of data.
std::vector<Bytes> ForeignPages() {
  ogg_stream_state os;
  ogg_stream_init(&os, 77);
  std::vector<Bytes> pages;
  unsigned char head[42] = {0x80, 't', 'h', 'e', 'o', 'r', 'a'};
  unsigned char data[300] = {0x40};
  for (int i = 0; i < 2; ++i) {
    ogg_packet op{};
    op.packet = i == 0 ? head : data;
    op.bytes = i == 0 ? sizeof head : sizeof data;
    op.b_o_s = i == 0;
    op.packetno = i;
    ogg_stream_packetin(&os, &op);
    ogg_page page;
    while (ogg_stream_flush(&os, &page) != 0) {
      Bytes p(page.header, page.header + page.header_len);
      p.insert(p.end(), page.body, page.body + page.body_len);
      pages.push_back(p);
    }
  }
  ogg_stream_clear(&os);
  return pages;
}

// Honest links of several shapes decode exactly as vorbisfile decodes them:
// alone, chained to a link of another quality, and with another stream's
// pages among their header pages (as in a movie file).
TEST_F(VorbisSetupDecoderTest, HonestLinksDecodeAsVorbisfileDecodesThem) {
  const int32_t blocks = TrackedBlockCount();
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(testing::Message() << s.channels << " channels, " << s.rate << " Hz, quality " << s.quality);
    const auto tone = vorbis_writer::Sine(9000, s.channels, static_cast<double>(s.rate), 440);
    const Bytes link = vorbis_writer::EncodeLink(tone, s.channels, s.rate, 1, s.quality);
    const Bytes other =
        vorbis_writer::EncodeLink(tone, s.channels, s.rate, 2, s.quality > 0.5f ? s.quality - 0.3f : s.quality + 0.3f);
    ASSERT_FALSE(link.empty());
    ASSERT_FALSE(other.empty());
    const Bytes own = sound_media::VorbisDecode(link), ownOther = sound_media::VorbisDecode(other);
    // The foreign stream's first page before the link's, its data page
    // between the link's first page and the rest of its headers.
    const std::vector<Bytes> foreign = ForeignPages();
    const std::vector<vorbis_writer::PageSpan> pages = vorbis_writer::Pages(link);
    ASSERT_GE(pages.size(), 2u);
    const auto from = [&](size_t i) { return link.begin() + static_cast<std::ptrdiff_t>(i); };
    Bytes mixed = foreign[0];
    mixed.insert(mixed.end(), from(0), from(pages[1].start));
    mixed.insert(mixed.end(), foreign[1].begin(), foreign[1].end());
    mixed.insert(mixed.end(), from(pages[1].start), link.end());

    StartScratchLog();
    for (const auto& [file, want] : {std::pair{link, own}, std::pair{Joined({link, other}), Joined({own, ownOther})},
                                     std::pair{mixed, own}}) {
      MemoryDecoder d(file);
      ASSERT_TRUE(d.ok());
      EXPECT_TRUE(d.Whole() == want);
      EXPECT_EQ(GetSoundDecoderPcmSize(d.get()), want.size());
    }
    EXPECT_EQ(ReadScratchLog().find("Ogg Vorbis"), std::string::npos) << SjisForPrint(ReadScratchLog());
  }
  EXPECT_EQ(TrackedBlockCount(), blocks);
}

// ---------------------------------------------------------------- codebooks of millions of codewords

uint32_t Le32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The header of a page of the stream of link `link`, after its last page,
// whose body is 255 segments of 255 (65,025 bytes), one packet not ended
// on it; the checksum left 0.
Bytes LongPageHeader(const Bytes& link) {
  const std::vector<vorbis_writer::PageSpan> pages = vorbis_writer::Pages(link);
  Bytes h = {'O', 'g', 'g', 'S', 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const uint32_t serial = Le32(link, 14), number = Le32(link, pages.back().start + 18) + 1;
  for (uint32_t v : {serial, number, 0u})
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<uint8_t>(v >> (8 * i)));
  h.push_back(255);
  h.insert(h.end(), 255, 255);
  return h;
}

// `inner` (a whole link) inside the body of a long page of the stream of
// link `before`, put after it, with `gap` bytes of zeros and link `after`
// last. vorbisfile, halving the bytes between the first link's audio and
// the last page as it looks for where the first link ends, lands in that
// page's body ahead of `inner` and finds `inner` there (the body is zeros
// elsewhere). Reading back from `after` for the end of `inner`, it finds
// `inner`'s pages again past 4 KB of zeros; with none it reads back from
// the long page's start, which hides them, and never ends. `*innerAt` is
// where `inner` begins; empty when it does not fit there.
Bytes InsidePage(const Bytes& before, const Bytes& inner, const Bytes& after, size_t gap, size_t* innerAt) {
  const std::vector<vorbis_writer::PageSpan> pages = vorbis_writer::Pages(before), last = vorbis_writer::Pages(after);
  if (pages.empty() || last.empty()) return {};
  size_t audio = 0;  // the first page after the headers (granule position 0)
  for (const auto& p : pages) {
    if (Le32(before, p.start + 6) != 0 || Le32(before, p.start + 10) != 0) {
      audio = p.start;
      break;
    }
  }
  const size_t pageAt = before.size(), bodyAt = pageAt + 27 + 255, pageEnd = bodyAt + 255 * 255;
  *innerAt = (audio + pageEnd + gap + last.back().start) / 2 + 64;
  if (audio == 0 || *innerAt + inner.size() > pageEnd) return {};
  Bytes file = Joined({before, LongPageHeader(before)});
  file.resize(pageEnd, 0);
  std::copy(inner.begin(), inner.end(), file.begin() + static_cast<std::ptrdiff_t>(*innerAt));
  vorbis_writer::Reseal(file, {pageAt, pageEnd - pageAt});
  file.resize(pageEnd + gap, 0);
  file.insert(file.end(), after.begin(), after.end());
  return file;
}

// Link `link` with its header page (the one after its first) changed into
// a page whose checksum fails, and whose body, after its own packets, holds
// the header page of `other` (a link of the same serial number whose first
// page is the same): libogg passes over the damaged page and finds
// `other`'s inside it, so that the setup header taken is `other`'s.
Bytes SetupBehindDamagedPage(const Bytes& link, const Bytes& other) {
  const std::vector<vorbis_writer::PageSpan> pages = vorbis_writer::Pages(link), others = vorbis_writer::Pages(other);
  if (pages.size() < 3 || others.size() < 2) return {};
  const auto span = [](const Bytes& b, const vorbis_writer::PageSpan& p) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(p.start),
                 b.begin() + static_cast<std::ptrdiff_t>(p.start + p.size));
  };
  const Bytes page = span(link, pages[1]), inner = span(other, others[1]);
  const size_t segments = page[26], headerBytes = 27 + segments;
  Bytes lacing(page.begin() + 27, page.begin() + static_cast<std::ptrdiff_t>(headerBytes));
  lacing.insert(lacing.end(), inner.size() / 255, 255);
  lacing.push_back(static_cast<uint8_t>(inner.size() % 255));
  if (lacing.size() > 255) return {};
  Bytes damaged(page.begin(), page.begin() + 27);
  damaged[26] = static_cast<uint8_t>(lacing.size());
  const Bytes body(page.begin() + static_cast<std::ptrdiff_t>(headerBytes), page.end());
  damaged = Joined({damaged, lacing, body, inner});
  vorbis_writer::Reseal(damaged, {0, damaged.size()});
  damaged[22] ^= 1;
  const Bytes audio(link.begin() + static_cast<std::ptrdiff_t>(pages[2].start), link.end());
  return Joined({span(link, pages[0]), damaged, audio});
}

// A link of `streams` Vorbis streams: `link`'s, then copies of it under
// other serial numbers, each stream's first page among the link's first
// pages and its other header pages after them, and last `link`'s audio.
Bytes Multiplexed(const Bytes& link, int streams) {
  const std::vector<vorbis_writer::PageSpan> pages = vorbis_writer::Pages(link);
  const auto header = [&](size_t i) {
    return Le32(link, pages[i].start + 6) == 0 && Le32(link, pages[i].start + 10) == 0;
  };
  size_t headers = 0;  // the pages of granule position 0
  while (headers < pages.size() && header(headers)) ++headers;
  const auto copy = [&](size_t i, int stream) {
    Bytes page(link.begin() + static_cast<std::ptrdiff_t>(pages[i].start),
               link.begin() + static_cast<std::ptrdiff_t>(pages[i].start + pages[i].size));
    const uint32_t serial = Le32(page, 14) + static_cast<uint32_t>(stream) * 1000;
    for (int b = 0; b < 4; ++b) page[14 + b] = static_cast<uint8_t>(serial >> (8 * b));
    vorbis_writer::Reseal(page, {0, page.size()});
    return page;
  };
  Bytes out;
  for (int stream = 0; stream < streams; ++stream) out = Joined({out, copy(0, stream)});
  for (int stream = 0; stream < streams; ++stream)
    for (size_t i = 1; i < headers; ++i) out = Joined({out, copy(i, stream)});
  for (size_t i = headers; i < pages.size(); ++i) out = Joined({out, copy(i, 0)});
  return out;
}

// Where the links begin that vorbisfile finds in the file; none when it
// does not open it.
std::vector<int64_t> VorbisfileLinks(const Bytes& file) {
  ov_callbacks callbacks{};
  callbacks.read_func = [](void* out, size_t size, size_t count, void* source) -> size_t {
    auto* f = static_cast<sound_media::MemoryFile*>(source);
    const size_t n = size == 0 ? 0 : std::min(count, (f->bytes->size() - f->position) / size);
    memcpy(out, f->bytes->data() + f->position, n * size);
    f->position += n * size;
    return n;
  };
  callbacks.seek_func = [](void* source, ogg_int64_t offset, int whence) -> int {
    auto* f = static_cast<sound_media::MemoryFile*>(source);
    const int64_t base = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? static_cast<int64_t>(f->position)
                                              : static_cast<int64_t>(f->bytes->size());
    if (base + offset < 0 || base + offset > static_cast<int64_t>(f->bytes->size())) return -1;
    f->position = static_cast<size_t>(base + offset);
    return 0;
  };
  callbacks.tell_func = [](void* source) -> long {
    return static_cast<long>(static_cast<sound_media::MemoryFile*>(source)->position);
  };
  sound_media::MemoryFile source{&file, 0};
  OggVorbis_File vf;
  std::vector<int64_t> links;
  if (ov_open_callbacks(&source, &vf, nullptr, 0, callbacks) != 0) return links;
  for (long i = 0; i < ov_streams(&vf); ++i) links.push_back(vf.offsets[i]);
  ov_clear(&vf);
  return links;
}

// Setup headers of codebooks that claim millions of codewords in a dozen
// bytes each: the file is refused, or its data ends before the link, and
// no such header reaches libvorbis, which would make room for every
// codeword as it read it: the resident set rises by a few MB at the most,
// not by the hundreds those codebooks claim. The link first (alone or
// before another); later in a chain (last, between two, after another
// stream's first page as in a movie, and with its header page found inside
// a damaged page that holds a sound one); and inside the body of another
// page, where vorbisfile finds a link only as it halves the file looking
// for where the first link ends (a link found there, sound or not, ends
// the data before it, and vorbisfile never reads back for its end, which
// it may look for forever; so does one inside a page that runs past the
// end of the file).
TEST_F(VorbisSetupDecoderTest, CodebooksOfMillionsOfCodewordsNeverReachLibvorbis) {
  constexpr int kBooks = 32;  // 256 MB in libvorbis
  constexpr long kMostRiseKb = 32 * 1024;
  const auto tone = [](int serial, uint32_t frames) {
    return vorbis_writer::Sine(frames, 2, 44100, 220 + 110 * serial);
  };
  const auto huge = [](Bytes& setup) {
    ASSERT_LE(setup[7] + kBooks, 255);
    vorbis_writer::PrependHugeCodebooks(setup, kBooks);
  };
  const Bytes bad = vorbis_writer::EncodeLink(tone(2, 2000), 2, 44100, 2, 0.3f, huge);
  const Bytes first = Link(1), last = Link(3);
  const Bytes own = sound_media::VorbisDecode(first);
  // Links of 4 s: the bytes halved are then past 64 KB.
  const Bytes longFirst = vorbis_writer::EncodeLink(tone(4, 176400), 2, 44100, 4);
  const Bytes longLast = vorbis_writer::EncodeLink(tone(5, 176400), 2, 44100, 5);
  const Bytes ownLong = sound_media::VorbisDecode(longFirst);
  ASSERT_FALSE(bad.empty() || own.empty() || ownLong.empty());
  const Bytes behindDamaged = SetupBehindDamagedPage(Link(2), bad);
  ASSERT_FALSE(behindDamaged.empty());
  size_t innerAt = 0, honestAt = 0;
  const Bytes inside = InsidePage(longFirst, bad, longLast, 4096, &innerAt);
  const Bytes honestInside = InsidePage(longFirst, Link(2), longLast, 4096, &honestAt);
  const Bytes hidden = InsidePage(longFirst, Link(2), longLast, 0, &innerAt);
  ASSERT_FALSE(inside.empty() || honestInside.empty() || hidden.empty());
  // vorbisfile finds the link inside the page (the link there sound: this
  // vorbisfile reads its setup header).
  const std::vector<int64_t> found = VorbisfileLinks(honestInside);
  ASSERT_EQ(found.size(), 3u);
  ASSERT_EQ(found[1], static_cast<int64_t>(honestAt));

  struct Case {
    const char* name;
    Bytes file;
    const Bytes* want;  // null: refused
    std::string line;   // in the log
  };
  const std::vector<Bytes> foreign = ForeignPages();
  const Case cases[] = {
      {"alone", bad, nullptr, "リンク 0 は復号できません（コードブック 0:"},
      {"first of two", Joined({bad, last}), nullptr, "リンク 0 は復号できません（コードブック 0:"},
      {"last of two", Joined({first, bad}), &own, "リンク 1 は復号できません（コードブック 0:"},
      {"between two", Joined({first, bad, last}), &own, "リンク 1 は復号できません（コードブック 0:"},
      {"after another stream's first page", Joined({first, foreign[0], bad, last}), &own,
       "リンク 1 は復号できません（コードブック 0:"},
      {"behind a damaged page", Joined({first, behindDamaged}), &own, "リンク 1 は復号できません（コードブック 0:"},
      {"inside a page", inside, &ownLong, "ほかのページの中"},
      {"inside a page the file ends in", Joined({first, LongPageHeader(first), bad}), &own, "ほかのページの中"},
      {"a sound link inside a page", honestInside, &ownLong, "ほかのページの中"},
      {"a sound link inside a page that hides it when read back", hidden, &ownLong, "ほかのページの中"},
  };
  const int32_t blocks = TrackedBlockCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartScratchLog();
    const long before = ProcStatusKb("VmRSS");
    ASSERT_TRUE(ResetResidentPeak());
    ASSERT_LE(ProcStatusKb("VmHWM"), before + 1024) << "the peak of the resident set cannot be reset";
    {
      MemoryDecoder d(c.file);
      EXPECT_EQ(d.ok(), c.want != nullptr);
      if (d.ok() && c.want != nullptr) {
        EXPECT_EQ(GetSoundDecoderPcmSize(d.get()), c.want->size());
        EXPECT_TRUE(d.Whole() == *c.want);
      }
    }
    EXPECT_LE(ProcStatusKb("VmHWM") - before, kMostRiseKb);
    const std::string log = ReadScratchLog();
    EXPECT_NE(log.find(c.line), std::string::npos) << SjisForPrint(log);
  }
  EXPECT_EQ(TrackedBlockCount(), blocks);
}

// The headers of the Vorbis streams a link begins are gathered at once, 16
// at the most: a link of 16 plays its first (as vorbisfile plays it),
// first in the file or later; a link of 17 is refused, or ends the data
// before it.
TEST_F(VorbisSetupDecoderTest, ALinkOfMoreThan16VorbisStreamsIsRefused) {
  const Bytes first = Link(1), link = Link(2);
  const Bytes own = sound_media::VorbisDecode(first), ownLink = sound_media::VorbisDecode(link);
  ASSERT_FALSE(own.empty() || ownLink.empty());
  for (const int streams : {1, 2, 16, 17}) {
    SCOPED_TRACE(testing::Message() << streams << " streams");
    const Bytes many = Multiplexed(link, streams);
    StartScratchLog();
    {
      MemoryDecoder alone(many);
      EXPECT_EQ(alone.ok(), streams <= 16);
      EXPECT_TRUE(alone.Whole() == (streams <= 16 ? ownLink : Bytes()));
      MemoryDecoder later(Joined({first, many}));
      ASSERT_TRUE(later.ok());
      EXPECT_TRUE(later.Whole() == (streams <= 16 ? Joined({own, ownLink}) : own));
    }
    const std::string log = ReadScratchLog();
    if (streams <= 16) {
      EXPECT_EQ(log.find("Ogg Vorbis"), std::string::npos) << SjisForPrint(log);
    } else {
      for (const char* line : {"リンク 0 の設定ヘッダーを読めません（Vorbis ストリームが多すぎます）",
                               "リンク 1 の設定ヘッダーを読めません（Vorbis ストリームが多すぎます）"})
        EXPECT_NE(log.find(line), std::string::npos) << SjisForPrint(log);
    }
  }
}

}  // namespace vorbis_setup_test
