// The codebooks of a Vorbis setup header (the stream's third header packet),
// checked for what libvorbis finds wrong only once it decodes.
//
// libvorbis reads a setup header whole before any audio, but builds its
// codebooks' decode tables only when the first audio packet comes, and
// takes at the header what it cannot build or use then:
// - codeword lengths that make no whole prefix code (two codewords or more
//   leaving part of the code space unused, or needing more than there is):
//   the build fails, keeps the tables built before the failure, and the
//   next try decodes with the codebooks after it left empty, of dimension
//   0, which the residue decode divides by;
// - a codebook of values (lookup type 1 or 2) of dimension 0: building the
//   values of type 1 never ends, and a residue of type 0 divides by the
//   dimension of the books it reads vectors from;
// - a codebook of very many codewords (a few bytes of an ordered codebook
//   can give it millions): the build sorts them on the stack, and
//   overflows it. Already as it reads the header, libvorbis makes room for
//   a byte of every codeword, and writes it: a dozen bytes of an ordered
//   codebook cost 8 MB, a setup header of such codebooks gigabytes.
// A stream whose setup header holds such a codebook must never reach
// libvorbis at all.
//
// The walk reads only the packet's bytes (no allocation, no recursion) and
// refuses what it cannot read within them. Every setup header libvorbis
// takes reads through: libvorbis refuses a packet that ends before its
// last field.
//
// Beside the walk: the modes of a setup header, and a count of the frames
// of an Ogg Vorbis file's links from their packets (ogg_count.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

enum VorbisSetupResult {
  VorbisSetupPlayable = 0,
  VorbisSetupUnreadable = -1,   // not a setup header, or one whose codebooks cannot be read within it
  VorbisSetupUndecodable = -2,  // a codebook libvorbis cannot decode with
};

// Walks the codebooks of the setup header `packet` (`size` bytes, the
// packet type 5 first). When the result is not VorbisSetupPlayable,
// `codebook` (may be null) is set to the number of the codebook refused (-1
// when none is to blame) and `fault` (may be null) to a short account of
// what is wrong.
VorbisSetupResult CheckVorbisSetup(const uint8_t* packet, size_t size, int* codebook, const char** fault);

// The modes of a setup header: whether each decodes a long block. An audio
// packet names its mode (after its type bit 0) in as many bits as the
// highest mode number needs, and a long block's packet then carries two
// more bits (the windows of its neighbours).
struct VorbisModes {
  int count;  // 1 to 64
  uint8_t longBlock[64];
};

// Walks the whole setup header `packet` (`size` bytes) of a stream of
// `channels` channels to its modes. False when it cannot be read within
// the packet, or holds fields no Vorbis decoder takes.
bool ReadVorbisModes(const uint8_t* packet, size_t size, int channels, VorbisModes* modes);

// Reads the next bytes of a stream into `into`, up to `size`: the bytes
// read, fewer only at the stream's end or when it cannot be read further.
using OggStreamReader = uint32_t (*)(void* source, uint8_t* into, uint32_t size);

// Why a pass over an Ogg stream's pages ended the bytes vorbisfile is
// shown where it did.
enum OggVorbisScanStop {
  OggScanWhole = 0,        // nothing in them: the stream ends there (or cannot be read past it)
  OggScanNotVorbis = 1,    // vorbisfile refuses the stream from its first pages: no bytes shown
  OggScanLinkRefused = 2,  // a link's setup header is refused or not whole: the bytes end before the link
  OggScanInsidePage = 3,   // a Vorbis stream begins inside another page
  OggScanNoMemory = 4,     // no bytes shown
};

struct OggVorbisScan {
  uint32_t end;  // the bytes vorbisfile may be shown (those before it)
  OggVorbisScanStop stop;
  // OggScanLinkRefused: the link (counted from 0, in the order their first
  // pages come) and what the walk of its setup header says (the codebook
  // -1 when none is to blame).
  int link;
  VorbisSetupResult result;
  int codebook;
  const char* fault;
  uint32_t inside;  // OggScanInsidePage: where the stream begins
};

// Reads the stream of `size` bytes once, from its first byte, finds every
// Vorbis stream that begins in it wherever vorbisfile could find one, and
// walks each one's setup header as vorbisfile would take it from the pages
// after its first (no audio is decoded). vorbisfile looks for links by
// halving the bytes between pages, so a page it finds may begin anywhere,
// inside another page too. The bytes shown end before the first pages of
// the first link that holds a setup header refused or not whole there,
// and before a Vorbis stream's first page inside another page (which no
// honest file holds). A stream vorbisfile refuses from its first pages (no
// page near its start, or no Vorbis stream among its first pages) is read
// no further. The pass holds 128 KB of the stream, and the header packets
// of 16 Vorbis streams at the most: a link that begins more is refused.
OggVorbisScan ScanOggVorbisSetups(OggStreamReader read, void* source, uint32_t size);

// What a count of the frames of an Ogg Vorbis file's links gives.
struct OggFrameCount {
  // True when the file is one whose decode the count mirrors exactly; else
  // `fault` says what it cannot vouch for, and the frames are no length.
  bool certain;
  const char* fault;
  int links;  // links counted
};

// Reads the stream of `size` bytes once, from its first byte (the bytes
// vorbisfile is shown), and counts for each of its first `links` links the
// frames libvorbis decodes the link's Vorbis stream to, from its first
// audio packet on, into `frames` (ogg_count.cpp): from the packets' first
// bytes and the pages' granule positions, no audio decoded. vorbisfile
// found `streams` links (`links` at most); `serials` holds the serial
// number of each one's Vorbis stream, by which vorbisfile takes a link it
// meets. A read that gives nothing before `size` bytes leaves the count
// uncertain.
OggFrameCount CountOggVorbisFrames(OggStreamReader read, void* source, uint32_t size, const long* serials, int streams,
                                   int links, int64_t* frames);
