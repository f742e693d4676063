#pragma once
// Stopping a thread's page fetches from another thread: the batch worker runs its resolvers under a
// token that its window cancels when it goes away, so that a worker waiting on a server that never
// answers ends at once instead of outliving the program.
#include "web/cancel_token.h"

namespace morvalin {

// While a scope lives, every page FetchPageText fetches on the scope's thread uses `token`: cancelling
// it ends a fetch under way with what arrived so far, and a later fetch sends nothing. Scopes nest; the
// innermost one counts. `token` must outlive the scope.
class ScopedFetchCancel {
 public:
  explicit ScopedFetchCancel(CancelToken& token);
  ~ScopedFetchCancel();
  ScopedFetchCancel(const ScopedFetchCancel&) = delete;
  ScopedFetchCancel& operator=(const ScopedFetchCancel&) = delete;

 private:
  CancelToken* const outer_;
};

// The token of the innermost scope on this thread, or nullptr.
CancelToken* CurrentFetchCancel();

}  // namespace morvalin
