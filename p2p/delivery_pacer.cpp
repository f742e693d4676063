/*
 * Keeps a credit of bytes that grows at the limit and shrinks by what is delivered, capped above
 * and floored below. Each call first accrues credit up to `now`, and times not after the last one
 * add nothing. `ConnectionsFor` and `DeliveredBetween` are stateless helpers.
 */
#include "p2p/delivery_pacer.h"

#include <algorithm>

namespace morvalin::p2p {
namespace {

double SecondsBetween(DeliveryPacer::Clock::time_point from, DeliveryPacer::Clock::time_point to) {
  return to > from ? std::chrono::duration<double>(to - from).count() : 0.0;
}

}  // namespace

void DeliveryPacer::SetLimit(std::int64_t bytes_per_second, Clock::time_point now) {
  const std::int64_t limit = std::max<std::int64_t>(bytes_per_second, 0);
  // Time already passed is credited at the old rate before the rate changes.
  if (limit_ > 0) Accrue(now);  // what the old limit allowed until now
  // Coming from no limit, any old credit or debt is dropped for a fresh start: 100000 B/s starts
  // with 5000 bytes.
  if (limit_ == 0) credit_ = static_cast<double>(limit) * kMaxCreditSeconds;
  limit_ = limit;
  last_ = now;
  if (limit_ > 0) credit_ = std::min(credit_, static_cast<double>(limit_) * kMaxCreditSeconds);
}

void DeliveryPacer::Delivered(std::int64_t bytes, Clock::time_point now) {
  if (limit_ == 0 || bytes <= 0) return;
  Accrue(now);
  // At 100 KiB/s, two seconds is 200 KiB, so the 1 MiB floor applies and the longest wait is 10.24
  // s.
  const double floor =
      -std::max(static_cast<double>(limit_) * kMaxDebtSeconds, static_cast<double>(kMaxDebtBytes));
  credit_ = std::max(credit_ - static_cast<double>(bytes), floor);
}

DeliveryPacer::Clock::duration DeliveryPacer::WaitBeforeRead(Clock::time_point now) {
  if (limit_ == 0) return Clock::duration::zero();
  Accrue(now);
  if (credit_ >= 0) return Clock::duration::zero();
  // A credit of -45000 at 100000 B/s gives 0.45 s.
  const double seconds = -credit_ / static_cast<double>(limit_);
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

bool DeliveryPacer::Covers(std::int64_t bytes, Clock::time_point now) {
  if (limit_ == 0) return true;
  Accrue(now);
  return credit_ >= static_cast<double>(bytes);
}

void DeliveryPacer::Accrue(Clock::time_point now) {
  if (now <= last_) return;
  credit_ += static_cast<double>(limit_) * SecondsBetween(last_, now);
  credit_ = std::min(credit_, static_cast<double>(limit_) * kMaxCreditSeconds);
  last_ = now;
}

int ConnectionsFor(std::int64_t limit) {
  if (limit <= 0) return kMaxConnections;
  constexpr double kStepSeconds = 0.05;
  // At 1 MiB/s, 0.05 s is 52429 bytes, or 3.2 reads of 16 KiB, which truncates to 3.
  const double fit = static_cast<double>(limit) * kStepSeconds / static_cast<double>(kAria2ReadBytes);
  return static_cast<int>(std::clamp(fit, 1.0, static_cast<double>(kMaxConnections)));
}

std::int64_t DeliveredBetween(std::int64_t completed_before, std::int64_t total_before,
                              std::int64_t completed, std::int64_t total) {
  // A changed total starts a new baseline: 0/0 followed by 700/1000 delivers nothing.
  if (total != total_before) return 0;
  return std::max<std::int64_t>(completed - completed_before, 0);
}

}  // namespace morvalin::p2p
