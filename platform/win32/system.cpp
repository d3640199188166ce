/*
 * Implements the memory, machine and module functions declared in win32_system.h on top of glibc
 * and Linux calls. Heap blocks go through malloc. Two atomic counters track the bytes of
 * page-sized blocks freed and not yet reused; they are reset when the heap is trimmed. Spans of
 * address space are reserved with mmap, and their pages are populated, cleared by residency or
 * discarded with madvise and mincore. Windows queries are answered from sysconf, /proc/meminfo or
 * fixed values, and module loading looks names up in a static table whose entries also serve as
 * module handles.
 */
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif
#include <malloc.h>
#include <sched.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/d3d9/d3d9_control.h"
#include "platform/dsound/dsound.h"
#include "platform/win32/win32_system.h"

void PlatformKeepFreedHeapMemory() {
  // Blocks under 32 MB come from the heap rather than their own mapping. The heap top is trimmed
  // only when at least 64 MB lies free there, and a single arena is shared by all threads.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_ARENA_MAX, 1);
}

namespace {
// Bytes of heap blocks of a page or more freed and not taken again since the
// heap's free pages last went back: a block freed adds its bytes, a block
// made takes its bytes off (down to nothing).
std::atomic<int64_t> heapFreedUnused{0};
// The fewest there were since PlatformHeapFreedUnusedLowest was last called.
std::atomic<int64_t> heapFreedUnusedLowest{0};

void CountFreed(size_t bytes) {
  // Only blocks of at least a page count, the same threshold as CountTaken uses.
  if (bytes >= PlatformPageSize()) heapFreedUnused.fetch_add(static_cast<int64_t>(bytes), std::memory_order_relaxed);
}

void CountTaken(void* block) {
  if (block == nullptr) return;
  // Subtracts the usable size, not the size asked for, in a compare-exchange loop that stops at
  // zero. Example: with 8192 waiting, a 12288-byte block leaves 0.
  const auto bytes = static_cast<int64_t>(malloc_usable_size(block));
  if (bytes < static_cast<int64_t>(PlatformPageSize())) return;
  int64_t unused = heapFreedUnused.load(std::memory_order_relaxed);
  while (!heapFreedUnused.compare_exchange_weak(unused, std::max<int64_t>(0, unused - bytes),
                                                std::memory_order_relaxed)) {
  }
  // After the exchange succeeds, unused holds the value that was replaced, so this is the value
  // just stored. It lowers heapFreedUnusedLowest when it is smaller.
  const int64_t now = std::max<int64_t>(0, unused - bytes);
  int64_t lowest = heapFreedUnusedLowest.load(std::memory_order_relaxed);
  while (now < lowest && !heapFreedUnusedLowest.compare_exchange_weak(lowest, now, std::memory_order_relaxed)) {
  }
}
}  // namespace

void PlatformReturnFreedHeapMemory() {
  heapFreedUnused.store(0, std::memory_order_relaxed);
  heapFreedUnusedLowest.store(0, std::memory_order_relaxed);
  // The counters restart with the trim, because memory returned no longer waits for reuse.
  malloc_trim(0);
}

void* PlatformAllocHeapBlock(size_t bytes, bool zeroed) {
  void* block = zeroed ? calloc(1, bytes) : malloc(bytes);
  CountTaken(block);
  return block;
}

void* PlatformReallocHeapBlock(void* block, size_t bytes) {
  // The old size is read before realloc, since the old block may be gone afterwards. On failure
  // nothing is counted and the old block stays.
  const size_t old = block != nullptr ? malloc_usable_size(block) : 0;
  void* moved = realloc(block, bytes);
  if (moved == nullptr) return nullptr;
  // Counted as freeing the old block and taking the new one, even when realloc resizes in place.
  CountFreed(old);
  CountTaken(moved);
  return moved;
}

void PlatformFreeHeapBlock(void* block) {
  if (block == nullptr) return;
  // The size is read before free; the block cannot be queried afterwards.
  CountFreed(malloc_usable_size(block));
  free(block);
}

size_t PlatformHeapFreedUnused() {
  return static_cast<size_t>(std::max<int64_t>(0, heapFreedUnused.load(std::memory_order_relaxed)));
}

size_t PlatformHeapFreedUnusedLowest() {
  const int64_t lowest =
      heapFreedUnusedLowest.exchange(heapFreedUnused.load(std::memory_order_relaxed), std::memory_order_relaxed);
  return static_cast<size_t>(std::max<int64_t>(0, lowest));
}

