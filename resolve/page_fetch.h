#pragma once
// How the resolvers fetch a page: on their own thread with HttpRequest, or through a fetcher that the
// calling thread puts in place for a while (the batch reader's, which caps the pages per host and
// holds a line's pages for its next try).
#include <functional>
#include <string>

#include "web/cancel_token.h"
#include "web/transfer_end.h"

namespace morvalin {

// One page as a resolver gets it: the body (whatever the status), how the request ended and the raw
// response header block (for a "Retry-After").
struct FetchedPage {
  std::string body;
  HttpOutcome outcome;
  std::string response_headers;
};

using PageFetcher = std::function<FetchedPage(const std::string& address)>;

// While a scope lives, FetchPage on the scope's thread asks `fetcher`. Scopes nest; the innermost one
// counts. `fetcher` must outlive the scope.
class ScopedPageFetcher {
 public:
  explicit ScopedPageFetcher(const PageFetcher& fetcher);
  ~ScopedPageFetcher();
  ScopedPageFetcher(const ScopedPageFetcher&) = delete;
  ScopedPageFetcher& operator=(const ScopedPageFetcher&) = delete;

 private:
  const PageFetcher* const outer_;
};

// A GET of `address` with every option at its default, through this thread's fetcher when it has one,
// else with HttpRequest under this thread's ScopedFetchCancel. Nothing throws but memory.
FetchedPage FetchPage(const std::string& address);

// The GET itself, under `cancel` (may be nullptr).
FetchedPage GetPage(const std::string& address, CancelToken* cancel);

}  // namespace morvalin
