// The memory helpers of the system stand-in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win32/win32_system.h"

namespace {

TEST(MemoryPages, MakingTheBlocksPagesKeepsWhatTheyHold) {
  // A heap block whose first and last pages it shares with its neighbours.
  std::vector<uint8_t> block(300000 + 123);
  uint8_t* start = block.data() + 123;
  const size_t size = 300000;
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7 + 3);
  PlatformPrefaultMemory(start, size);
  for (size_t i = 0; i < block.size(); ++i) ASSERT_EQ(block[i], static_cast<uint8_t>(i * 7 + 3)) << i;
}

TEST(MemoryPages, TheHugePageSpanIsAlignedAndWhollyUsable) {
  const size_t size = size_t{64} << 20;
  auto* span = static_cast<uint8_t*>(PlatformReserveHugePageSpan(size));
  ASSERT_NE(span, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(span) % (2 << 20), 0u);
  // The ends of the reservation given back around it leave it whole.
  span[0] = 1;
  span[size - 1] = 2;
  EXPECT_EQ(span[0] + span[size - 1], 3);
  PlatformUnmapBlock(span, size);
}

// What the heap counts as freed and not made again: a block of a page or
// more freed adds its bytes, one made takes them off (never below nothing),
// a move does both, smaller blocks count nothing, and a return of the
// heap's free pages starts over.
TEST(MemoryPages, TheHeapCountsWhatIsFreedAndNotMadeAgain) {
  constexpr size_t kMb = 1 << 20;
  PlatformReturnFreedHeapMemory();
  ASSERT_EQ(PlatformHeapFreedUnused(), 0u);
  void* a = PlatformAllocHeapBlock(kMb, false);
  void* b = PlatformAllocHeapBlock(kMb, true);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(PlatformHeapFreedUnused(), 0u);
  PlatformFreeHeapBlock(a);
  EXPECT_GE(PlatformHeapFreedUnused(), kMb);
  a = PlatformAllocHeapBlock(kMb, false);
  EXPECT_LT(PlatformHeapFreedUnused(), 4096u) << "a block made again left its bytes counted";
  PlatformFreeHeapBlock(PlatformAllocHeapBlock(100, false));
  EXPECT_LT(PlatformHeapFreedUnused(), 4096u);
  b = PlatformReallocHeapBlock(b, 3 * kMb);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(PlatformHeapFreedUnused(), 0u);
  PlatformFreeHeapBlock(a);
  PlatformFreeHeapBlock(b);
  EXPECT_GE(PlatformHeapFreedUnused(), 4 * kMb);
  PlatformReturnFreedHeapMemory();
  EXPECT_EQ(PlatformHeapFreedUnused(), 0u);
}

}  // namespace
