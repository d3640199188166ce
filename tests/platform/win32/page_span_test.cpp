// Spans of pages that keep the pages of freed blocks for a while: which
// pages go back, when, how many at a time, and what a block made on kept,
// returned or fresh pages reads.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/win32/page_span.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_time.h"

namespace {

const size_t kPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));

// The resident pages among the whole pages of [p, p + size).
size_t ResidentPages(const void* p, size_t size) {
  const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + kPage - 1) / kPage * kPage;
  const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + size) / kPage * kPage;
  if (to <= from) return 0;
  std::vector<unsigned char> resident((to - from) / kPage);
  EXPECT_EQ(mincore(reinterpret_cast<void*>(from), to - from, resident.data()), 0);
  size_t count = 0;
  for (unsigned char r : resident) count += r & 1;
  return count;
}

size_t WholePages(const void* p, size_t size) {
  const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + kPage - 1) / kPage * kPage;
  const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + size) / kPage * kPage;
  return to > from ? (to - from) / kPage : 0;
}

class PageSpanTest : public ::testing::Test {
 protected:
  void SetUp() override { PlatformUseVirtualClock(true, 1000000); }
  void TearDown() override { PlatformUseVirtualClock(false); }
  static int64_t Now() { return PlatformCounterMicroseconds(); }
  static void Later(int64_t microseconds) { PlatformAdvanceVirtualClock(static_cast<uint64_t>(microseconds)); }
  uint8_t* Written(PageSpan& span, size_t size, uint8_t value) {
    auto* block = static_cast<uint8_t*>(span.Take(size, false));
    EXPECT_NE(block, nullptr);
    if (block != nullptr) memset(block, value, size);
    return block;
  }
};

// Kept ranges go back oldest first, no more than the budget at a time (a
// range larger than it part by part), and none before it is old enough;
// the blocks beside them keep their bytes.
TEST_F(PageSpanTest, KeptPagesGoBackOldestFirstWithinTheBudget) {
  constexpr size_t kMb = 1 << 20;
  for (const auto& [grain, huge] : {std::pair<size_t, bool>{kPage, false}, {64, true}}) {
    SCOPED_TRACE(huge ? "pixel span" : "block span");
    PageSpan span(size_t{256} << 20, grain, huge);
    uint8_t* older = Written(span, 8 * kMb + 100, 0x11);
    uint8_t* fence = Written(span, 100000, 0x22);
    uint8_t* newer = Written(span, 3 * kMb, 0x33);
    uint8_t* top = Written(span, 100000, 0x44);
    ASSERT_TRUE(older && fence && newer && top);
    const int64_t start = Now();
    span.Give(older, 8 * kMb + 100);
    Later(1000000);
    span.Give(newer, 3 * kMb);
    EXPECT_EQ(span.OldestKept(), start);
    EXPECT_EQ(span.KeptBytes(), (8 * kMb + 100 + grain - 1) / grain * grain + 3 * kMb);

    // Neither is old enough: nothing goes.
    EXPECT_EQ(span.ReturnAged(start - 1, 64 * kMb), 0u);
    EXPECT_GE(ResidentPages(older, 8 * kMb), 8 * kMb / kPage - 1);
    // The older one, 3 MB at a time.
    size_t given = span.ReturnAged(start, 3 * kMb);
    EXPECT_LE(given, 3 * kMb);
    EXPECT_GE(given, 3 * kMb - kPage);
    const size_t left = ResidentPages(older, 8 * kMb + 100);
    EXPECT_LE(left, (8 * kMb + 100 - given) / kPage + 1);
    EXPECT_GE(left, (8 * kMb - given) / kPage - 1);
    while (span.ReturnAged(start, 3 * kMb) > 0) {
    }
    EXPECT_EQ(ResidentPages(older, 8 * kMb + 100), 0u);
    EXPECT_EQ(ResidentPages(newer, 3 * kMb), WholePages(newer, 3 * kMb)) << "the newer one went before its time";
    // Then the newer one.
    EXPECT_EQ(span.ReturnAged(start + 1000000, 64 * kMb), 3 * kMb);
    EXPECT_EQ(ResidentPages(newer, 3 * kMb), 0u);
    EXPECT_EQ(span.KeptBytes(), 0u);
    for (size_t i = 0; i < 100000; i += 37) {
      ASSERT_EQ(fence[i], 0x22) << i;
      ASSERT_EQ(top[i], 0x44) << i;
    }
  }
}

