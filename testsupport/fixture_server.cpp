/*
 * Runs an httplib server on its own thread and sends every request, whatever its method or path,
 * through Dispatch. Dispatch records a copy of the request, looks up a handler by exact path, and
 * runs it or answers 404. The Serve methods install handlers through Route. Those that stream a
 * body give httplib a content provider, which runs after the handler has returned and counts its
 * bytes through Send. The mutex guards routes and recorded requests, and with stop_cv_ lets
 * throttled, stalled and delayed replies end as soon as the destructor sets stopping_.
 */
#include "testsupport/fixture_server.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

namespace morvalin::test {

// Compares names without regard to letter case and returns the first match. An absent header and
// one with an empty value both give "", which HasHeader tells apart.
std::string RecordedRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  }
  return {};
}

bool RecordedRequest::HasHeader(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return strcasecmp(h.first.c_str(), name.c_str()) == 0; });
}

FixtureServer::FixtureServer() : FixtureServer("127.0.0.1", 0) {}

FixtureServer::FixtureServer(const std::string& address, int port, int threads)
    : server_(std::make_unique<httplib::Server>()), address_(address) {
  if (threads > 0) {
    // Replaces httplib's task queue factory, so connections are handled by a pool of exactly
    // `threads` workers.
    server_->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  }
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { Dispatch(req, res); };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  server_->Delete(".*", handler);
  server_->Options(".*", handler);
  server_->set_keep_alive_max_count(100);
  if (port == 0) {
    port_ = server_->bind_to_any_port(address);
  } else if (server_->bind_to_port(address, port)) {
    port_ = port;
  } else {
    port_ = -1;
  }
  // The listening thread starts only for a positive port, so a bind that failed leaves no thread.
  // Binding has already happened, so Port() is final once the constructor returns.
  if (port_ > 0) thread_ = std::thread([this] { server_->listen_after_bind(); });
}

FixtureServer::~FixtureServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, so a WaitWhileRunning that has just checked the flag and is about to
    // wait cannot miss the notify below.
    stopping_ = true;
  }
  stop_cv_.notify_all();
  // stop() does nothing to a server whose thread has not begun listening yet, and the thread would
  // then listen for ever: wait (bounded) until it runs.
  for (int i = 0; i < 10'000 && thread_.joinable() && !server_->is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string FixtureServer::Url(const std::string& path) const { return "http://" + HostPort() + path; }

std::string FixtureServer::HostPort() const { return address_ + ":" + std::to_string(port_); }

namespace {

std::atomic<int> all_at_once{0};
std::atomic<int> most_of_all_at_once{0};

void RaiseMost(std::atomic<int>& most, int now) {
  // On a failed swap `seen` is reloaded with the current maximum, and the loop stops once `now` is
  // no longer above it. For example, with most 3 and now 5 it swaps in 5; if another thread stored
  // 6 first, seen becomes 6 and the loop ends.
  for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
  }
}

}  // namespace

// Counts a request from the start of its handler to its end, on its server and over all servers.
class FixtureServer::AnsweringRequest {
 public:
  AnsweringRequest(std::atomic<int>& at_once, std::atomic<int>& most, bool in_all)
      : at_once_(at_once), in_all_(in_all) {
    RaiseMost(most, ++at_once_);
    // in_all_ is kept so the destructor decrements the global count only if this increment
    // happened, even if LeaveOutOfAll is called in between.
    if (in_all_) RaiseMost(most_of_all_at_once, ++all_at_once);
  }
  ~AnsweringRequest() {
    --at_once_;
    if (in_all_) --all_at_once;
  }
  AnsweringRequest(const AnsweringRequest&) = delete;
  AnsweringRequest& operator=(const AnsweringRequest&) = delete;

 private:
  std::atomic<int>& at_once_;
  const bool in_all_;
};

int FixtureServer::MostRequestsAtOnceOfAll() { return most_of_all_at_once.load(); }

// Starts from the number being answered now rather than 0, so replies still running at the reset
// count towards the new maximum.
void FixtureServer::ResetMostRequestsAtOnceOfAll() { most_of_all_at_once.store(all_at_once.load()); }

void FixtureServer::Route(const std::string& path, Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[path] = std::move(handler);
}

