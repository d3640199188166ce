// The frames each link of an Ogg Vorbis file decodes to, counted from its
// packets' first bytes (see vorbis_setup.h): no audio is decoded.
//
// A Vorbis decoder gives nothing for a stream's first audio packet, and for
// each one after it the frames between the two blocks' centres: a quarter
// of the last block and a quarter of this one, a block being the short or
// the long size of the identification header as the packet's mode says.
// Packets that are not audio (the type bit set, an empty packet, a mode the
// header has not, a long block without its window bits) give nothing and
// leave the last block as it was. The granule positions then cut: the
// first packet that ends a page with a position sets the decode's own
// count, and when more frames have come by then than the position says,
// that packet gives so many fewer (its end cut when it ends the stream,
// else its start); after it, each position a packet ends its page with is
// taken for the count, and a stream's last packet gives no more than its
// position leaves. Neither cut takes more than the packet gives.
//
// The count is certain only for what it mirrors exactly: every byte is a
// page whose checksum holds, no page is lost, each link is a group of
// first pages with one Vorbis stream among them (the one vorbisfile names),
// its three headers read and end their page, no page of it follows its
// last, and the first link's first audio page carries a position (the
// decode starts at a seek to the first sample, which lands elsewhere
// without one). Anything else leaves it to a decode.
#include <ogg/ogg.h>

#include <algorithm>
#include <cstring>

#include "library/sound/vorbis_setup.h"

namespace {

constexpr uint32_t kCountChunkBytes = 65536;
// Positions past this are no file's: the count stays far within 64 bits.
constexpr int64_t kMostGranule = int64_t{1} << 62;

int BitCount(uint32_t x) {
  int n = 0;
  for (; x != 0; x >>= 1) ++n;
  return n;
}

// The link being counted, and its Vorbis stream.
struct LinkCount {
  bool found = false;  // its Vorbis stream's first page came
  long serial = 0;
  int headers = 0;
  int blockSizes[2] = {0, 0};
  int channels = 0;
  VorbisModes modes{};
  int modeBits = 0;
  int64_t lastBlock = -1;   // the size of the last audio packet's block
  int64_t decoded = -1;     // the decoder's own count: -1 before the first audio packet
  int64_t position = -1;    // the count as the positions set it, -1 until one comes
  int64_t frames = 0;       // what it gives
  bool ended = false;       // its last page came
  bool audioPages = false;  // a page came after its headers
};

// The block of an audio packet, or 0 for a packet that gives nothing.
int BlockOf(const LinkCount& l, const ogg_packet& p) {
  if (p.bytes < 1 || (p.packet[0] & 1) != 0) return 0;
  const int mode = (p.packet[0] >> 1) & ((1 << l.modeBits) - 1);
  if (mode >= l.modes.count) return 0;
  const bool longBlock = l.modes.longBlock[mode] != 0;
  if (longBlock && static_cast<int64_t>(p.bytes) * 8 < 1 + l.modeBits + 2) return 0;
  return l.blockSizes[longBlock ? 1 : 0];
}

// The identification header: channels and the two block sizes.
bool ReadIdentification(LinkCount& l, const ogg_packet& p) {
  if (p.bytes < 30 || p.packet[0] != 1 || memcmp(p.packet + 1, "vorbis", 6) != 0) return false;
  l.channels = p.packet[11];
  const int small = p.packet[28] & 15, large = p.packet[28] >> 4;
  if (l.channels < 1 || small < 6 || large > 13 || small > large) return false;
  l.blockSizes[0] = 1 << small;
  l.blockSizes[1] = 1 << large;
  return true;
}

}  // namespace

