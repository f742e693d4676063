#include "p2p/delivery_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace morvalin::p2p {
namespace {

using Clock = DeliveryPacer::Clock;
using std::chrono::milliseconds;

Clock::time_point At(double seconds) {
  return Clock::time_point{} +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds + 1000));
}

double SecondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

TEST(DeliveryPacerTest, WithoutLimitNeverWaits) {
  DeliveryPacer pacer;
  pacer.Delivered(1 << 30, At(0));
  EXPECT_EQ(pacer.WaitBeforeRead(At(0)), Clock::duration::zero());
  pacer.SetLimit(100000, At(1));
  pacer.SetLimit(0, At(1));
  pacer.Delivered(1 << 30, At(1));
  EXPECT_FALSE(pacer.limited());
  EXPECT_EQ(pacer.WaitBeforeRead(At(1)), Clock::duration::zero());
}

TEST(DeliveryPacerTest, WaitsForWhatTheBytesReadAheadAreWorth) {
  DeliveryPacer pacer;
  pacer.SetLimit(100000, At(0));
  // A fresh limit starts with a little credit, so the first read need not wait.
  EXPECT_EQ(pacer.WaitBeforeRead(At(0)), Clock::duration::zero());
  const double credit = 100000 * DeliveryPacer::kMaxCreditSeconds;
  pacer.Delivered(50000, At(0));
  EXPECT_NEAR(SecondsOf(pacer.WaitBeforeRead(At(0))), (50000 - credit) / 100000, 1e-6);
  // Time passing pays the debt off.
  EXPECT_NEAR(SecondsOf(pacer.WaitBeforeRead(At(0.2))), (50000 - credit) / 100000 - 0.2, 1e-6);
  EXPECT_EQ(pacer.WaitBeforeRead(At(0.5)), Clock::duration::zero());
  // Nothing to count: no change.
  pacer.Delivered(0, At(0.5));
  pacer.Delivered(-4096, At(0.5));
  EXPECT_EQ(pacer.WaitBeforeRead(At(0.5)), Clock::duration::zero());
}

TEST(DeliveryPacerTest, AStretchWithNothingToReadBuildsNoBurst) {
  DeliveryPacer pacer;
  pacer.SetLimit(100000, At(0));
  // Ten seconds without data, then a second's worth at once: the pacer holds it nearly a second, not
  // against the ten seconds that went unused.
  pacer.Delivered(100000, At(10));
  EXPECT_NEAR(SecondsOf(pacer.WaitBeforeRead(At(10))), 1 - DeliveryPacer::kMaxCreditSeconds, 1e-6);
}

TEST(DeliveryPacerTest, CoversWhatTheCreditLeftCanPayAndChargingLateAllowsNoMore) {
  DeliveryPacer pacer;
  EXPECT_TRUE(pacer.Covers(1 << 30, At(0)));  // no limit
  pacer.SetLimit(100000, At(0));
  const auto credit = static_cast<std::int64_t>(100000 * DeliveryPacer::kMaxCreditSeconds);
  EXPECT_TRUE(pacer.Covers(credit, At(0)));
  EXPECT_FALSE(pacer.Covers(credit + 1, At(0)));
  pacer.Delivered(credit, At(0));
  EXPECT_FALSE(pacer.Covers(1, At(0)));
  EXPECT_TRUE(pacer.Covers(1000, At(0.01)));  // a hundredth of a second at the limit
  EXPECT_FALSE(pacer.Covers(1001, At(0.01)));

  // The same bytes charged as they come and charged all at the end: the late charge never leaves more
  // credit, so it never lets the reads after it go sooner.
  DeliveryPacer prompt;
  DeliveryPacer late;
  prompt.SetLimit(100000, At(0));
  late.SetLimit(100000, At(0));
  for (int step = 1; step <= 10; ++step) prompt.Delivered(3000, At(step * 0.01));
  late.Delivered(30000, At(0.1));
  EXPECT_GE(late.WaitBeforeRead(At(0.1)), prompt.WaitBeforeRead(At(0.1)));
}

TEST(DeliveryPacerTest, DebtIsBoundedSoAMiscountCannotStallLong) {
  DeliveryPacer pacer;
  pacer.SetLimit(1024 * 1024, At(0));
  pacer.Delivered(500 << 20, At(0));
  EXPECT_NEAR(SecondsOf(pacer.WaitBeforeRead(At(0))), DeliveryPacer::kMaxDebtSeconds, 1e-6);
  // At a low limit the floor is a mebibyte rather than two seconds' worth, so that a call that reads
  // from many connections at once is still paid back in full.
  DeliveryPacer slow;
  slow.SetLimit(100 * 1024, At(0));
  slow.Delivered(500 << 20, At(0));
  EXPECT_NEAR(SecondsOf(slow.WaitBeforeRead(At(0))), (1 << 20) / (100.0 * 1024), 1e-6);
}

