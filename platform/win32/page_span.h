// Spans of address space that hand out large blocks, as the Windows heap
// takes its large blocks from reserved pages of its own. A block freed here
// keeps its pages for a while: freed and taken again soon (a scene's
// pictures dropped and the next scene's loaded, a buffer made every frame)
// it costs no page faults; left unused, its pages go back to the system when
// ReturnAged finds them old enough, a bounded amount at a time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

class PageSpan {
 public:
  // A span of `bytes` of address space (reserved at the first Take, no
  // memory made until touched); blocks are rounded up to `grain` bytes (a
  // power of two of at least 16); with `hugePages` the system backs it with
  // huge pages where it offers them for the asking.
  PageSpan(size_t bytes, size_t grain, bool hugePages);
  PageSpan(const PageSpan&) = delete;
  PageSpan& operator=(const PageSpan&) = delete;

  // A block of `bytes`, the first free room by address that holds it, else
  // above every block; null when the span is full or cannot be reserved.
  // With `zeroed` every byte of it reads zero: the pages it finds kept from
  // freed blocks are cleared, the others are fresh (only for a span whose
  // grain is a whole page, where no kept page is shared with another block).
  void* Take(size_t bytes, bool zeroed);
  // A block Take gave, with the bytes asked for; its pages are kept, with
  // the time (PlatformCounterMicroseconds) from which they lie unused.
  void Give(void* block, size_t bytes);
  // A block Take gave, of `bytes`, made `newBytes` long where it lies:
  // smaller, its tail is given (kept, as Give keeps it); larger, when the
  // room after it is free (the bytes it grows by hold what the room held).
  // False, and nothing changed, when it cannot grow there.
  bool Resize(void* block, size_t bytes, size_t newBytes);
  bool Holds(const void* p) const;

  // The pages of the next `bytes` above every block made ahead of their
  // use, two megabytes at a time, until done or `stop` is set (kept, as
  // unused from the moment they are made).
  void MakeAhead(size_t bytes, const std::atomic<bool>& stop);
  // Kept pages that have lain unused since `before` or earlier go back to
  // the system, at most `budget` bytes of them (oldest first); the bytes
  // given back. A kept range larger than what is left of the budget gives
  // back its first part.
  size_t ReturnAged(int64_t before, size_t budget);
  // Every kept page goes back; with `aboveBlocksOnly`, only those above
  // every block.
  void ReturnKept(bool aboveBlocksOnly = false);
  // The bytes of kept ranges (their pages may be partly made).
  size_t KeptBytes() const;
  // The time from which the oldest kept range lies unused, or INT64_MAX.
  int64_t OldestKept() const;

 private:
  struct Kept {
    size_t length;
    int64_t since;
  };
  bool Reserve();
  size_t Round(size_t bytes) const { return (bytes + grain_ - 1) & ~(grain_ - 1); }
  // Takes [from, to) out of the kept ranges; with `cleared`, adds the parts
  // that were kept to it.
  void Unkeep(size_t from, size_t to, std::vector<std::pair<size_t, size_t>>* cleared);
  // Makes [offset, offset + bytes) free room, kept from `since`.
  void Free(size_t offset, size_t bytes, int64_t since);
  // Gives back the whole pages of [from, to) (inside one free run) and
  // those it shares with the rest of that run.
  void Discard(size_t from, size_t to);

  const size_t bytes_, grain_;
  const bool hugePages_;
  mutable std::mutex mutex_;
  uint8_t* base_ = nullptr;
  bool reserved_ = false;
  size_t top_ = 0;                  // no block at or above it
  std::map<size_t, size_t> free_;   // below top_: offset -> length, no two adjacent
  std::map<size_t, Kept> kept_;     // inside free room: offset -> range, none overlapping
  size_t keptBytes_ = 0;
};

// The span of pixel blocks (1 GB, 64-byte grain, huge pages) and the span of
// other large blocks (1 GB, page grain, so that a block's untouched pages
// take no memory and a zeroed block is cleared only where kept pages lie).
PageSpan& PixelPageSpan();
PageSpan& BlockPageSpan();
