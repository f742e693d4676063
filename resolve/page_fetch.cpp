/*
 * Routes each resolver page fetch through the calling thread's innermost ScopedPageFetcher when
 * one holds a non-empty fetcher, and otherwise through HttpRequest directly.
 */
#include "resolve/page_fetch.h"

#include "resolve/fetch_cancel.h"
#include "web/http_request.h"

namespace morvalin {
namespace {

// Thread-local, so a scope on one thread never redirects fetches on another.
thread_local const PageFetcher* current_fetcher = nullptr;

}  // namespace

// The outer fetcher is kept so the destructor can restore it and nested scopes unwind.
ScopedPageFetcher::ScopedPageFetcher(const PageFetcher& fetcher) : outer_(current_fetcher) {
  current_fetcher = &fetcher;
}

ScopedPageFetcher::~ScopedPageFetcher() { current_fetcher = outer_; }

FetchedPage GetPage(const std::string& address, CancelToken* cancel) {
  FetchedPage page;
  page.body = HttpRequest(HttpControl{cancel, &page.outcome}, address, 0, {}, nullptr, nullptr, nullptr,
                          &page.response_headers);
  return page;
}

FetchedPage FetchPage(const std::string& address) {
  // An empty std::function counts as no fetcher.
  if (current_fetcher != nullptr && *current_fetcher) return (*current_fetcher)(address);
  return GetPage(address, CurrentFetchCancel());
}

}  // namespace morvalin