void FixtureServer::Dispatch(const httplib::Request& req, httplib::Response& res) {
  RecordedRequest rec;
  rec.method = req.method;
  rec.target = req.target;
  rec.path = req.path;
  rec.version = req.version;
  rec.body = req.body;
  rec.local_port = req.local_port;
  for (const auto& [key, value] : req.headers) {
    // httplib adds these itself; they were not sent by the client.
    if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" || key == "LOCAL_PORT") continue;
    rec.headers.emplace_back(key, value);
  }
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(rec);
    auto it = routes_.find(req.path);
    // The handler is copied out and run after the lock is released, so a stalling handler does not
    // block other requests, Route or Requests.
    if (it != routes_.end()) handler = it->second;
  }
  // Only the handler call is counted; a body that a provider writes afterwards is not.
  // counted_in_all_ is read once per request.
  const AnsweringRequest answering(at_once_, most_at_once_, counted_in_all_.load());
  if (handler) {
    handler(req, res);
  } else {
    res.status = 404;
    res.set_content("not found", "text/plain");
  }
}

bool FixtureServer::WaitWhileRunning(int milliseconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  stop_cv_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopping_.load(); });
  // True means the full time passed while the server was running. A stop before or during the wait
  // returns false at once.
  return !stopping_;
}

void FixtureServer::ServeBody(const std::string& path, std::string body, std::string content_type, int status,
                              std::vector<std::pair<std::string, std::string>> headers) {
  Route(path, [body = std::move(body), content_type = std::move(content_type), status,
               headers = std::move(headers)](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    for (const auto& [key, value] : headers) res.headers.emplace(key, value);
    res.set_content(body, content_type.c_str());
  });
}

void FixtureServer::ServeFile(const std::string& path, const std::string& file_path,
                              std::string content_type) {
  Route(path, [file_path, content_type](const httplib::Request&, httplib::Response& res) {
    std::error_code ec;
    // Size is read on each request, and a missing file gives 404 with no body.
    auto size = std::filesystem::file_size(file_path, ec);
    if (ec) {
      res.status = 404;
      return;
    }
    // httplib calls the provider with the offset and length it still needs, starting at the range
    // start for a Range request. The file is reopened on each call.
    res.set_content_provider(static_cast<size_t>(size), content_type.c_str(),
                             [file_path](size_t offset, size_t length, httplib::DataSink& sink) {
                               std::FILE* f = std::fopen(file_path.c_str(), "rb");
                               if (!f) return false;
                               std::fseek(f, static_cast<long>(offset), SEEK_SET);
                               std::vector<char> buffer(std::min<size_t>(length, 256 * 1024));
                               size_t left = length;
                               bool ok = true;
                               while (left > 0 && ok) {
                                 size_t n = std::fread(buffer.data(), 1, std::min(left, buffer.size()), f);
                                 // A file shorter than declared ends the loop with ok still true,
                                 // leaving the rest unsent.
                                 if (n == 0) break;
                                 ok = sink.write(buffer.data(), n);
                                 left -= n;
                               }
                               std::fclose(f);
                               return ok;
                             });
  });
}

void FixtureServer::ServeData(const std::string& path, std::string data, std::uint64_t bytes_per_second) {
  auto shared = std::make_shared<std::string>(std::move(data));
  Route(path, [this, shared, bytes_per_second](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(
        shared->size(), "application/octet-stream",
        [this, shared, bytes_per_second](size_t offset, size_t length, httplib::DataSink& sink) {
          // Throttled replies go out in slices of a tenth of a second each.
          const size_t slice =
              bytes_per_second ? std::max<size_t>(1, bytes_per_second / 10) : std::max<size_t>(length, 1);
          // A slice is a tenth of the rate: at 1000 bytes per second, 100-byte slices with 100 ms
          // between them. Without a rate the whole length goes in one slice.
          size_t sent = 0;
          while (sent < length) {
            size_t n = std::min(slice, length - sent);
            if (!Send(sink, shared->data() + offset + sent, n)) return false;
            sent += n;
            if (bytes_per_second && sent < length && !WaitWhileRunning(100)) return false;
          }
          return true;
        });
  });
}

bool FixtureServer::Send(httplib::DataSink& sink, const char* data, size_t size) {
  // Counted before the write, so that a client that has the bytes never finds them not yet counted.
  body_bytes_sent_ += size;
  if (sink.write(data, size)) return true;
  // A refused write is taken back, so BodyBytesSent counts only bytes the sink accepted.
  body_bytes_sent_ -= size;
  return false;
}

void FixtureServer::ServeRedirect(const std::string& path, const std::string& location, int status) {
  Route(path, [location, status](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_header("Location", location);
    res.set_content("redirect", "text/plain");
  });
}

