/*
 * Hands out large blocks from one reserved span of address space and keeps the pages of freed
 * blocks for reuse. free_ maps the offsets of free runs below top_ to their lengths. kept_ records
 * which parts of the free room still hold pages, each with the time they became unused. Take and
 * Resize carve blocks out of free_ or above top_ and remove their range from kept_. Give and
 * shrinking Resize call Free, which merges neighbouring runs and lowers top_ when a run reaches
 * it. ReturnAged and ReturnKept later discard kept pages through Discard, and every public method
 * locks mutex_ around its work on the maps.
 */
#include "platform/win32/page_span.h"

#include <algorithm>
#include <climits>

#include "platform/win32/win32_system.h"
#include "platform/win32/win32_time.h"

PageSpan::PageSpan(size_t bytes, size_t grain, bool hugePages) : bytes_(bytes), grain_(grain), hugePages_(hugePages) {}

// Reserves at most once. reserved_ is set before the attempt, so a failed reservation leaves base_
// null and every later call returns false without retrying. Callers hold mutex_.
bool PageSpan::Reserve() {
  if (!reserved_) {
    reserved_ = true;
    base_ = static_cast<uint8_t*>(hugePages_ ? PlatformReserveHugePageSpan(bytes_) : PlatformReserveSpan(bytes_));
  }
  return base_ != nullptr;
}

bool PageSpan::Holds(const void* p) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto* byte = static_cast<const uint8_t*>(p);
  return base_ != nullptr && byte >= base_ && byte < base_ + bytes_;
}

// Starts from the last kept range that begins at or before from, since it may reach into [from,
// to). Each overlapping range is erased, and its parts outside the interval go back with their old
// since, so keptBytes_ stays the sum of the lengths. Example: kept [0, 100) with from 40 and to 60
// leaves [0, 40) and [60, 100), adds (40, 60) to cleared, and keptBytes_ drops by 20.
void PageSpan::Unkeep(size_t from, size_t to, std::vector<std::pair<size_t, size_t>>* cleared) {
  auto it = kept_.upper_bound(from);
  if (it != kept_.begin()) --it;
  while (it != kept_.end() && it->first < to) {
    const size_t start = it->first, end = start + it->second.length;
    const int64_t since = it->second.since;
    if (end <= from) {
      ++it;
      continue;
    }
    it = kept_.erase(it);
    keptBytes_ -= end - start;
    if (start < from) {
      kept_.emplace(start, Kept{from - start, since});
      keptBytes_ += from - start;
    }
    if (end > to) {
      // The loop goes on from the re-inserted tail; it starts at to, so the loop ends there.
      it = kept_.emplace(to, Kept{end - to, since}).first;
      keptBytes_ += end - to;
    }
    if (cleared != nullptr) cleared->emplace_back(std::max(start, from), std::min(end, to));
  }
}

void* PageSpan::Take(size_t bytes, bool zeroed) {
  std::vector<std::pair<size_t, size_t>> cleared;
  uint8_t* block = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The size is checked against the span before rounding, so Round never sees a value larger
    // than the span.
    if (bytes == 0 || bytes > bytes_ || !Reserve()) return nullptr;
    bytes = Round(bytes);
    // bytes_ marks "no run found": every run lies below top_, so none starts at bytes_.
    size_t offset = bytes_;
    // First fit by address. The run is split and its remainder stays free at offset + bytes.
    // Example: run (0, 256) and a 64-byte request give offset 0 and leave (64, 192).
    for (auto it = free_.begin(); it != free_.end(); ++it) {
      if (it->second < bytes) continue;
      offset = it->first;
      const size_t left = it->second - bytes;
      free_.erase(it);
      if (left > 0) free_.emplace(offset + bytes, left);
      break;
    }
    if (offset == bytes_) {
      if (bytes > bytes_ - top_) return nullptr;
      offset = top_;
      top_ += bytes;
    }
    // Cleared ranges are gathered only when zeroed is asked. The actual zeroing waits until the
    // lock is released.
    Unkeep(offset, offset + bytes, zeroed ? &cleared : nullptr);
    block = base_ + offset;
  }
  // The block is the caller's now: its kept pages are cleared outside the
  // lock, those that were ever made (a freed block may have left most of its
  // pages untouched: they stay so).
  for (const auto& [from, to] : cleared) PlatformClearMadePages(base_ + from, to - from);
  return block;
}

