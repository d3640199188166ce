#include "library/core/memory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "library/core/log.h"
#include "platform/win32/page_span.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_time.h"

int32_t TrackedWatchSize = 0;
int32_t TrackedLogAll = 0;
int32_t TrackedLogTotals = 0;
int32_t TrackedCheckAlways = 0;
#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer checks the blocks of its own heap only.
int32_t TrackedBlocksOfTheirOwn = 0;
#else
int32_t TrackedBlocksOfTheirOwn = 1;
#endif

namespace {

// The header in front of every block. The first six fields are checked
// against their copy, renewed whenever they change.
struct TrackedBlockHeader {
  char name[16];
  uint16_t serial;
  int16_t line;
  uint32_t size;
  TrackedBlockHeader* older;
  TrackedBlockHeader* newer;
  uint8_t check[40];
};
constexpr size_t kCheckedBytes = offsetof(TrackedBlockHeader, check);
static_assert(kCheckedBytes == 40, "checked fields");
static_assert(sizeof(TrackedBlockHeader) % 16 == 0, "user bytes stay 16-byte aligned");
constexpr size_t kHeaderSize = sizeof(TrackedBlockHeader);

struct TrackedHeap {
  TrackedBlockHeader* head = nullptr;
  TrackedBlockHeader listEnd = {};
  uint16_t serial = 0;
  // Counted in 64 bits: blocks held at once may pass 2 GB.
  int64_t totalSize = 0;
  int32_t blockCount = 0;
  // The blocks handed out, so a free of anything else is refused instead of
  // corrupting the list.
  std::unordered_set<const TrackedBlockHeader*>* live = nullptr;
};

TrackedHeap Heap;

std::recursive_mutex& HeapMutex() {
  static std::recursive_mutex* mutex = new std::recursive_mutex();
  return *mutex;
}

std::unordered_set<const TrackedBlockHeader*>& LiveBlocks() {
  if (Heap.live == nullptr) Heap.live = new std::unordered_set<const TrackedBlockHeader*>();
  return *Heap.live;
}

TrackedBlockHeader* HeaderOf(void* pointer) {
  return reinterpret_cast<TrackedBlockHeader*>(static_cast<char*>(pointer) - kHeaderSize);
}

void* UserOf(TrackedBlockHeader* header) { return reinterpret_cast<char*>(header) + kHeaderSize; }

void RenewCheck(TrackedBlockHeader* header) {
  if (header != nullptr) memcpy(header->check, header, kCheckedBytes);
}

void SetName(TrackedBlockHeader* header, const char* name, int line) {
  memset(header->name, 0, sizeof header->name);
  if (name != nullptr) {
    size_t n = strlen(name);
    const char* tail = n > 15 ? name + n - 15 : name;
    memcpy(header->name, tail, strlen(tail));
  }
  header->line = static_cast<int16_t>(line);
}

bool Watched(uint32_t size) {
  return TrackedWatchSize < 0 || static_cast<uint32_t>(TrackedWatchSize) == size || TrackedLogAll;
}

void LogBlock(const TrackedBlockHeader* header) {
  char text[512];
  int n = snprintf(text, sizeof text,
                   "\tsize:%d(%.3fkb)  file:%.15s  line:%d  ID:%d  addr:%08llx  data:<",
                   static_cast<int>(header->size), header->size / 1024.0, header->name,
                   static_cast<int>(static_cast<uint16_t>(header->line)), static_cast<int>(header->serial),
                   static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(
                       reinterpret_cast<const char*>(header) + kHeaderSize)));
  const auto* data = reinterpret_cast<const uint8_t*>(header) + kHeaderSize;
  // A damaged header may claim more bytes than the block holds: show no more
  // than both the size and its checked copy allow.
  uint32_t copiedSize;
  memcpy(&copiedSize, header->check + offsetof(TrackedBlockHeader, size), sizeof copiedSize);
  uint32_t shown = header->size < copiedSize ? header->size : copiedSize;
  if (shown > 16) shown = 16;
  for (uint32_t i = 0; i < shown; ++i)
    text[n++] = static_cast<int8_t>(data[i]) < 32 ? '.' : static_cast<char>(data[i]);
  n += snprintf(text + n, sizeof text - static_cast<size_t>(n), "> [");
  for (uint32_t i = 0; i < shown; ++i)
    n += snprintf(text + n, sizeof text - static_cast<size_t>(n), "%02x ", data[i]);
  if (shown > 0) --n;  // the last space gives way to the closing bracket
  snprintf(text + n, sizeof text - static_cast<size_t>(n), "]\n");
  WriteErrorLog(text);
}

