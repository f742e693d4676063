#pragma once
// A fixture HTTP server for tests: it runs in the test process on 127.0.0.1 and an ephemeral port,
// serves what the test tells it per path, and records every request it received.
//
// Routes are matched on the path without the query. Everything is thread-safe; the destructor stops
// the server and wakes any stalled or endless reply.
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace morvalin::test {

struct RecordedRequest {
  std::string method;                                        // "GET", "POST", ...
  std::string target;                                        // path and query as sent
  std::string path;                                          // path without the query
  std::string version;                                       // "HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent, sorted by name
  std::string body;
  int local_port = 0;  // the port the request arrived on

  // The value of the first header of that name (letter case ignored), or "" when absent.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

// One reply of a route that answers differently from one request to the next.
struct FixtureReply {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  int delay_ms = 0;  // waits this long before answering (less when the server stops)
  bool cut = false;  // promises more than the body, sends the body, then closes the connection
};

class FixtureServer {
 public:
  FixtureServer();
  // Listens on `address` and `port` (0: any free port), answering with `threads` worker threads (0:
  // the library's default). A chosen port serves an address that carries a fixed port of its own; more
  // threads serve a client that holds many connections open at once.
  FixtureServer(const std::string& address, int port, int threads = 0);
  ~FixtureServer();
  FixtureServer(const FixtureServer&) = delete;
  FixtureServer& operator=(const FixtureServer&) = delete;

  // The port listened on; -1 when the address and port could not be bound, and nothing is served.
  int Port() const { return port_; }
  // "http://<address>:<port>" followed by `path`.
  std::string Url(const std::string& path = "/") const;
  // "<address>:<port>", for a site table's host names.
  std::string HostPort() const;

  // A fixed reply. Extra headers may repeat a name (for example several Set-Cookie lines).
  void ServeBody(const std::string& path, std::string body, std::string content_type = "text/html",
                 int status = 200, std::vector<std::pair<std::string, std::string>> headers = {});
  // A file from disk, read as it is sent, with Range requests answered by 206.
  void ServeFile(const std::string& path, const std::string& file_path,
                 std::string content_type = "application/octet-stream");
  // Bytes held in memory, with Range requests answered by 206. Each connection is limited to
  // `bytes_per_second` when it is not 0, so a download takes long enough to be paused or cut.
  void ServeData(const std::string& path, std::string data, std::uint64_t bytes_per_second = 0);
  void ServeRedirect(const std::string& path, const std::string& location, int status = 302);
  // Accepts the request and sends nothing until the server stops.
  void ServeStall(const std::string& path);
  // Sends a 200 reply with a body that never ends (until the client goes or the server stops).
  void ServeEndless(const std::string& path);
  // Promises `total_size` bytes in Content-Length, sends `data` (shorter), then closes the connection.
  void ServeCloseEarly(const std::string& path, std::string data, std::uint64_t total_size);
  // Like ServeData, but each of the first `drops` replies closes the connection after `cut_after` bytes
  // of its body, as a server that goes away in the middle of a reply; later replies are whole.
  void ServeDataDropping(const std::string& path, std::string data, std::uint64_t cut_after, int drops);

  // The n-th request of `path` (from 0) gets replies[n], and every request after the last reply gets the
  // last one again.
  void ServeReplies(const std::string& path, std::vector<FixtureReply> replies);
  // The most requests the server was answering at one moment so far, on every route (a reply whose body
  // a route sends after its handler returns counts only until then).
  int MostRequestsAtOnce() const { return most_at_once_.load(); }
  // The same, counted over every fixture server of the process together, since the last reset.
  static int MostRequestsAtOnceOfAll();
  static void ResetMostRequestsAtOnceOfAll();
  // Leaves this server's requests out of the count over all servers (a media server beside page servers).
  void LeaveOutOfAll() { counted_in_all_ = false; }
  // Body bytes handed to the network so far by the ServeData and ServeDataDropping routes.
  std::uint64_t BodyBytesSent() const { return body_bytes_sent_.load(); }

  std::vector<RecordedRequest> Requests() const;
  // The paths of the requests received so far, in arrival order.
  std::vector<std::string> RequestedPaths() const;
  // The start offset of the last request for `path` that asked for a range ("bytes=N-"); -1 when the
  // last request for it had no Range header, or there was none.
  long LastRangeStart(const std::string& path) const;
  void ClearRequests();

 private:
  class AnsweringRequest;
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  void Route(const std::string& path, Handler handler);
  void Dispatch(const httplib::Request& req, httplib::Response& res);
  bool WaitWhileRunning(int milliseconds);                            // false once the server is stopping
  bool Send(httplib::DataSink& sink, const char* data, size_t size);  // a counted body write

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::string address_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> body_bytes_sent_{0};
  std::atomic<int> at_once_{0};
  std::atomic<int> most_at_once_{0};
  std::atomic<bool> counted_in_all_{true};
  mutable std::mutex mutex_;
  std::condition_variable stop_cv_;
  std::map<std::string, Handler> routes_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace morvalin::test
