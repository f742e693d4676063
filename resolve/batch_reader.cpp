#include "resolve/batch_reader.h"

#include <ctime>
#include <exception>
#include <utility>

#include "base/debug_log.h"
#include "resolve/fetch_retry.h"
#include "resolve/resolvers.h"
#include "web/retry_after.h"
#include "web/url.h"

namespace morvalin {
namespace {

FetchedPage CancelledPage() {
  FetchedPage page;
  page.outcome.end = TransferEnd::kCancelled;
  return page;
}

}  // namespace

void BatchReader::Waker::Wake() {
  // Called with the token's lock held; the reader never takes the token's lock under its own.
  std::lock_guard lock(reader_.mutex_);
  reader_.changed_.notify_all();
}

BatchReader::BatchReader(std::vector<std::string> lines, SiteTable sites, CancelToken& cancel,
                         BatchReaderLimits limits)
    : sites_(std::move(sites)), limits_(limits), cancel_(cancel) {
  lines_.resize(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    lines_[i].first_host = UrlHost(lines[i], /*keep_port=*/true);
    lines_[i].text = std::move(lines[i]);
  }
  open_lines_ = lines_.size();
  cancel_.Attach(&waker_);
  const std::size_t threads = std::min(std::max<std::size_t>(limits_.pages_at_once, 1), lines_.size());
  try {
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Read(); });
  } catch (const std::exception&) {
    // Fewer threads than wished: those there are read every line; with none, TakeFrom reads them.
    DebugLogCurrentException("BatchReader");
  }
}

BatchReader::~BatchReader() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;  // the threads end after their line
    changed_.notify_all();
  }
  for (std::thread& thread : threads_) thread.join();
  cancel_.Detach(&waker_);
}

std::vector<ReadLine> BatchReader::TakeFrom(std::size_t index) {
  if (threads_.empty()) Read();
  std::vector<ReadLine> taken;
  std::unique_lock lock(mutex_);
  if (index >= lines_.size()) return taken;
  changed_.wait(lock, [&] { return cancel_.Cancelled() || lines_[index].state == State::kEnded; });
  if (cancel_.Cancelled()) return taken;
  for (std::size_t i = index; i < lines_.size() && lines_[i].state == State::kEnded; ++i) {
    lines_[i].state = State::kTaken;
    taken.push_back(std::move(lines_[i].result));
  }
  return taken;
}

// The first waiting line whose time has come and whose first host has room. Waits for one; false when
// there is nothing left to read.
bool BatchReader::NextLine(std::unique_lock<std::mutex>& lock, std::size_t& index) {
  while (true) {
    if (open_lines_ == 0 || stopping_ || cancel_.Cancelled()) return false;
    const auto now = std::chrono::steady_clock::now();
    auto wake_at = std::chrono::steady_clock::time_point::max();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      Line& line = lines_[i];
      if (line.state != State::kWaiting) continue;
      if (!line.first_host.empty() && host_lines_[line.first_host] >= limits_.pages_per_host) continue;
      if (line.due > now) {
        wake_at = std::min(wake_at, line.due);
        continue;
      }
      index = i;
      return true;
    }
    if (wake_at == std::chrono::steady_clock::time_point::max()) {
      changed_.wait(lock);
    } else {
      changed_.wait_until(lock, wake_at);
    }
  }
}

void BatchReader::Read() {
  std::unique_lock lock(mutex_);
  std::size_t index = 0;
  while (NextLine(lock, index)) {
    Line& line = lines_[index];
    line.state = State::kReading;
    ++host_lines_[line.first_host];
    lock.unlock();
    ReadOnce(index);
    lock.lock();
    --host_lines_[line.first_host];
    changed_.notify_all();
  }
}

void BatchReader::ReadOnce(std::size_t index) {
  Line& line = lines_[index];  // this thread's alone while it is being read
  Try attempt;
  std::vector<LineOutcome> outcomes;
  const PageFetcher fetcher = [&](const std::string& address) { return Fetch(line, attempt, address); };
  try {
    const ScopedPageFetcher scope(fetcher);
    ResolveLineOutcomes(line.text, sites_, [&](const LineOutcome& outcome) { outcomes.push_back(outcome); });
  } catch (const std::exception&) {
    // Out of memory while collecting: the line ends failed.
    DebugLogCurrentException("BatchReader");
    attempt.retry = false;
    LineOutcome failed;
    failed.kind = LineOutcome::Kind::kFailed;
    outcomes.assign(1, failed);
  }
  std::lock_guard lock(mutex_);
  if (attempt.retry && !cancel_.Cancelled()) {
    line.state = State::kWaiting;
    line.due = std::chrono::steady_clock::now() + attempt.wait_seconds * limits_.second;
    return;
  }
  for (LineOutcome& outcome : outcomes) outcome.retries = line.retries;
  line.result = ReadLine{std::move(outcomes), line.retries};
  line.pages = {};
  line.addresses = {};
  line.state = State::kEnded;
  --open_lines_;
}

FetchedPage BatchReader::Fetch(Line& line, Try& attempt, const std::string& address) {
  const std::size_t place = attempt.fetches++;
  // Once a page asked for a retry, the rest of this try is not fetched: the try is dropped.
  if (attempt.retry) return CancelledPage();
  if (place < line.pages.size() && line.addresses[place] == address) return line.pages[place];
  // A try that goes another way than the one before keeps nothing from this place on.
  line.pages.resize(std::min(place, line.pages.size()));
  line.addresses.resize(line.pages.size());
  if (line.retries_at.size() <= place) line.retries_at.resize(place + 1, 0);

  const std::string host = UrlHost(address, /*keep_port=*/true);
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return cancel_.Cancelled() || host_pages_[host] < limits_.pages_per_host; });
    if (cancel_.Cancelled()) return CancelledPage();
    ++host_pages_[host];
  }
  FetchedPage page;
  try {
    page = GetPage(address, &cancel_);
  } catch (...) {
    std::lock_guard lock(mutex_);
    --host_pages_[host];
    changed_.notify_all();
    throw;
  }
  {
    std::lock_guard lock(mutex_);
    --host_pages_[host];
    changed_.notify_all();
  }
  if (PassingFailure(page.outcome) && line.retries_at[place] < kMaxFetchRetries && !cancel_.Cancelled()) {
    const int retry = ++line.retries_at[place];
    ++line.retries;
    attempt.retry = true;
    attempt.wait_seconds =
        RetryWaitSeconds(retry, RetryAfterSeconds(page.response_headers, std::time(nullptr)));
    return page;
  }
  if (line.pages.size() == place) {
    line.pages.push_back(page);
    line.addresses.push_back(address);
  }
  return page;
}

}  // namespace morvalin
