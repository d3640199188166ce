// A span shared by threads that make, write, resize, check and free blocks
// while another gives kept pages back: no live block loses a byte, and a
// zeroed block reads zeros, whichever thread freed the pages it lies on.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/win32/page_span.h"
#include "platform/win32/win32_time.h"

namespace {

TEST(PageSpanThreads, PagesGoBackBesideLiveBlocksWithoutTouchingThem) {
  for (const auto& [grain, huge] : {std::pair<size_t, bool>{4096, false}, {64, true}}) {
    SCOPED_TRACE(huge ? "pixel span" : "block span");
    PageSpan span(size_t{256} << 20, grain, huge);
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    auto worker = [&](uint8_t value) {
      std::vector<std::pair<uint8_t*, size_t>> held;
      for (int round = 0; round < 200; ++round) {
        size_t size = (static_cast<size_t>(round * 7919 + value * 104729) % (1 << 20)) + 1000;
        const bool zeroed = grain == 4096 && round % 3 == 0;
        auto* block = static_cast<uint8_t*>(span.Take(size, zeroed));
        if (block == nullptr) continue;
        if (zeroed)
          for (size_t i = 0; i < size; i += 509)
            if (block[i] != 0) ++bad;
        memset(block, value, size);
        // Every fifth block grows or shrinks where it lies, when it can.
        if (round % 5 == 4) {
          const size_t resized = size % 2 == 0 ? size * 2 : size / 2 + 1;
          if (span.Resize(block, size, resized)) {
            if (resized > size) memset(block + size, value, resized - size);
            size = resized;
          }
        }
        held.emplace_back(block, size);
        if (held.size() > 4) {
          auto [old, oldSize] = held.front();
          held.erase(held.begin());
          for (size_t i = 0; i < oldSize; i += 257)
            if (old[i] != value) ++bad;
          if (old[oldSize - 1] != value) ++bad;
          span.Give(old, oldSize);
        }
      }
      for (auto [block, size] : held) span.Give(block, size);
    };
    std::thread a(worker, 0xA1), b(worker, 0xB2);
    std::thread giver([&] {
      while (!done.load()) {
        span.ReturnAged(PlatformCounterMicroseconds(), 1 << 20);
        span.ReturnKept(true);
      }
    });
    a.join();
    b.join();
    done = true;
    giver.join();
    EXPECT_EQ(bad.load(), 0);
    span.ReturnKept();
    EXPECT_EQ(span.KeptBytes(), 0u);
  }
}

}  // namespace
