#pragma once
// Holds the engine's total download speed to the user's limit by pacing aria2's event loop.
//
// aria2's own limiter re-examines a held connection only at its once-a-second refresh, so the bytes it
// delivers arrive in one lump a second, its total falls several percent short of the limit, and the
// engine thread sits in aria2's event poll for that second. Instead, aria2 runs without a limit and
// the engine thread calls it only while the pacer allows: each call reads at most one buffer per
// connection, the bytes the downloads report done after it are charged against the limit, and the
// thread waits for the time those bytes are worth before the next call (waking at once for a command).
//
// The pacer is a feedback loop on the bytes delivered: its credit is the integral of the limit less
// what was delivered, so a read ahead of the limit is paid back by a longer wait, and a stretch with
// nothing to read does not build up a burst (the credit is capped). Pure logic, no clock of its own.
#include <chrono>
#include <cstdint>

namespace morvalin::p2p {

class DeliveryPacer {
 public:
  using Clock = std::chrono::steady_clock;

  // Bytes per second, 0 (or less) for none. Takes effect at once: bytes already read ahead of the old
  // limit are paid back at the new one. Going from no limit to one starts with a small credit.
  void SetLimit(std::int64_t bytes_per_second, Clock::time_point now);
  std::int64_t limit() const { return limit_; }
  bool limited() const { return limit_ > 0; }

  // Bytes the downloads delivered since the last call.
  void Delivered(std::int64_t bytes, Clock::time_point now);
  // How long to wait before aria2 may read again; zero without a limit or while credit remains.
  Clock::duration WaitBeforeRead(Clock::time_point now);
  // Whether the credit now covers `bytes` more than were charged: bytes that may have been read, at most
  // that many, can then be charged later without letting a read go ahead of the limit. Charging late
  // never allows more than charging at once would (the credit is capped either way).
  bool Covers(std::int64_t bytes, Clock::time_point now);

  // The most credit kept, as time at the limit: a short burst after a stretch with nothing to read.
  static constexpr double kMaxCreditSeconds = 0.05;
  // The most debt kept, as time at the limit (and at least kMaxDebtBytes), so that a miscount (a file
  // taken over from an earlier run, say) cannot hold the downloads for long. One call to aria2 reads
  // far less than this.
  static constexpr double kMaxDebtSeconds = 2.0;
  static constexpr std::int64_t kMaxDebtBytes = 1 << 20;

 private:
  void Accrue(Clock::time_point now);

  std::int64_t limit_ = 0;
  double credit_ = 0;  // bytes that may still be read; negative: bytes read ahead of the limit
  Clock::time_point last_{};
};

// How many connections a download starting under `limit` (bytes per second, 0 for none) may open. Each
// call to aria2 reads up to one buffer from every connection that has data, so under a low limit fewer
// connections keep those steps short (about a twentieth of a second of the limit), which keeps the
// bytes done even over short windows; without a limit, or under a high one, more connections let aria2
// read more per call. The download keeps them when the limit changes later.
int ConnectionsFor(std::int64_t limit);
inline constexpr int kMaxConnections = 8;
// What aria2 reads from one connection in one call at most.
inline constexpr std::int64_t kAria2ReadBytes = 16 * 1024;

// The bytes a download delivered between two readings of its completed and total lengths. A reading
// whose total differs from the one before is a new baseline, not a delivery: that is where aria2 has
// just learnt the file's size and taken over the part already on disk. A drop (data thrown away for a
// retry) delivers nothing.
std::int64_t DeliveredBetween(std::int64_t completed_before, std::int64_t total_before,
                              std::int64_t completed, std::int64_t total);

}  // namespace morvalin::p2p