void FixtureServer::ServeStall(const std::string& path) {
  Route(path, [this](const httplib::Request&, httplib::Response&) {
    while (WaitWhileRunning(100)) {
    }
  });
}

void FixtureServer::ServeEndless(const std::string& path) {
  Route(path, [this](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
      static const std::string chunk(64 * 1024, 'x');
      // httplib calls the chunked provider again after each true result, so the body runs until a
      // write fails or stopping_ is set.
      return !stopping_ && sink.write(chunk.data(), chunk.size());
    });
  });
}

void FixtureServer::ServeCloseEarly(const std::string& path, std::string data, std::uint64_t total_size) {
  auto shared = std::make_shared<std::string>(std::move(data));
  Route(path, [shared, total_size](const httplib::Request&, httplib::Response& res) {
    // For example, "abc" with total_size 100 declares 100 bytes and sends 3; false then ends the
    // reply short.
    res.set_content_provider(static_cast<size_t>(total_size), "application/octet-stream",
                             [shared](size_t offset, size_t length, httplib::DataSink& sink) {
                               if (offset < shared->size()) {
                                 size_t n = std::min(length, shared->size() - offset);
                                 sink.write(shared->data() + offset, n);
                               }
                               return false;  // ends the connection before the promised size
                             });
  });
}

void FixtureServer::ServeDataDropping(const std::string& path, std::string data, std::uint64_t cut_after,
                                      int drops) {
  auto shared = std::make_shared<std::string>(std::move(data));
  auto drops_left = std::make_shared<std::atomic<int>>(drops);
  Route(path, [this, shared, cut_after, drops_left](const httplib::Request&, httplib::Response& res) {
    // fetch_sub returns the count before decrementing. With drops 1, the first request sees 1 and
    // is cut; later ones see 0 or less and are whole.
    const bool cut = drops_left->fetch_sub(1) > 0;
    res.set_content_provider(
        shared->size(), "application/octet-stream",
        [this, shared, cut, cut_after](size_t offset, size_t length, httplib::DataSink& sink) {
          // cut_after counts from this call's offset: with "0123456789" and 4, a full request
          // sends "0123". Send runs before `!cut` is tested, so those bytes are counted.
          const size_t n = cut ? std::min<size_t>(length, cut_after) : length;
          return Send(sink, shared->data() + offset, n) && !cut;  // false closes the connection early
        });
  });
}

void FixtureServer::ServeReplies(const std::string& path, std::vector<FixtureReply> replies) {
  auto shared = std::make_shared<const std::vector<FixtureReply>>(std::move(replies));
  auto served = std::make_shared<std::atomic<std::size_t>>(0);
  Route(path, [this, shared, served](const httplib::Request&, httplib::Response& res) {
    if (shared->empty()) return;
    // fetch_add gives each request its own index, and the min keeps later requests on the last
    // reply. With two replies, the third request takes index 1.
    const FixtureReply& reply = (*shared)[std::min(served->fetch_add(1), shared->size() - 1)];
    if (reply.delay_ms > 0) WaitWhileRunning(reply.delay_ms);
    res.status = reply.status;
    for (const auto& [key, value] : reply.headers) res.headers.emplace(key, value);
    if (!reply.cut) {
      res.set_content(reply.body, "text/html");
      return;
    }
    auto body = std::make_shared<std::string>(reply.body);
    // Declares 1000 bytes more than the body, so the client sees the connection close before
    // Content-Length is met.
    res.set_content_provider(body->size() + 1000, "text/html",
                             [body](size_t offset, size_t length, httplib::DataSink& sink) {
                               if (offset < body->size())
                                 sink.write(body->data() + offset, body->size() - offset);
                               return false;  // ends the connection before the promised size
                             });
  });
}

std::vector<RecordedRequest> FixtureServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

long FixtureServer::LastRangeStart(const std::string& path) const {
  long start = -1;
  // Each matching request overwrites start, so only the last one counts. stol reads leading
  // digits: "bytes=4-" gives 4, and no "bytes=" gives -1.
  for (const auto& request : Requests()) {
    if (request.path != path) continue;
    const std::string range = request.Header("Range");
    start = range.rfind("bytes=", 0) == 0 ? std::stol(range.substr(6)) : -1;
  }
  return start;
}

std::vector<std::string> FixtureServer::RequestedPaths() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> paths;
  for (const auto& r : requests_) paths.push_back(r.path);
  return paths;
}

void FixtureServer::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

}  // namespace morvalin::test