OggFrameCount CountOggVorbisFrames(OggStreamReader read, void* source, uint32_t size, const long* serials, int streams,
                                   int links, int64_t* frames) {
  OggFrameCount result{true, nullptr, 0};
  const auto fail = [&](const char* why) {
    if (result.certain) result.fault = why;
    result.certain = false;
  };
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  ogg_stream_state stream;
  bool streamOpen = false;
  LinkCount l;
  int link = -1;
  bool firstPages = false;  // the last page was a first page
  uint64_t taken = 0;       // bytes of the stream read
  bool more = true;
  bool stopped = false;  // at the first link not asked for
  // A link is over: what it gave.
  const auto close = [&] {
    if (link < 0) return;
    if (link >= links || !l.found || l.headers < 3) {
      fail("Vorbis ストリームのないリンクか、ヘッダーの揃わないリンクがあります");
      return;
    }
    frames[link] = l.frames;
    result.links = link + 1;
  };
  while (result.certain) {
    ogg_page page;
    const long got = ogg_sync_pageseek(&sync, &page);
    if (got < 0) {
      fail("ページでないバイトか、チェックサムの合わないページがあります");
      break;
    }
    if (got == 0) {
      if (!more) {
        if (sync.fill > sync.returned) fail("ページが途中で終わります");
        break;
      }
      const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(kCountChunkBytes, size - taken));
      char* into = want != 0 ? ogg_sync_buffer(&sync, want) : nullptr;
      const uint32_t n = into != nullptr ? read(source, reinterpret_cast<uint8_t*>(into), want) : 0;
      if (want != 0 && (n == 0 || n > want)) {
        fail("ファイルを読めません");
        break;
      }
      ogg_sync_wrote(&sync, static_cast<long>(n));
      taken += n;
      more = taken < size;
      continue;
    }
    const long serial = ogg_page_serialno(&page);
    const bool first = ogg_page_bos(&page) != 0;
    // vorbisfile takes a first page of the link's own stream for more of it.
    if (first && l.found && serial == l.serial) {
      fail("ストリームが始まり直します");
      break;
    }
    if (first && !firstPages) {
      close();
      ++link;
      l = LinkCount();
    }
    firstPages = first;
    if (first) {
      const bool vorbis = page.body_len >= 7 && memcmp(page.body, "\x01vorbis", 7) == 0;
      if (vorbis && l.found) {
        fail("リンクに Vorbis ストリームが二つあります");
      } else if (vorbis) {
        // vorbisfile takes a link by its Vorbis stream's serial number.
        if (link >= streams || serial != serials[link])
          fail("リンクの Vorbis ストリームが vorbisfile の見たものと違います");
        for (int i = 0; i < link && i < streams; ++i)
          if (serials[i] == serial) fail("二つのリンクのシリアル番号が同じです");
        // The data ends at the first link not asked for.
        if (link == links) {
          stopped = true;
          break;
        }
        l.found = true;
        l.serial = serial;
        if (streamOpen) {
          ogg_stream_reset_serialno(&stream, static_cast<int>(serial));
        } else {
          ogg_stream_init(&stream, static_cast<int>(serial));
          streamOpen = true;
        }
      }
    }
    if (!l.found || serial != l.serial || !result.certain) continue;
    if (l.ended) {
      fail("ストリームの最後のページの後にページがあります");
      break;
    }
    const int64_t granule = ogg_page_granulepos(&page);
    if (granule < -1 || granule > kMostGranule) {
      fail("ページのグラニュール位置が範囲外です");
      break;
    }
    // The first link's decode starts from a seek to its first sample.
    if (link == 0 && l.headers == 3 && !l.audioPages && granule == -1)
      fail("最初の音声ページにグラニュール位置がありません");
    if (l.headers == 3) l.audioPages = true;
    if (ogg_stream_pagein(&stream, &page) != 0) {
      fail("ページを取り込めません");
      break;
    }
    ogg_packet p;
    for (int out; result.certain && (out = ogg_stream_packetout(&stream, &p)) != 0;) {
      if (out < 0) {
        fail("ページが欠けています");
        break;
      }
      if (l.headers < 3) {
        const bool read = l.headers == 0 ? ReadIdentification(l, p)
                          : l.headers == 1
                              ? p.bytes >= 7 && p.packet[0] == 3
                              : ReadVorbisModes(p.packet, static_cast<size_t>(p.bytes), l.channels, &l.modes);
        if (!read) fail("ヘッダーを読めません");
        if (++l.headers == 3) {
          l.modeBits = BitCount(static_cast<uint32_t>(l.modes.count - 1));
          // Any more of the page (lacing values not yet taken) is audio.
          if (stream.lacing_fill > stream.lacing_returned) fail("音声がヘッダーのページから始まります");
        }
        continue;
      }
      const int block = BlockOf(l, p);
      if (block == 0) continue;
      const int64_t step = l.lastBlock < 0 ? 0 : l.lastBlock / 4 + block / 4;
      l.lastBlock = block;
      l.decoded = l.decoded < 0 ? 0 : l.decoded + step;
      int64_t given = step;
      if (l.position < 0) {
        if (p.granulepos != -1) {
          l.position = p.granulepos;
          if (l.decoded > l.position) given -= std::min(l.decoded - l.position, given);
        }
      } else {
        l.position += step;
        if (p.granulepos != -1 && l.position != p.granulepos) {
          if (l.position > p.granulepos && p.e_o_s) given -= std::min(l.position - p.granulepos, given);
          l.position = p.granulepos;
        }
      }
      l.frames += given;
    }
    if (ogg_page_eos(&page)) l.ended = true;
  }
  if (result.certain && !stopped) close();
  if (result.certain && result.links < links) fail("vorbisfile の見たリンクがありません");
  if (streamOpen) ogg_stream_clear(&stream);
  ogg_sync_clear(&sync);
  return result;
}