// Records the range as kept, then merges it with a run ending at offset and a run starting at its
// end, so no two runs touch. A merged run that reaches top_ lowers top_ instead of being stored.
// Example: runs (0, 64) and (128, 128) with top_ 256, and Free(64, 64), give a run (0, 256), so
// top_ becomes 0. The kept_ entry stays, now lying above top_.
void PageSpan::Free(size_t offset, size_t bytes, int64_t since) {
  kept_.emplace(offset, Kept{bytes, since});
  keptBytes_ += bytes;
  auto next = free_.lower_bound(offset);
  if (next != free_.begin()) {
    auto before = std::prev(next);
    if (before->first + before->second == offset) {
      offset = before->first;
      bytes += before->second;
      free_.erase(before);
    }
  }
  if (next != free_.end() && offset + bytes == next->first) {
    bytes += next->second;
    free_.erase(next);
  }
  if (offset + bytes == top_) {
    top_ = offset;
  } else {
    free_.emplace(offset, bytes);
  }
}

void PageSpan::Give(void* block, size_t bytes) {
  const int64_t now = PlatformCounterMicroseconds();
  std::lock_guard<std::mutex> lock(mutex_);
  // The length is rounded as Take rounded it, so the whole block becomes free room.
  Free(static_cast<size_t>(static_cast<uint8_t*>(block) - base_), Round(bytes), now);
}

bool PageSpan::Resize(void* block, size_t bytes, size_t newBytes) {
  const int64_t now = PlatformCounterMicroseconds();
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t offset = static_cast<size_t>(static_cast<uint8_t*>(block) - base_);
  // end uses the rounded old size, matching the room Take gave.
  const size_t end = offset + Round(bytes);
  if (newBytes == 0 || newBytes > bytes_) return false;
  const size_t newEnd = offset + Round(newBytes);
  if (newEnd < end) {
    Free(newEnd, end - newEnd, now);
  } else if (newEnd > end) {
    // Growth at top_ only raises top_, bounded by the span's end. Below top_ it needs a free run
    // that begins exactly at end.
    if (end == top_) {
      if (newEnd > bytes_) return false;
      top_ = newEnd;
    } else {
      auto room = free_.find(end);
      if (room == free_.end() || end + room->second < newEnd) return false;
      const size_t left = end + room->second - newEnd;
      free_.erase(room);
      if (left > 0) free_.emplace(newEnd, left);
    }
    // The grown bytes are no longer free room, so they leave kept_ without being cleared.
    Unkeep(end, newEnd, nullptr);
  }
  return true;
}

void PageSpan::MakeAhead(size_t bytes, const std::atomic<bool>& stop) {
  constexpr size_t kStep = 2 << 20;
  size_t from, to;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Reserve()) return;
    // The range is fixed once from top_. Each step later compares with top_ as it stands at that
    // moment.
    from = top_;
    to = std::min(top_ + bytes, bytes_);
  }
  for (size_t at = from; at < to && !stop.load(); at += kStep) {
    const size_t end = std::min(at + kStep, to);
    // (Making pages keeps what they hold: a block taken there meanwhile
    // loses nothing.)
    PlatformPrefaultMemory(base_ + at, end - at);
    const int64_t now = PlatformCounterMicroseconds();
    std::lock_guard<std::mutex> lock(mutex_);
    // What blocks took meanwhile is theirs; above them the room is free.
    const size_t start = std::max(at, top_);
    if (start < end) {
      Unkeep(start, end, nullptr);
      // Unkeep first removes any overlap, so kept ranges never overlap. The made pages then count
      // as unused from now, and ReturnAged can give them back if no block takes them.
      kept_.emplace(start, Kept{end - start, now});
      keptBytes_ += end - start;
    }
  }
}