void AfterChange(const char* what, const TrackedBlockHeader* header) {
  if (Watched(header->size)) {
    WriteErrorLog(what);
    LogBlock(header);
  }
  if (TrackedLogTotals) LogTrackedTotal();
}

}  // namespace

namespace {

// ---------------------------------------------------------------- where blocks come from

// Blocks of this size or more come from spans of pages of the process's own
// (platform/win32/page_span.h), as the Windows heap takes its large blocks:
// - pixel blocks from the pixel span, which the system backs with huge
//   pages where it can (the first touch of a picture's pages far cheaper);
// - the others from the block span, of ordinary pages made only when first
//   touched (a font's code table is mostly never touched, a picture's run
//   table only once it is drawn): a zeroed one is cleared only where it
//   finds pages kept from freed blocks, as calloc would clear the whole of
//   it whenever it hands out memory that was used before.
// Freed, they keep their pages until ReturnFreedPages finds them unused for
// long enough.
constexpr size_t kOwnBlock = 64 << 10;

// Freed memory keeps its pages while it may be taken again: memory freed
// and made again within this time (a scene's pictures dropped and the next
// scene's loaded, a picture or buffer made afresh every frame) costs no page
// faults; memory unused for longer goes back to the system at the message
// pump, the oldest first and at most kReturnedPerPump bytes of the spans'
// pages at each (a give-back costs a frame a few tenths of a millisecond),
// so that the resident set follows what is live.
constexpr int64_t kKeptForMicroseconds = 3000000;
constexpr size_t kReturnedPerPump = 2 << 20;
// The heap's own free pages (blocks below kOwnBlock, and what other code
// frees there) go back all at once, by the C library's trim, whose time
// grows with the heap's free blocks: only once this many bytes freed more
// than made again have waited kKeptForMicroseconds.
constexpr size_t kHeapReturnedFrom = 1 << 20;

// The blocks that came from a span, with the span and the bytes they were
// given (their headers may be damaged by the time they are freed).
struct OwnBlock {
  size_t bytes;
  PageSpan* span;
};
std::unordered_map<const TrackedBlockHeader*, OwnBlock>& OwnBlocks() {
  static auto* blocks = new std::unordered_map<const TrackedBlockHeader*, OwnBlock>();
  return *blocks;
}

enum class BlockKind { Plain, Zeroed, Untouched, Pixels };

// `bytes` (the header included) from a span or the heap, noting in *span
// the span it came from; null when there is no memory. Needs no lock.
void* RawBlock(size_t bytes, BlockKind kind, PageSpan** span) {
  *span = nullptr;
  if (TrackedBlocksOfTheirOwn && bytes >= kOwnBlock + kHeaderSize) {
    PageSpan& from = kind == BlockKind::Pixels ? PixelPageSpan() : BlockPageSpan();
    if (void* raw = from.Take(bytes, kind == BlockKind::Zeroed)) {
      *span = &from;
      return raw;
    }
  }
  return PlatformAllocHeapBlock(bytes, kind == BlockKind::Zeroed);
}

// Under the heap mutex.
void ReleaseRaw(TrackedBlockHeader* header) {
  auto own = OwnBlocks().find(header);
  if (own == OwnBlocks().end()) {
    PlatformFreeHeapBlock(header);
    return;
  }
  const OwnBlock block = own->second;
  OwnBlocks().erase(own);
  block.span->Give(header, block.bytes);
}

void* AllocBlock(size_t size, const char* name, int line, BlockKind kind) {
  // The memory is made before the lock is taken: clearing a large block
  // holds up no other thread's blocks.
  void* raw = nullptr;
  PageSpan* span = nullptr;
  const size_t bytes = size + kHeaderSize;
  if (size <= 0x7FFFFFFFu - kHeaderSize) raw = RawBlock(bytes, kind, &span);
  std::lock_guard<std::recursive_mutex> lock(HeapMutex());
  if (raw == nullptr) {
    DumpTrackedHeap();
    CheckTrackedHeap();
    return nullptr;
  }
  auto* header = static_cast<TrackedBlockHeader*>(raw);
  if (span != nullptr) OwnBlocks()[header] = {bytes, span};
  SetName(header, name, line);
  header->size = static_cast<uint32_t>(size);
  header->serial = Heap.serial++;
  if (Heap.head == nullptr) Heap.head = &Heap.listEnd;
  TrackedBlockHeader* oldHead = Heap.head;
  oldHead->newer = header;
  header->older = oldHead;
  header->newer = nullptr;
  Heap.head = header;
  RenewCheck(header);
  RenewCheck(oldHead);
  LiveBlocks().insert(header);
  Heap.totalSize += static_cast<int64_t>(size);
  ++Heap.blockCount;
  AfterChange("mem alloc  ", header);
  if (TrackedCheckAlways) CheckTrackedHeap();
  return UserOf(header);
}

}  // namespace

