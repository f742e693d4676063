/*
 * Sorts a page fetch's end into passing and lasting failures and works out the wait before a
 * retry, from an exponential backoff or a server-given wait, both capped.
 */
#include "resolve/fetch_retry.h"

#include <algorithm>

namespace morvalin {

bool PassingFailure(const HttpOutcome& outcome) {
  switch (outcome.end) {
    case TransferEnd::kNoConnection:
    case TransferEnd::kRefused:
    case TransferEnd::kNoData:
    case TransferEnd::kTransportError:
      return true;
    case TransferEnd::kHttpStatus:
      switch (outcome.status) {
        case 408:
        case 429:
        case 500:
        case 502:
        case 503:
        case 504:
          return true;
        default:
          return false;
      }
    // A complete transfer, a body over its limit, a cancel and a bad address are all lasting; they
    // fall through to false.
    case TransferEnd::kComplete:
    case TransferEnd::kBodyLimit:
    case TransferEnd::kCancelled:
    case TransferEnd::kBadAddress:
      break;
  }
  return false;
}

long RetryWaitSeconds(int retry, std::optional<long> retry_after) {
  // A server-given wait is clamped to 0..30, e.g. 99999 becomes 30 and a negative value becomes 0.
  if (retry_after) return std::clamp(*retry_after, 0L, kMaxRetryWaitSeconds);
  // Retry 1 → shift 0 → 1 s, retry 2 → 2 s, retry 3 → 4 s. The shift stops at 5, so no retry waits
  // past 32 s before the 30 s cap, and the result never exceeds 30.
  const int shift = std::clamp(retry - 1, 0, 5);
  return std::min(1L << shift, kMaxRetryWaitSeconds);
}

}  // namespace morvalin