TEST(DeliveryPacerTest, ALimitChangeTakesEffectAtOnce) {
  DeliveryPacer pacer;
  pacer.SetLimit(200 * 1024, At(0));
  pacer.Delivered(200 * 1024, At(0));  // a second ahead, less the starting credit
  const double ahead = 200 * 1024 * (1 - DeliveryPacer::kMaxCreditSeconds);
  EXPECT_NEAR(SecondsOf(pacer.WaitBeforeRead(At(0))), ahead / (200 * 1024), 1e-6);
  // Raising the limit shortens the wait that is under way; the bytes read ahead stay owed.
  pacer.SetLimit(1024 * 1024, At(0.1));
  EXPECT_NEAR(SecondsOf(pacer.WaitBeforeRead(At(0.1))), (ahead - 0.1 * 200 * 1024) / (1024 * 1024), 1e-6);
  // Lowering it lengthens the wait, and lifting it ends the wait.
  pacer.SetLimit(100 * 1024, At(0.1));
  EXPECT_NEAR(SecondsOf(pacer.WaitBeforeRead(At(0.1))), (ahead - 0.1 * 200 * 1024) / (100 * 1024), 1e-6);
  pacer.SetLimit(0, At(0.2));
  EXPECT_EQ(pacer.WaitBeforeRead(At(0.2)), Clock::duration::zero());
  // A limit set again after none starts afresh, without the old debt.
  pacer.SetLimit(100 * 1024, At(0.3));
  EXPECT_EQ(pacer.WaitBeforeRead(At(0.3)), Clock::duration::zero());
}

// The engine's loop: read when the pacer allows (each read a fixed number of bytes, the waits rounded up
// to whole milliseconds as the engine waits), and check the bytes delivered over every 10 s window.
TEST(DeliveryPacerTest, ReadsPacedByItHoldTheLimitOverEveryWindow) {
  struct Case {
    std::int64_t limit;
    std::int64_t read;  // bytes one call to aria2 reads
  };
  const Case cases[] = {{200 * 1024, 16 * 1024},
                        {400 * 1024, 64 * 1024},
                        {1024 * 1024, 128 * 1024},
                        {10 * 1024 * 1024, 64 * 1024}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    DeliveryPacer pacer;
    pacer.SetLimit(c.limit, At(0));
    std::vector<std::pair<double, std::int64_t>> done{{0, 0}};  // time, bytes delivered until then
    double now = 0;
    while (now < 60) {
      const auto wait = std::chrono::ceil<milliseconds>(pacer.WaitBeforeRead(At(now)));
      now += SecondsOf(wait) + 0.0002;  // the call itself takes a little time
      pacer.Delivered(c.read, At(now));
      done.emplace_back(now, done.back().second + c.read);
    }
    auto bytes_at = [&](double t) {
      auto it =
          std::upper_bound(done.begin(), done.end(), t, [](double v, const auto& p) { return v < p.first; });
      return std::prev(it)->second;
    };
    for (double start = 1; start + 10 <= 59; start += 0.05) {
      const double rate = static_cast<double>(bytes_at(start + 10) - bytes_at(start)) / 10;
      ASSERT_NEAR(rate / static_cast<double>(c.limit), 1.0,
                  static_cast<double>(c.read) / (10.0 * c.limit) + 1e-3)
          << "window from " << start << " s";
    }
  }
}

TEST(ConnectionsForTest, FewUnderALowLimitAndAtMostTheMostOtherwise) {
  struct Case {
    std::int64_t limit;
    int connections;
  };
  const Case cases[] = {
      {0, kMaxConnections},
      {-5, kMaxConnections},
      {1, 1},
      {200 * 1024, 1},
      {400 * 1024, 1},
      {1024 * 1024, 3},
      {9999 * 1024, kMaxConnections},
      {std::int64_t{1} << 40, kMaxConnections},
  };
  for (const Case& c : cases) EXPECT_EQ(ConnectionsFor(c.limit), c.connections) << c.limit;
}

TEST(DeliveredBetweenTest, CountsGrowthOfAKnownSizeOnly) {
  struct Case {
    std::int64_t completed_before, total_before, completed, total, delivered;
  };
  const Case cases[] = {
      {0, 1000, 300, 1000, 300},  // growth
      {300, 1000, 300, 1000, 0},  // no change
      {500, 1000, 200, 1000, 0},  // data thrown away for a retry
      {0, 0, 700, 1000, 0},       // size just learnt, the part on disk taken over: a new baseline
      {0, 0, 4096, 0, 4096},      // no size given by the server: growth still counts
      {100, 1000, 900, 2000, 0},  // a different file: a new baseline
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeliveredBetween(c.completed_before, c.total_before, c.completed, c.total), c.delivered)
        << c.completed_before << "/" << c.total_before << " -> " << c.completed << "/" << c.total;
  }
}

}  // namespace
}  // namespace morvalin::p2p