void* TrackedAlloc(size_t size, const char* name, int line) { return AllocBlock(size, name, line, BlockKind::Plain); }

void* TrackedCalloc(size_t size, const char* name, int line) { return AllocBlock(size, name, line, BlockKind::Zeroed); }

void* TrackedAllocUntouched(size_t size, const char* name, int line) {
  return AllocBlock(size, name, line, BlockKind::Untouched);
}

void* TrackedAllocPixels(size_t size, const char* name, int line) {
  return AllocBlock(size, name, line, BlockKind::Pixels);
}

void PrefaultPixelSpan(size_t bytes, const std::atomic<bool>& stop) {
  if (TrackedBlocksOfTheirOwn) PixelPageSpan().MakeAhead(bytes, stop);
}

void ReturnUnusedPixelSpan() { PixelPageSpan().ReturnKept(true); }

namespace {

// Since when the heap's freed bytes not made again have stayed at
// kHeapReturnedFrom or more, or -1.
std::mutex HeapWaitMutex;
int64_t HeapUnusedSince = -1;

}  // namespace

void ReturnFreedPages(bool now) {
  if (now) {
    PixelPageSpan().ReturnKept();
    BlockPageSpan().ReturnKept();
    PlatformReturnFreedHeapMemory();
    std::lock_guard<std::mutex> lock(HeapWaitMutex);
    HeapUnusedSince = -1;
    return;
  }
  const int64_t time = PlatformCounterMicroseconds();
  const int64_t before = time - kKeptForMicroseconds;
  const size_t given = PixelPageSpan().ReturnAged(before, kReturnedPerPump);
  if (given < kReturnedPerPump) BlockPageSpan().ReturnAged(before, kReturnedPerPump - given);

  bool trim = false;
  {
    std::lock_guard<std::mutex> lock(HeapWaitMutex);
    // Memory freed and made again since the last pump (freed before it,
    // made after it, say) starts the wait afresh.
    const size_t lowest = PlatformHeapFreedUnusedLowest();
    if (PlatformHeapFreedUnused() < kHeapReturnedFrom) {
      HeapUnusedSince = -1;
    } else if (HeapUnusedSince < 0 || lowest < kHeapReturnedFrom) {
      HeapUnusedSince = time;
    } else if (HeapUnusedSince <= before) {
      HeapUnusedSince = -1;
      trim = true;
    }
  }
  if (trim) PlatformReturnFreedHeapMemory();
}

