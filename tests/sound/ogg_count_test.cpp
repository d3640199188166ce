// The length of an Ogg Vorbis file counted from its packets' first bytes and
// its pages' granule positions, against the decode: files of every encoder
// at hand (oggenc, sox, libvorbisenc, libavcodec's own encoder and
// libvorbisenc through it, a movie's sound track) and chains of them; files
// whose positions claim more or less than their packets hold; damaged
// files, which the count leaves to the decode. Whatever the file, the
// length the decoder announces is the length it delivers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "library/sound/vorbis_setup.h"
#include "tests/sound/libav_vorbis.h"
#include "tests/sound/sound_fixture.h"
#include "tests/sound/vorbis_writer.h"
#include "tools/theoraclip/theora_clip.h"

// Named: the folder's tests are compiled together.
namespace ogg_count_test {

using Bytes = std::vector<uint8_t>;
using sound_media::Tone;

Bytes Joined(const std::vector<Bytes>& parts) {
  Bytes v;
  for (const Bytes& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

Bytes Wave(int channels, uint32_t rate, uint32_t frames, uint32_t seed) {
  return sound_media::MakeWave(static_cast<uint16_t>(channels), rate, 16,
                               sound_media::Bytes(Tone(frames, channels, rate, seed)));
}

Bytes Oggenc(int channels, uint32_t rate, uint32_t frames, const std::string& quality, uint32_t seed) {
  return sound_media::EncodeOgg(Wave(channels, rate, frames, seed), {"-q", quality, "-s", std::to_string(seed)});
}

Bytes Sox(int channels, uint32_t rate, uint32_t frames, uint32_t seed) {
  return sound_media::Encode(Wave(channels, rate, frames, seed), {"sox"}, ".ogg");
}

Bytes Libvorbisenc(int channels, long rate, uint32_t frames, int serial) {
  return vorbis_writer::EncodeLink(Tone(frames, channels, static_cast<uint32_t>(rate), serial), channels, rate, serial);
}

Bytes Libav(int channels, int rate, uint32_t frames, const char* encoder, uint32_t seed) {
  return libav_vorbis::Encode(Tone(frames, channels, static_cast<uint32_t>(rate), seed), channels, rate, encoder);
}

Bytes Movie(int audioRate, int frames, int pageFill, uint32_t seed) {
  TheoraClipOptions o;
  o.audioRate = audioRate;
  o.frames = frames;
  o.pageFill = pageFill;
  o.seed = seed;
  return MakeTheoraClip(o);
}

// The count from the packets is certain exactly when `certain` says; when
// it is, it is what the decode gives, link by link. The length announced is
// the length delivered, asked before the decode and after it.
void ExpectTheCountIsTheDecode(const Bytes& file, bool certain) {
  ASSERT_FALSE(file.empty()) << "an encoder is missing or refused the format";
  MemoryDecoder d(file);
  ASSERT_TRUE(d.ok());
  const int links = d.get()->vorbisLinkCount;
  const uint32_t align = d.get()->format.nBlockAlign;
  std::vector<int64_t> packets(static_cast<size_t>(links) + 1), decoded(packets.size());
  const bool counted = CountOggVorbisPackets(d.get(), packets.data());
  ASSERT_TRUE(CountOggVorbisDecode(d.get(), decoded.data()));
  EXPECT_EQ(counted, certain) << "the count from the packets " << (counted ? "vouches" : "does not vouch")
                              << " for the file";
  int64_t frames = 0;
  for (int i = 0; i < links; ++i) {
    if (counted) {
      EXPECT_EQ(packets[i], decoded[i]) << "link " << i;
    }
    frames += decoded[i];
  }
  const uint32_t announced = GetSoundDecoderPcmSize(d.get());
  const Bytes delivered = d.ReadAll(3 * 4096);
  EXPECT_EQ(announced, delivered.size());
  EXPECT_EQ(static_cast<uint64_t>(frames) * align, delivered.size());
  MemoryDecoder again(file);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.ReadAll(5000 * align).size(), delivered.size());
  EXPECT_EQ(GetSoundDecoderPcmSize(again.get()), delivered.size());
}

// ---------------------------------------------------------------- encoders and chains

TEST(OggFrameCount, IsTheDecodeForEveryEncoderRateChannelCountAndChain) {
  struct Case {
    const char* name;
    Bytes file;
    bool wholeIsVorbisfiles;  // the delivered PCM is vorbisfile's own decode of the file (one format throughout)
    bool certain = true;
  };
  const Bytes stereo = Oggenc(2, 44100, 30000, "3", 1), mono = Oggenc(1, 22050, 9000, "-1", 2);
  const Case cases[] = {
      {"oggenc, mono 8 kHz, quality -1", Oggenc(1, 8000, 3000, "-1", 3), true},
      {"oggenc, stereo 44.1 kHz, quality 3", stereo, true},
      {"oggenc, stereo 48 kHz, quality 10", Oggenc(2, 48000, 20000, "10", 4), true},
      {"oggenc, 6 channels 96 kHz, quality 5", Oggenc(6, 96000, 30000, "5", 5), true},
      {"oggenc, 8 channels 44.1 kHz, quality 0", Oggenc(8, 44100, 12000, "0", 6), true},
      {"oggenc, mono 192 kHz, quality 2", Oggenc(1, 192000, 50000, "2", 7), true},
      {"oggenc, one frame", Oggenc(2, 44100, 1, "3", 8), true},
      {"oggenc, 2049 frames", Oggenc(2, 44100, 2049, "3", 9), true},
      {"sox, mono 11.025 kHz", Sox(1, 11025, 5000, 10), true},
      {"sox, 3 channels 32 kHz", Sox(3, 32000, 16000, 11), true},
      {"libvorbisenc, stereo 44.1 kHz", Libvorbisenc(2, 44100, 20000, 12), true},
      {"libvorbisenc, mono 16 kHz", Libvorbisenc(1, 16000, 7000, 13), true},
      {"libavcodec's encoder, stereo 44.1 kHz", Libav(2, 44100, 25000, "vorbis", 14), true},
      {"libavcodec's encoder, stereo 22.05 kHz, 100 frames", Libav(2, 22050, 100, "vorbis", 15), true},
      {"libvorbisenc through libavcodec, 5 channels 48 kHz", Libav(5, 48000, 20000, "libvorbis", 16), true},
      {"a movie's sound, 22.05 kHz", Movie(22050, 24, 0, 1), true},
      {"a movie's sound, 44.1 kHz, video packets across pages", Movie(44100, 40, 3000, 2), true},
      {"a chain of one format from three encoders",
       Joined({stereo, Sox(2, 44100, 7000, 17), Libav(2, 44100, 9000, "vorbis", 18)}), true},
      {"a chain of formats converted to the first's",
       Joined({stereo, mono, Oggenc(6, 48000, 6000, "4", 19), Libav(2, 8000, 3000, "vorbis", 20)}), false},
      {"a mono chain of a stereo link at 96 kHz", Joined({mono, Libvorbisenc(2, 96000, 20000, 21)}), false},
      // The clip maker gives every sound track the same serial number:
      // vorbisfile takes the second for more of the first (a link of its
      // own to the packets).
      {"a chain of movies", Joined({Movie(22050, 12, 0, 3), Movie(22050, 20, 0, 4)}), false, false},
      {"a chain of a movie and a sound", Joined({Movie(44100, 12, 0, 5), stereo}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectTheCountIsTheDecode(c.file, c.certain);
    if (c.wholeIsVorbisfiles) {
      MemoryDecoder d(c.file);
      ASSERT_TRUE(d.ok());
      EXPECT_EQ(d.ReadAll(4096).size(), sound_media::VorbisDecode(c.file).size()) << "vorbisfile's own decode";
    }
  }
}

// ---------------------------------------------------------------- granule positions

// A link whose pages' positions claim more or fewer frames than its packets
// hold: at its end (its last packet cut, or nothing cut), at its start (its
// first page's packets cut at their start), or in between (believed from
// there on, nothing cut). Only a first audio page without a position, a
// position before 0 and a last page before the last, which a seek to the
// first sample or the stream's end treat otherwise, are left to the decode.
TEST(OggFrameCount, FollowsPositionsThatClaimMoreOrLessThanThePacketsHold) {
  // (libvorbisenc's link ends a page every four packets: three audio pages.)
  const Bytes longer = Oggenc(2, 44100, 60000, "2", 30), shorter = Libvorbisenc(1, 22050, 3000, 31);
  struct Edit {
    const char* name;
    int page;        // from the first audio page; -1 the last
    int64_t change;  // to its position
    bool absolute;   // `change` is the position
    bool certain;
  };
  const Edit edits[] = {
      {"the last page, 1,500 frames more", -1, 1500, false, true},
      {"the last page, 300 frames more", -1, 300, false, true},
      {"the last page, 1 frame fewer", -1, -1, false, true},
      {"the last page, 1,500 frames fewer", -1, -1500, false, true},
      {"the last page at 0", -1, 0, true, true},
      {"the last page without a position", -1, -1, true, true},
      {"the last page before 0", -1, -5, true, false},
      {"the first audio page, 1,000 frames fewer", 0, -1000, false, true},
      {"the first audio page, 100 frames fewer", 0, -100, false, true},
      {"the first audio page, 1,000 frames more", 0, 1000, false, true},
      {"the first audio page without a position", 0, -1, true, false},
      {"the second audio page, 2,000 frames fewer", 1, -2000, false, true},
      {"the second audio page, 2,000 frames more", 1, 2000, false, true},
      {"the second audio page without a position", 1, -1, true, true},
  };
  for (const Bytes* base : {&longer, &shorter}) {
    ASSERT_FALSE(base->empty());
    const size_t first = vorbis_writer::FirstAudioPage(*base);
    const size_t pages = vorbis_writer::Pages(*base).size();
    for (const Edit& e : edits) {
      const size_t index = e.page < 0 ? pages - 1 : first + static_cast<size_t>(e.page);
      ASSERT_LT(index, pages - (e.page < 0 ? 0 : 1)) << "a page between the first audio page and the last";
      SCOPED_TRACE(std::string(e.name) + (base == &longer ? ", 60,000 frames" : ", 3,000 frames"));
      Bytes file = *base;
      const int64_t was = vorbis_writer::PageGranule(file, vorbis_writer::Pages(file)[index]);
      const int64_t now = e.absolute ? e.change : was + e.change;
      ASSERT_TRUE(e.absolute || now >= 0);
      vorbis_writer::SetPageGranule(file, index, now);
      ExpectTheCountIsTheDecode(file, e.certain);
    }
  }
  // The end-of-stream flag: missing (nothing cut at the end), or on a page
  // before the last.
  Bytes noEnd = longer, earlyEnd = longer;
  const std::vector<vorbis_writer::PageSpan> pages = vorbis_writer::Pages(longer);
  noEnd[pages.back().start + 5] &= ~4;
  vorbis_writer::Reseal(noEnd, pages.back());
  earlyEnd[pages[pages.size() - 3].start + 5] |= 4;
  vorbis_writer::Reseal(earlyEnd, pages[pages.size() - 3]);
  {
    SCOPED_TRACE("no end-of-stream flag");
    ExpectTheCountIsTheDecode(noEnd, true);
  }
  {
    SCOPED_TRACE("the end-of-stream flag two pages early");
    ExpectTheCountIsTheDecode(earlyEnd, false);
  }
}

// ---------------------------------------------------------------- damage

// The link's packets on pages of their own making: each page as full as
// libogg fills it, the headers' last page holding the first audio packets.
Bytes Repaged(const Bytes& link) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* into = ogg_sync_buffer(&sync, static_cast<long>(link.size()));
  memcpy(into, link.data(), link.size());
  ogg_sync_wrote(&sync, static_cast<long>(link.size()));
  ogg_stream_state in, out;
  ogg_page page;
  ogg_packet packet;
  Bytes v;
  bool open = false;
  while (ogg_sync_pageout(&sync, &page) == 1) {
    if (!open) {
      ogg_stream_init(&in, ogg_page_serialno(&page));
      ogg_stream_init(&out, ogg_page_serialno(&page));
      open = true;
    }
    ogg_stream_pagein(&in, &page);
    while (ogg_stream_packetout(&in, &packet) == 1) {
      ogg_stream_packetin(&out, &packet);
      // The first page alone holds the identification header.
      while (packet.packetno == 0 ? ogg_stream_flush(&out, &page) != 0 : ogg_stream_pageout(&out, &page) != 0) {
        v.insert(v.end(), page.header, page.header + page.header_len);
        v.insert(v.end(), page.body, page.body + page.body_len);
      }
    }
  }
  while (open && ogg_stream_flush(&out, &page) != 0) {
    v.insert(v.end(), page.header, page.header + page.header_len);
    v.insert(v.end(), page.body, page.body + page.body_len);
  }
  if (open) {
    ogg_stream_clear(&in);
    ogg_stream_clear(&out);
  }
  ogg_sync_clear(&sync);
  return v;
}

// Packets that are no audio (the type bit set, empty) give nothing, and a
// packet of the other block size changes its neighbours' frames: the count
// follows. What it cannot vouch for (a page lost or broken, bytes that are
// no page, a page cut short, a link met twice, audio that begins on a
// header page) is counted by the decode.
TEST(OggFrameCount, LeavesDamagedFilesToTheDecode) {
  const Bytes base = Libvorbisenc(2, 44100, 40000, 40);
  ASSERT_FALSE(base.empty());
  const std::vector<vorbis_writer::PageSpan> pages = vorbis_writer::Pages(base);
  const size_t middle = vorbis_writer::FirstAudioPage(base) + 2;
  ASSERT_LT(middle + 2, pages.size());
  const auto edited = [&](const std::function<void(Bytes&)>& edit) {
    Bytes file = base;
    edit(file);
    return file;
  };
  const auto packetsOf = [&](Bytes& f, const std::function<void(uint8_t&)>& change) {
    for (size_t at : vorbis_writer::PacketStarts(f, middle)) change(f[at]);
    vorbis_writer::Reseal(f, pages[middle]);
  };
  const vorbis_writer::PageSpan& m = pages[middle];
  struct Case {
    const char* name;
    Bytes file;
    bool certain;
  };
  const Case cases[] = {
      {"a page's packets marked as no audio", edited([&](Bytes& f) { packetsOf(f, [](uint8_t& b) { b |= 1; }); }),
       true},
      {"a page's packets of the other block size", edited([&](Bytes& f) { packetsOf(f, [](uint8_t& b) { b ^= 2; }); }),
       true},
      {"an empty packet", edited([&](Bytes& f) { vorbis_writer::InsertEmptyPacket(f, middle); }), true},
      {"the last page lost", Bytes(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(pages.back().start)), true},
      {"a byte of a page turned over", edited([&](Bytes& f) { f[m.start + m.size - 5] ^= 0x40; }), false},
      {"a page lost", edited([&](Bytes& f) { f.erase(f.begin() + m.start, f.begin() + m.start + m.size); }), false},
      {"the file cut inside its last page", Bytes(base.begin(), base.end() - 9), false},
      {"bytes between two pages", edited([&](Bytes& f) { f.insert(f.begin() + m.start, 37, 0x5A); }), false},
      {"the same link twice", Joined({base, base}), false},
      {"audio on the headers' last page", Repaged(base), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectTheCountIsTheDecode(c.file, c.certain);
  }
}

// The modes the walk of a setup header reads are the ones libvorbis reads:
// for libvorbisenc's headers of every channel count it makes (its mappings
// couple channels and split them into submaps) and a range of rates and
// qualities, each mode's block size, and a mode past the last refused.
TEST(VorbisSetupModes, AreTheModesLibvorbisReads) {
  struct Format {
    int channels;
    long rate;
    float quality;
  };
  const Format formats[] = {{1, 8000, -0.1f}, {2, 44100, 0.3f}, {2, 48000, 1.0f}, {3, 32000, 0.5f},
                            {6, 96000, 0.2f}, {8, 44100, 0.0f}, {1, 192000, 0.9f}};
  for (const Format& f : formats) {
    SCOPED_TRACE(std::to_string(f.channels) + " channels, " + std::to_string(f.rate) + " Hz");
    vorbis_info vi;
    vorbis_info_init(&vi);
    ASSERT_EQ(vorbis_encode_init_vbr(&vi, f.channels, f.rate, f.quality), 0);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    ogg_packet headers[3];
    vorbis_analysis_headerout(&vd, &vc, &headers[0], &headers[1], &headers[2]);
    vorbis_info read;
    vorbis_info_init(&read);
    vorbis_comment readComments;
    vorbis_comment_init(&readComments);
    for (ogg_packet& h : headers) ASSERT_EQ(vorbis_synthesis_headerin(&read, &readComments, &h), 0);
    VorbisModes modes{};
    ASSERT_TRUE(ReadVorbisModes(headers[2].packet, static_cast<size_t>(headers[2].bytes), f.channels, &modes));
    int bits = 0;
    while ((1 << bits) < modes.count) ++bits;
    for (int mode = 0; mode < (1 << bits); ++mode) {
      uint8_t bytes[2] = {static_cast<uint8_t>(mode << 1), 0xFF};
      ogg_packet p{};
      p.packet = bytes;
      p.bytes = 2;
      const long expected = mode < modes.count ? vorbis_info_blocksize(&read, modes.longBlock[mode]) : OV_EBADPACKET;
      EXPECT_EQ(vorbis_packet_blocksize(&read, &p), expected) << "mode " << mode;
    }
    // Cut anywhere, the header cannot be read.
    for (size_t size = 7; size < static_cast<size_t>(headers[2].bytes); size += 97)
      EXPECT_FALSE(ReadVorbisModes(headers[2].packet, size, f.channels, &modes)) << size;
    vorbis_comment_clear(&readComments);
    vorbis_info_clear(&read);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
  }
}

}  // namespace ogg_count_test