// A block made again on kept pages finds them as they were (no page made
// afresh); made zeroed, it reads zeros whether its pages were kept, given
// back or never touched, and only the kept pages that were made are cleared:
// the others stay unmade.
TEST_F(PageSpanTest, BlocksMadeOnKeptPagesReuseThemAndZeroedOnesReadZerosEverywhere) {
  constexpr size_t kMb = 1 << 20;
  PageSpan span(size_t{64} << 20, kPage, false);
  uint8_t* a = Written(span, 2 * kMb, 0xA1);
  uint8_t* b = Written(span, 2 * kMb, 0xB2);
  uint8_t* fence = Written(span, kPage, 0xFE);
  ASSERT_TRUE(a && b && fence);
  // Made again on its kept pages: the same place, all of them resident.
  span.Give(a, 2 * kMb);
  auto* again = static_cast<uint8_t*>(span.Take(2 * kMb, false));
  ASSERT_EQ(again, a);
  EXPECT_EQ(ResidentPages(again, 2 * kMb), 2 * kMb / kPage);
  EXPECT_EQ(again[12345], 0xA1);
  // a kept, b given back, and fresh room above the fence: a zeroed block of
  // 4 MB over a and b, then one of 6 MB above.
  span.Give(again, 2 * kMb);
  span.Give(b, 2 * kMb);
  span.ReturnAged(Now(), 2 * kMb);  // the older (a) goes...
  Later(10);
  auto* keptA = static_cast<uint8_t*>(span.Take(kMb, false));  // ...and is written again, kept anew
  ASSERT_EQ(keptA, a);
  memset(keptA, 0x5C, kMb);
  span.Give(keptA, kMb);
  EXPECT_GT(ResidentPages(b, 2 * kMb), 0u);
  auto* zeroed = static_cast<uint8_t*>(span.Take(4 * kMb, true));
  ASSERT_EQ(zeroed, a);
  for (size_t i = 0; i < 4 * kMb; i += 61) ASSERT_EQ(zeroed[i], 0) << i;
  EXPECT_EQ(zeroed[4 * kMb - 1], 0);
  auto* fresh = static_cast<uint8_t*>(span.Take(6 * kMb, true));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(ResidentPages(fresh, 6 * kMb), 0u) << "a fresh zeroed block was cleared byte by byte";
  EXPECT_EQ(fresh[6 * kMb - 1], 0);
  EXPECT_EQ(fence[kPage - 1], 0xFE);
  // A freed block that touched two of its pages: a zeroed block made there
  // clears those two and leaves the others unmade.
  auto* sparse = static_cast<uint8_t*>(span.Take(4 * kMb, false));
  ASSERT_NE(sparse, nullptr);
  sparse[0] = 1;
  sparse[2 * kMb] = 2;
  span.Give(sparse, 4 * kMb);
  auto* zeroedAgain = static_cast<uint8_t*>(span.Take(4 * kMb, true));
  ASSERT_EQ(zeroedAgain, sparse);
  EXPECT_LE(ResidentPages(zeroedAgain, 4 * kMb), 2u) << "the untouched pages of a freed block were made";
  EXPECT_EQ(zeroedAgain[0], 0);
  EXPECT_EQ(zeroedAgain[2 * kMb], 0);
  EXPECT_EQ(span.KeptBytes(), 0u);
}

// A block resized where it lies: it grows into free room after it (or
// above every block) and not over a live block; shrunk, its tail is free
// room the next block takes, with its pages kept.
TEST_F(PageSpanTest, BlocksGrowIntoTheFreeRoomAfterThemAndShrinkWhereTheyLie) {
  constexpr size_t kMb = 1 << 20;
  PageSpan span(size_t{64} << 20, kPage, false);
  uint8_t* low = Written(span, kMb, 0x01);
  uint8_t* hole = Written(span, 2 * kMb, 0x02);
  uint8_t* fence = Written(span, kMb, 0x03);
  uint8_t* top = Written(span, kMb, 0x04);
  ASSERT_TRUE(low && hole && fence && top);
  EXPECT_FALSE(span.Resize(fence, kMb, 2 * kMb)) << "grew over a live block";
  EXPECT_TRUE(span.Resize(top, kMb, 5 * kMb)) << "did not grow above the blocks";
  span.Give(hole, 2 * kMb);
  EXPECT_FALSE(span.Resize(low, kMb, 4 * kMb)) << "grew past the free room";
  EXPECT_TRUE(span.Resize(low, kMb, 2 * kMb + 4096));
  EXPECT_EQ(span.KeptBytes(), kMb - 4096) << "the room grown into stayed kept";
  EXPECT_EQ(low[kMb - 1], 0x01);
  EXPECT_EQ(fence[0], 0x03);
  EXPECT_EQ(top[kMb - 1], 0x04);
  memset(top, 0x44, 5 * kMb);
  EXPECT_TRUE(span.Resize(top, 5 * kMb, kMb + 100));
  auto* next = static_cast<uint8_t*>(span.Take(2 * kMb, false));
  EXPECT_EQ(next, top + kMb + kPage) << "the shrunk block's tail was not free room";
  EXPECT_EQ(ResidentPages(next, 2 * kMb), 2 * kMb / kPage) << "its pages were not kept";
  EXPECT_EQ(top[kMb + 99], 0x44);
}

// Pages made ahead are kept as unused from the moment they are made; those
// above every block go back on asking, whatever their age, and the blocks'
// own kept pages stay.
TEST_F(PageSpanTest, PagesAboveTheBlocksGoBackOnAskingTheOthersStayKept) {
  constexpr size_t kMb = 1 << 20;
  PageSpan span(size_t{64} << 20, 64, true);
  const std::atomic<bool> going{false};
  uint8_t* low = Written(span, 4 * kMb, 0x10);
  uint8_t* fence = Written(span, 100000, 0x20);
  ASSERT_TRUE(low && fence);
  span.Give(low, 4 * kMb);
  span.MakeAhead(8 * kMb, going);
  auto* ahead = static_cast<uint8_t*>(span.Take(8 * kMb, false));
  ASSERT_NE(ahead, nullptr);
  EXPECT_GE(ResidentPages(ahead, 8 * kMb), 8 * kMb / kPage - 1) << "pages made ahead were not there";
  span.Give(ahead, 8 * kMb);
  span.ReturnKept(true);
  EXPECT_EQ(ResidentPages(ahead, 8 * kMb), 0u);
  EXPECT_GE(ResidentPages(low, 4 * kMb), 4 * kMb / kPage - 1);
  EXPECT_EQ(span.KeptBytes(), 4 * kMb);
  span.ReturnKept();
  EXPECT_EQ(ResidentPages(low, 4 * kMb), 0u);
  EXPECT_EQ(fence[99999], 0x20);
}

}  // namespace
