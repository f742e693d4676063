#pragma once
// Ports on 127.0.0.1 that give the HTTP client's tests a connection that fails in a known way.
#include <vector>

namespace morvalin::test {

// A port that nothing listens on (bound, then closed again): a connection to it is refused.
int RefusedPort();

// A listener whose queue of pending connections is full: a further connection attempt gets no answer
// at all, as from a host that drops packets.
class FullBacklogListener {
 public:
  FullBacklogListener();
  ~FullBacklogListener();
  FullBacklogListener(const FullBacklogListener&) = delete;
  FullBacklogListener& operator=(const FullBacklogListener&) = delete;

  int Port() const { return port_; }

 private:
  int listen_fd_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

}  // namespace morvalin::test
