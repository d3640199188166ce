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
//   overflows it.
// A stream whose setup header holds such a codebook must never reach its
// decode.
//
// The walk reads only the packet's bytes (no allocation, no recursion) and
// refuses what it cannot read within them. Every setup header libvorbis
// takes reads through: libvorbis refuses a packet that ends before its
// last field.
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
