#pragma once
// A static file server in a process of its own: Debian's nginx on 127.0.0.1 and a free port, serving
// one folder with sendfile, so that serving costs the measured program nothing. Stopped (and waited
// for) by the destructor.
#include <sys/types.h>

#include <string>

namespace morvalin::bench {

class NginxServer {
 public:
  // Serves `root`; nginx's configuration, logs and temporary files go to `work_directory`.
  NginxServer(const std::string& root, const std::string& work_directory);
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  // False when nginx could not be started or did not answer.
  bool Running() const { return pid_ > 0; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string Url(const std::string& path) const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace morvalin::bench
