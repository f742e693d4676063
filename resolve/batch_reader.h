#pragma once
// BatchReader: reads the lines of one batch side by side on a few threads of its own, politely.
//
// At most `pages_at_once` pages are fetched at once in all (one per reading thread) and at most
// `pages_per_host` from one host ("host:port"); a line's own pages (a site's several fetches, the
// sites of a line naming more than one) are fetched one after another, in the order the resolvers ask
// for them. A free thread takes the first line waiting whose first host has room, so one slow host does
// not hold up the others.
//
// A fetch that failed in a way that may pass (see fetch_retry.h) ends the line's try: the line waits
// for the retry's time without holding a thread, then is resolved again, its pages fetched before the
// failure taken from the earlier try, so only the failed page is asked for again. After the last retry
// the failure stands as the line's outcome.
//
// The caller takes the ended lines in line order. Cancelling the token ends every fetch and every wait
// at once; the destructor joins the threads.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "resolve/line_outcome.h"
#include "resolve/page_fetch.h"
#include "resolve/site_table.h"
#include "web/cancel_token.h"

namespace morvalin {

struct BatchReaderLimits {
  std::size_t pages_at_once = 4;
  std::size_t pages_per_host = 2;
  // How long one second of a retry's wait lasts; tests shorten it.
  std::chrono::milliseconds second{1000};
};

// How one line ended: every outcome ResolveLineOutcomes reported for it, in order, each carrying the
// number of retries the line took.
struct ReadLine {
  std::vector<LineOutcome> outcomes;
  int retries = 0;
};

class BatchReader {
 public:
  // `cancel` must outlive the reader. Reading starts at once.
  BatchReader(std::vector<std::string> lines, SiteTable sites, CancelToken& cancel,
              BatchReaderLimits limits = {});
  ~BatchReader();
  BatchReader(const BatchReader&) = delete;
  BatchReader& operator=(const BatchReader&) = delete;

  // Waits until line `index` (from 0) has ended, then hands it and every line after it that has ended
  // as well, in order; each line is handed once. Empty when the token was cancelled or `index` is past
  // the last line.
  std::vector<ReadLine> TakeFrom(std::size_t index);

 private:
  enum class State { kWaiting, kReading, kEnded, kTaken };
  struct Line {
    std::string text;
    std::string first_host;  // the host a try most likely asks first, for choosing lines
    State state = State::kWaiting;
    std::chrono::steady_clock::time_point due{};  // no try before this
    // The pages of earlier tries that are kept, in fetch order, with their addresses.
    std::vector<FetchedPage> pages;
    std::vector<std::string> addresses;
    std::vector<int> retries_at;  // retries used per fetch place
    int retries = 0;
    ReadLine result;
  };
  // One try of one line.
  struct Try {
    std::size_t fetches = 0;
    bool retry = false;
    long wait_seconds = 0;
  };
  class Waker : public CancelToken::Waiter {
   public:
    explicit Waker(BatchReader& reader) : reader_(reader) {}
    void Wake() override;

   private:
    BatchReader& reader_;
  };

  void Read();
  bool NextLine(std::unique_lock<std::mutex>& lock, std::size_t& index);
  void ReadOnce(std::size_t index);
  FetchedPage Fetch(Line& line, Try& attempt, const std::string& address);

  const SiteTable sites_;
  const BatchReaderLimits limits_;
  CancelToken& cancel_;
  Waker waker_{*this};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Line> lines_;
  std::size_t open_lines_ = 0;                     // lines not ended yet
  bool stopping_ = false;                          // the reader goes: no line is started any more
  std::map<std::string, std::size_t> host_lines_;  // lines being read, by their first host
  std::map<std::string, std::size_t> host_pages_;  // pages being fetched, by host
  std::vector<std::thread> threads_;
};

}  // namespace morvalin