void PageSpan::Discard(size_t from, size_t to) {
  const size_t page = PlatformPageSize();
  // The free run that holds the range: its pages that reach no block go too.
  size_t runStart = top_, runEnd = bytes_;
  // Above top_, the whole rest of the span is one free room.
  if (from < top_) {
    auto run = free_.upper_bound(from);
    --run;  // a kept range lies in free room, so a run starts at or before it
    runStart = run->first;
    runEnd = run->first + run->second;
  }
  // The range is rounded out to pages but clipped to the free run, and PlatformDiscardPages then
  // drops only the whole pages inside. Example with 4096-byte pages: [5000, 9000) in the run
  // [4160, 20000) becomes [4160, 12288), and only the page [8192, 12288) is discarded.
  const size_t start = std::max(runStart, from / page * page);
  const size_t end = std::min(runEnd, (to + page - 1) / page * page);
  PlatformDiscardPages(base_ + start, end - start);
}

size_t PageSpan::ReturnAged(int64_t before, size_t budget) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The candidates are collected first and sorted by since (then offset), so the oldest go first.
  // Each one is looked up again because the loop rewrites kept_.
  std::vector<std::pair<int64_t, size_t>> aged;  // since, offset
  for (const auto& [offset, kept] : kept_)
    if (kept.since <= before) aged.emplace_back(kept.since, offset);
  std::sort(aged.begin(), aged.end());
  size_t given = 0;
  for (const auto& [since, offset] : aged) {
    if (given >= budget) break;
    auto it = kept_.find(offset);
    const size_t length = it->second.length;
    // A range larger than what is left of the budget gives back its first
    // part, up to a page boundary (at least one page), so that what stays
    // kept starts on a page.
    const size_t page = PlatformPageSize();
    // Example with 4096-byte pages: offset 8192 with 6000 bytes of budget left gives cut 12288, so
    // the part is one page. With 100 bytes left, cut falls to 8192 and is pushed up to 12288.
    size_t cut = (offset + (budget - given)) / page * page;
    if (cut <= offset) cut = (offset / page + 1) * page;
    const size_t part = std::min(length, cut - offset);
    Discard(offset, offset + part);
    kept_.erase(it);
    // The remainder keeps its since, so it stays among the oldest at the next call.
    if (part < length) kept_.emplace(offset + part, Kept{length - part, since});
    keptBytes_ -= part;
    given += part;
  }
  return given;
}

void PageSpan::ReturnKept(bool aboveBlocksOnly) {
  std::lock_guard<std::mutex> lock(mutex_);
  // With aboveBlocksOnly, the walk starts at the first range that begins at or above top_.
  for (auto it = aboveBlocksOnly ? kept_.lower_bound(top_) : kept_.begin(); it != kept_.end();) {
    Discard(it->first, it->first + it->second.length);
    keptBytes_ -= it->second.length;
    it = kept_.erase(it);
  }
}

size_t PageSpan::KeptBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return keptBytes_;
}

int64_t PageSpan::OldestKept() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns INT64_MAX when nothing is kept. The scan is linear because kept_ is ordered by offset,
  // not by age.
  int64_t oldest = INT64_MAX;
  for (const auto& [offset, kept] : kept_) oldest = std::min(oldest, kept.since);
  return oldest;
}

PageSpan& PixelPageSpan() {
  // Allocated and never deleted, so the span stays usable while static objects are destroyed.
  static auto* span = new PageSpan(size_t{1} << 30, 64, true);
  return *span;
}

PageSpan& BlockPageSpan() {
  static auto* span = new PageSpan(size_t{1} << 30, PlatformPageSize(), false);
  return *span;
}
