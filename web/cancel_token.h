#pragma once
// A way to stop HTTP requests from another thread, so that a thread waiting on a server that never
// answers can be called back at once (when the program ends, say).
#include <atomic>
#include <mutex>
#include <vector>

namespace morvalin {

// Cancel() ends every request that uses the token within a moment, wherever it waits (connecting,
// waiting for the reply, reading the body), and every later request that uses it ends before it is
// sent: a cancelled token stays cancelled. All members are thread-safe. The token must outlive every
// request that uses it; it is neither copied nor moved, so share it by pointer.
class CancelToken {
 public:
  // What a request that waits registers to be woken by Cancel(). Wake() is called on the cancelling
  // thread, with the token's lock held: it must only signal, never wait for the request.
  class Waiter {
   public:
    virtual void Wake() = 0;

   protected:
    ~Waiter() = default;
  };

  CancelToken() = default;
  CancelToken(const CancelToken&) = delete;
  CancelToken& operator=(const CancelToken&) = delete;

  void Cancel();
  bool Cancelled() const { return cancelled_.load(std::memory_order_acquire); }

  // For the HTTP client's transfer: Attach registers `waiter` until Detach, and is false (registering
  // nothing) when the token is cancelled already. After Detach returns, Wake is no longer called.
  bool Attach(Waiter* waiter);
  void Detach(Waiter* waiter);

 private:
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  std::vector<Waiter*> waiters_;
};

}  // namespace morvalin
