/*
 * Starts nginx as a child process serving `root` on a loopback port, and stops it when the object
 * goes away. The constructor picks a port, writes a config into the work directory, spawns nginx
 * and waits until the port accepts a connection. If any step fails, or no connection is accepted
 * within about two seconds, `pid_` stays -1 and the destructor does nothing.
 */
#include "bench/scale/nginx_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

extern char** environ;

namespace morvalin::bench {

namespace {

constexpr const char* kNginx = "/usr/sbin/nginx";

// A port the kernel has just handed out on 127.0.0.1; free again once this returns.
int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // A port of 0 tells the constructor to give up.
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  int port = 0;
  // `sin_port` is left at 0, so bind lets the kernel choose a free port, and getsockname reads
  // that port back.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return connected;
}

}  // namespace

NginxServer::NginxServer(const std::string& root, const std::string& work_directory) {
  port_ = FreeLoopbackPort();
  // Returning here leaves `pid_` at -1, so `Running()` is false and the destructor sends no
  // signal.
  if (port_ == 0 || ::access(kNginx, X_OK) != 0) return;
  const std::string config = work_directory + "/nginx.conf";
  {
    // One process, in the foreground, so that the destructor can stop it by its id.
    std::ofstream out(config);
    out << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
        << "pid " << work_directory << "/nginx.pid;\n"
        << "error_log " << work_directory << "/error.log;\n"
        << "events { worker_connections 1024; }\n"
        << "http {\n  access_log off;\n  sendfile on;\n  tcp_nopush on;\n  keepalive_requests 100000;\n"
        << "  client_body_temp_path " << work_directory << "/body;\n"
        << "  proxy_temp_path " << work_directory << "/proxy;\n"
        << "  fastcgi_temp_path " << work_directory << "/fastcgi;\n"
        << "  uwsgi_temp_path " << work_directory << "/uwsgi;\n"
        << "  scgi_temp_path " << work_directory << "/scgi;\n"
        << "  default_type application/octet-stream;\n"
        << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << root << ";\n  }\n}\n";
  }
  std::string prefix = work_directory + "/";
  // `-p` sets nginx's prefix to the work directory, and `-c` names the config written above.
  const char* argv[] = {kNginx, "-p", prefix.c_str(), "-c", config.c_str(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, kNginx, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return;
  pid_ = pid;
  // 200 tries 10 ms apart gives nginx about 2 s to start listening.
  for (int i = 0; i < 200; ++i) {
    if (Accepts(port_)) return;
    // If nginx has already exited, for example on a bad config, there is no point in waiting
    // longer.
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
  // Reset so the destructor does not signal a process that has already been reaped.
  pid_ = -1;
}

NginxServer::~NginxServer() {
  // `waitpid` after `SIGTERM` reaps nginx, so no zombie process is left behind.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

std::string NginxServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace morvalin::bench
