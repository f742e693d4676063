/*
 * Cancel sets the flag and wakes the waiters under the same mutex that Attach and Detach take, so
 * each waiter is either refused by Attach or woken by Cancel.
 */
#include "web/cancel_token.h"

#include <algorithm>

namespace morvalin {

void CancelToken::Cancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  cancelled_.store(true, std::memory_order_release);
  for (Waiter* waiter : waiters_) waiter->Wake();
}

bool CancelToken::Attach(Waiter* waiter) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Cancelled()) return false;
  waiters_.push_back(waiter);
  return true;
}

void CancelToken::Detach(Waiter* waiter) {
  std::lock_guard<std::mutex> lock(mutex_);
  waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), waiter), waiters_.end());
}

}  // namespace morvalin
