#pragma once
// Which failed page fetches are asked for again, and after how long: a failure that may pass (no
// connection, no answer in time, a lost connection, or a status of 408, 429, 500, 502, 503 or 504) gets
// up to kMaxFetchRetries more tries, after 1, 2 and 4 seconds or the wait the reply's "Retry-After"
// asks for, never more than kMaxRetryWaitSeconds. Any other failure lasts.
#include <optional>

#include "web/transfer_end.h"

namespace morvalin {

inline constexpr int kMaxFetchRetries = 3;
inline constexpr long kMaxRetryWaitSeconds = 30;

bool PassingFailure(const HttpOutcome& outcome);

// The seconds before retry `retry` (1 for the first): `retry_after` when the reply gave one, at most
// kMaxRetryWaitSeconds, else 1, 2, 4, ... seconds.
long RetryWaitSeconds(int retry, std::optional<long> retry_after);

}  // namespace morvalin
