#pragma once
// Debian's nginx as the benchmarks' file server: a separate process, so that serving does not compete
// with the engine inside the benchmark's own process, and one that sends files with sendfile.
//
// It listens on 127.0.0.1 only, on a port that was free when it started, and runs in the foreground as
// one process (no daemon, no master), with its configuration, logs and temporary directories in a
// working directory of its own. The destructor stops it. Files under /slow/ come as from a slow distant
// server: 20 KB/s on each connection, in writes of 1 KiB; files under /dribble/ at one byte a second.
#include <sys/types.h>

#include <string>
#include <vector>

namespace morvalin::bench {

// One line of the access log.
struct LoggedRequest {
  double started = 0;  // when the request arrived, in seconds since the epoch (millisecond resolution)
  int status = 0;
  long long bytes_sent = 0;
  std::string uri;
};

class NginxServer {
 public:
  // Serves the files under `root`; `work_dir` (an existing, empty directory) takes everything nginx
  // writes. Check ok() before use.
  NginxServer(const std::string& root, const std::string& work_dir);
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  bool ok() const { return pid_ > 0; }
  // Why it did not start; empty when it runs.
  const std::string& error() const { return error_; }
  int Port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string Url(const std::string& path) const;
  // The connections open to it now (established TCP connections to its port).
  int OpenConnections() const;
  // The requests answered so far, in the order they were logged.
  std::vector<LoggedRequest> Requests() const;

 private:
  bool StartOn(int port);
  void Stop();

  std::string root_;
  std::string work_dir_;
  std::string error_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace morvalin::bench