void PlatformPrefaultMemory(void* block, size_t bytes) {
#if defined(__linux__)
#ifndef MADV_POPULATE_WRITE
  constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14; older kernels refuse it
#endif
  constexpr size_t kSmallest = 64 << 10;
  if (block == nullptr || bytes < kSmallest) return;
  // The pages the block touches (population keeps what they hold).
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // Rounded out to whole pages. Example with 4096-byte pages: a block at 0x1010 of 8192 bytes
  // covers [0x1000, 0x4000). The result of madvise is ignored, and a refusal leaves the pages to
  // fault in one by one.
  const uintptr_t start = reinterpret_cast<uintptr_t>(block) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes + page - 1) & ~(page - 1);
  madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
  (void)block;
  (void)bytes;
#endif
}

int32_t PlatformUsableProcessorCount() {
#if defined(__linux__)
  cpu_set_t set;
  // The affinity mask counts only the processors this process may use. Otherwise the online count
  // is used, and 1 when that fails.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
#endif
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int32_t>(online) : 1;
}

size_t PlatformPageSize() {
  // Computed once, with a fallback of 4096 when sysconf fails.
  static const size_t page = [] {
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<size_t>(size) : size_t{4096};
  }();
  return page;
}

void PlatformUnmapBlock(void* block, size_t bytes) { munmap(block, bytes); }

void* PlatformReserveSpan(size_t bytes) {
  // MAP_NORESERVE keeps the reservation from being charged as commitment up front. MADV_NOHUGEPAGE
  // keeps ordinary pages, so discarding and clearing act on single small pages.
  void* span = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (span == MAP_FAILED) return nullptr;
#if defined(MADV_NOHUGEPAGE)
  madvise(span, bytes, MADV_NOHUGEPAGE);
#endif
  return span;
}

void* PlatformReserveHugePageSpan(size_t bytes) {
  constexpr size_t kHugePage = 2 << 20;
  // One huge page extra is reserved so that an aligned start with bytes after it fits inside the
  // mapping. Rounding moves the start forward by less than kHugePage.
  void* span = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                    -1, 0);
  if (span == MAP_FAILED) return nullptr;
  auto* first = static_cast<uint8_t*>(span);
  auto* start = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(span) + kHugePage - 1) & ~(kHugePage - 1));
  // The reservation's ends beyond the aligned span go back.
  if (start > first) munmap(first, static_cast<size_t>(start - first));
  if (start + bytes < first + bytes + kHugePage) munmap(start + bytes, static_cast<size_t>(first + kHugePage - start));
#if defined(MADV_HUGEPAGE)
  madvise(start, bytes, MADV_HUGEPAGE);
#endif
  return start;
}

void PlatformClearMadePages(void* block, size_t bytes) {
  if (block == nullptr || bytes == 0) return;
  const uintptr_t page = PlatformPageSize();
  const uintptr_t start = reinterpret_cast<uintptr_t>(block), end = start + bytes;
  constexpr size_t kPagesAtOnce = 4096;
  unsigned char made[kPagesAtOnce];
  // mincore needs a page-aligned address, so the walk starts at the page holding block. It checks
  // at most 4096 pages per call, so the residency vector stays a fixed-size local array.
  for (uintptr_t at = start & ~(page - 1); at < end;) {
    const size_t pages = std::min<size_t>(kPagesAtOnce, (end - at + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(at), pages * page, made) != 0) {
      // (Not known: all of it cleared.)
      memset(reinterpret_cast<void*>(std::max(at, start)), 0, std::min<uintptr_t>(at + pages * page, end) - std::max(at, start));
    } else {
      for (size_t i = 0; i < pages;) {
        // The low bit of each mincore byte marks a resident page. Runs of resident pages are
        // zeroed with one memset each.
        if (!(made[i] & 1)) {
          ++i;
          continue;
        }
        size_t run = i;
        while (run < pages && (made[run] & 1)) ++run;
        // Clipped to the block, so bytes of neighbours on a shared first or last page are left
        // alone.
        const uintptr_t from = std::max(at + i * page, start), to = std::min(at + run * page, end);
        memset(reinterpret_cast<void*>(from), 0, to - from);
        i = run;
      }
    }
    at += pages * page;
  }
}