void* TrackedRealloc(void* pointer, size_t size, const char* name, int line) {
  if (pointer == nullptr) return TrackedAlloc(size, name, line);
  std::lock_guard<std::recursive_mutex> lock(HeapMutex());
  TrackedBlockHeader* old = HeaderOf(pointer);
  if (LiveBlocks().count(old) == 0) {
    WriteErrorLogFormat("確保していないメモリの再確保が要求されました addr:%p in TrackedRealloc",
                        pointer);
    return nullptr;
  }
  uint32_t oldSize = old->size;
  void* raw = nullptr;
  if (size <= 0x7FFFFFFFu - kHeaderSize) {
    auto own = OwnBlocks().find(old);
    if (own == OwnBlocks().end()) {
      raw = PlatformReallocHeapBlock(old, size + kHeaderSize);
    } else if (size >= kOwnBlock && own->second.span->Resize(old, own->second.bytes, size + kHeaderSize)) {
      // Where it lies: no copy, and a block shrunk keeps its pages.
      own->second.bytes = size + kHeaderSize;
      raw = old;
    } else {
      // Moved into a new block; what it grows by reads zeros, as the
      // untouched pages of the old one did.
      PageSpan* span = nullptr;
      raw = RawBlock(size + kHeaderSize, BlockKind::Plain, &span);
      if (raw != nullptr) {
        if (span != nullptr) OwnBlocks()[static_cast<TrackedBlockHeader*>(raw)] = {size + kHeaderSize, span};
        memcpy(raw, old, kHeaderSize + (size < oldSize ? size : oldSize));
        ReleaseRaw(old);
      }
    }
  }
  if (raw == nullptr) {
    DumpTrackedHeap();
    return nullptr;
  }
  auto* header = static_cast<TrackedBlockHeader*>(raw);
  if (size > oldSize) memset(reinterpret_cast<char*>(header) + kHeaderSize + oldSize, 0, size - oldSize);
  LiveBlocks().erase(old);
  LiveBlocks().insert(header);
  SetName(header, name, line);
  header->serial = Heap.serial++;
  header->older->newer = header;
  if (header->newer != nullptr) header->newer->older = header;
  if (Heap.head == old) Heap.head = header;
  Heap.totalSize += static_cast<int64_t>(size) - static_cast<int64_t>(oldSize);
  header->size = static_cast<uint32_t>(size);
  RenewCheck(header);
  RenewCheck(header->older);
  RenewCheck(header->newer);
  AfterChange("mem realloc  ", header);
  if (TrackedCheckAlways) CheckTrackedHeap();
  return UserOf(header);
}

void TrackedFree(void* pointer) {
  if (pointer == nullptr) return;
  std::lock_guard<std::recursive_mutex> lock(HeapMutex());
  TrackedBlockHeader* header = HeaderOf(pointer);
  if (LiveBlocks().count(header) == 0) {
    WriteErrorLogFormat("確保していないメモリの解放が要求されました addr:%p in TrackedFree", pointer);
    return;
  }
  Heap.totalSize -= static_cast<int64_t>(header->size);
  --Heap.blockCount;
  if (TrackedCheckAlways) CheckTrackedHeap();
  header->older->newer = header->newer;
  if (header->newer != nullptr) header->newer->older = header->older;
  if (Heap.head == header) Heap.head = header->older;
  RenewCheck(header->older);
  RenewCheck(header->newer);
  LiveBlocks().erase(header);
  AfterChange("mem free  ", header);
  ReleaseRaw(header);
}

int CheckTrackedHeap() {
  std::lock_guard<std::recursive_mutex> lock(HeapMutex());
  for (TrackedBlockHeader* h = Heap.head; h != nullptr && h != &Heap.listEnd; h = h->older) {
    if (memcmp(h, h->check, kCheckedBytes) != 0) {
      WriteErrorLog("以下のメモリ確保情報が破損しました");
      LogBlock(h);
      return -1;
    }
  }
  return 0;
}

void LogTrackedTotal() {
  std::lock_guard<std::recursive_mutex> lock(HeapMutex());
  WriteErrorLogFormat("\tTotal size:%lld(%.3fkb)  Alloc num:%d", static_cast<long long>(Heap.totalSize),
                      static_cast<double>(Heap.totalSize) / 1024.0, Heap.blockCount);
}

void DumpTrackedHeap() {
  std::lock_guard<std::recursive_mutex> lock(HeapMutex());
  WriteErrorLog("\n");
  WriteErrorLog("Alloc memory dump\n");
  for (TrackedBlockHeader* h = Heap.head; h != nullptr && h != &Heap.listEnd; h = h->older)
    LogBlock(h);
  LogTrackedTotal();
  WriteErrorLog("\n");
}

int32_t TrackedTotalSize() {
  std::lock_guard<std::recursive_mutex> lock(HeapMutex());
  return static_cast<int32_t>(std::min<int64_t>(Heap.totalSize, INT32_MAX));
}

int32_t TrackedBlockCount() {
  std::lock_guard<std::recursive_mutex> lock(HeapMutex());
  return Heap.blockCount;
}