void PlatformDiscardPages(void* block, size_t bytes) {
  const uintptr_t page = PlatformPageSize();
  // Rounded inward, so only pages wholly inside the block are dropped. Example with 4096-byte
  // pages: a block at 0x1800 of 0x3000 bytes drops only [0x2000, 0x4000). On private anonymous
  // memory, MADV_DONTNEED makes those pages read zero when next touched.
  const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
  if (block != nullptr && end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

namespace {
// Atomic, so a setter and a reader on different threads see a whole pointer.
std::atomic<PlatformWaitWork> displayWaitWork{nullptr};
}  // namespace

void PlatformSetDisplayWaitWork(PlatformWaitWork work) { displayWaitWork = work; }

PlatformWaitWork PlatformDisplayWaitWork() { return displayWaitWork; }

void GetSystemInfo(SYSTEM_INFO* info) {
  memset(info, 0, sizeof *info);
  long count = sysconf(_SC_NPROCESSORS_ONLN);
  long page = sysconf(_SC_PAGESIZE);
  info->wProcessorArchitecture = 9;  // x64
  info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
  info->dwNumberOfProcessors = count > 0 ? static_cast<DWORD>(count) : 1;
  // All bits are set for 64 or more processors; otherwise the low bits are set, one per processor.
  // Example: 8 processors give 0xFF.
  info->dwActiveProcessorMask =
      info->dwNumberOfProcessors >= 64 ? ~uintptr_t{0} : (uintptr_t{1} << info->dwNumberOfProcessors) - 1;
  info->dwAllocationGranularity = 65536;
}

BOOL GetVersionExA(OSVERSIONINFOA* info) {
  // Refuses a struct whose size field is smaller than this structure.
  if (info == nullptr || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) return FALSE;
  info->dwMajorVersion = 6;
  info->dwMinorVersion = 1;
  info->dwBuildNumber = 7601;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  snprintf(info->szCSDVersion, sizeof info->szCSDVersion, "Service Pack 1");
  return TRUE;
}

namespace {

// Total and available physical memory from /proc/meminfo (bytes).
void ReadPhysicalMemory(uint64_t* total, uint64_t* available) {
  *total = 0;
  *available = 0;
  // Both values stay 0 when the file cannot be opened. MemAvailable is preferred; MemFree is the
  // fallback when no MemAvailable line appears.
  FILE* f = fopen("/proc/meminfo", "r");
  if (f == nullptr) return;
  char line[256];
  uint64_t freeKb = 0;
  bool haveAvailable = false;
  while (fgets(line, sizeof line, f) != nullptr) {
    unsigned long long kb = 0;
    if (sscanf(line, "MemTotal: %llu kB", &kb) == 1) *total = kb * 1024;
    if (sscanf(line, "MemFree: %llu kB", &kb) == 1) freeKb = kb;
    if (sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
      *available = kb * 1024;
      haveAvailable = true;
    }
  }
  fclose(f);
  if (!haveAvailable) *available = freeKb * 1024;
}

BOOL GlobalMemoryStatusExImpl(MEMORYSTATUSEX* status) {
  if (status == nullptr || status->dwLength != sizeof(MEMORYSTATUSEX)) return FALSE;
  uint64_t total, available;
  ReadPhysicalMemory(&total, &available);
  // The load is the used percentage: 16 GB total with 4 GB available gives 75. The page-file
  // fields repeat the physical figures.
  status->dwMemoryLoad = total == 0 ? 0 : static_cast<DWORD>(100 - available * 100 / total);
  status->ullTotalPhys = total;
  status->ullAvailPhys = available;
  status->ullTotalPageFile = total;
  status->ullAvailPageFile = available;
  status->ullTotalVirtual = 1ull << 47;
  status->ullAvailVirtual = 1ull << 47;
  status->ullAvailExtendedVirtual = 0;
  return TRUE;
}

LONG DwmEnableCompositionImpl(UINT) { return S_OK; }

struct Export {
  const char* name;
  FARPROC function;
};

// A Module's own address serves as the module handle, and GetProcAddress casts the handle back to
// read exports.
struct Module {
  const char* name;
  const Export* exports;
  bool (*available)() = nullptr;  // null: always
};

const Export kKernelExports[] = {
    {"GlobalMemoryStatusEx", reinterpret_cast<FARPROC>(&GlobalMemoryStatusExImpl)},
    {nullptr, nullptr}};
const Export kUserExports[] = {{nullptr, nullptr}};
const Export kDwmExports[] = {
    {"DwmEnableComposition", reinterpret_cast<FARPROC>(&DwmEnableCompositionImpl)},
    {nullptr, nullptr}};
const Export kD3D9Exports[] = {
    {"Direct3DCreate9", reinterpret_cast<FARPROC>(&Direct3DCreate9)},
    {"Direct3DCreate9Ex", reinterpret_cast<FARPROC>(&Direct3DCreate9Ex)},
    {nullptr, nullptr}};
const Export kDirectSoundExports[] = {
    {"DirectSoundEnumerateA", reinterpret_cast<FARPROC>(&DirectSoundEnumerateA)},
    {nullptr, nullptr}};

// The first entry has an empty name, which FindModule rejects. Only GetModuleHandleA(nullptr)
// returns it.
Module kModules[] = {
    {"", kUserExports},  // the program itself
    {"kernel32", kKernelExports},
    {"user32", kUserExports},
    {"dwmapi", kDwmExports},
    {"d3d9", kD3D9Exports, D3D9ModuleAvailable},
    {"dsound", kDirectSoundExports},
};

// Lowercases ASCII letters and strips a trailing ".dll" only when something precedes it. Example:
// "D3D9.DLL" becomes "d3d9". A module whose available() returns false is treated as unknown.
Module* FindModule(LPCSTR name) {
  if (name == nullptr) return nullptr;
  std::string key;
  for (const char* p = name; *p != '\0'; ++p)
    key += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
  if (key.size() > 4 && key.compare(key.size() - 4, 4, ".dll") == 0) key.resize(key.size() - 4);
  if (key.empty()) return nullptr;
  for (Module& m : kModules)
    if (key == m.name) return m.available == nullptr || m.available() ? &m : nullptr;
  return nullptr;
}

}  // namespace

void GlobalMemoryStatus(MEMORYSTATUS* status) {
  if (status == nullptr) return;
  MEMORYSTATUSEX ex{};
  ex.dwLength = sizeof ex;
  // The sizes are narrowed from the 64-bit fields to size_t.
  GlobalMemoryStatusExImpl(&ex);
  status->dwLength = sizeof *status;
  status->dwMemoryLoad = ex.dwMemoryLoad;
  status->dwTotalPhys = static_cast<size_t>(ex.ullTotalPhys);
  status->dwAvailPhys = static_cast<size_t>(ex.ullAvailPhys);
  status->dwTotalPageFile = static_cast<size_t>(ex.ullTotalPageFile);
  status->dwAvailPageFile = static_cast<size_t>(ex.ullAvailPageFile);
  status->dwTotalVirtual = static_cast<size_t>(ex.ullTotalVirtual);
  status->dwAvailVirtual = static_cast<size_t>(ex.ullAvailVirtual);
}

UINT GetOEMCP() { return 932; }

HINSTANCE GetModuleHandleA(LPCSTR name) {
  if (name == nullptr) return reinterpret_cast<HINSTANCE>(&kModules[0]);
  return reinterpret_cast<HINSTANCE>(FindModule(name));
}

HMODULE LoadLibraryA(LPCSTR name) { return reinterpret_cast<HMODULE>(FindModule(name)); }

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  if (module == nullptr || name == nullptr) return nullptr;
  const Module* m = reinterpret_cast<const Module*>(module);
  for (const Export* e = m->exports; e->name != nullptr; ++e)
    if (strcmp(e->name, name) == 0) return e->function;
  return nullptr;
}

// There is nothing to unload, so any non-null handle succeeds.
BOOL FreeLibrary(HMODULE module) { return module != nullptr ? TRUE : FALSE; }

bool ReadCpuId(uint32_t function, uint32_t registers[4]) {
#if defined(__x86_64__) || defined(__i386__)
  unsigned int a, b, c, d;
  // __get_cpuid fails when the function number is above the highest one the processor reports.
  if (!__get_cpuid(function, &a, &b, &c, &d)) return false;
  registers[0] = a;
  registers[1] = b;
  registers[2] = c;
  registers[3] = d;
  return true;
#else
  (void)function;
  (void)registers;
  return false;
#endif
}

namespace {
std::atomic<PlatformExitHook> exitHook{nullptr};
}  // namespace

void PlatformSetExitHook(PlatformExitHook hook) { exitHook.store(hook); }

void ExitProcess(UINT exitCode) {
  // A hook that returns falls through to exit, which runs the atexit handlers.
  if (PlatformExitHook hook = exitHook.load()) hook(exitCode);
  exit(static_cast<int>(exitCode));
}
