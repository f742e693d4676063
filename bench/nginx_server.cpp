/*
 * Runs nginx as a child process for the benchmarks and reads back what it logged. The constructor
 * picks a free loopback port, writes a configuration and starts nginx on it through StartOn; it
 * tries up to five times because another process can take the port in between. StartOn counts
 * nginx as running only once a TCP connect to its port succeeds. pid_ then marks it running, and
 * Stop, called from the destructor, ends it. Every file nginx writes sits under the working
 * directory, where Requests later parses the access log.
 */
#include "bench/nginx_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "testsupport/open_connections.h"

extern char** environ;

namespace morvalin::bench {
namespace {

namespace fs = std::filesystem;

// nginx lives in /usr/sbin, which an unprivileged user's PATH may lack.
std::string FindNginx() {
  std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The system directories go last, so an nginx found on PATH wins. Empty entries, as from a
  // leading or doubled colon, are skipped, and an empty result means no executable nginx was
  // found.
  dirs += ":/usr/sbin:/sbin";
  std::istringstream list(dirs);
  std::string dir;
  while (std::getline(list, dir, ':')) {
    if (dir.empty()) continue;
    const std::string candidate = dir + "/nginx";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// A loopback port that is free now: the kernel picks it for a socket that is closed again at once.
int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  // Binding with port 0 lets the kernel choose a port, and getsockname reads that choice back; a
  // failed socket, bind or lookup returns 0, which the constructor treats as no port.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// Everything nginx writes (pid, logs, temporary directories) goes under work. The access-log
// format puts $msec and $request_time first because Requests parses the fields in exactly this
// order.
std::string Config(const std::string& root, const std::string& work, int port) {
  std::ostringstream c;
  c << "daemon off;\n"
    << "master_process off;\n"
    << "worker_processes 1;\n"
    << "pid " << work << "/nginx.pid;\n"
    << "error_log " << work << "/error.log warn;\n"
    << "events { worker_connections 512; }\n"
    << "http {\n"
    << "  default_type application/octet-stream;\n"
    << "  sendfile on;\n"
    << "  tcp_nopush on;\n"
    << "  keepalive_timeout 30;\n"
    << "  log_format timing '$msec $request_time $status $body_bytes_sent $request_uri';\n"
    << "  access_log " << work << "/access.log timing;\n"
    << "  client_body_temp_path " << work << "/tmp/body;\n"
    << "  proxy_temp_path " << work << "/tmp/proxy;\n"
    << "  fastcgi_temp_path " << work << "/tmp/fastcgi;\n"
    << "  uwsgi_temp_path " << work << "/tmp/uwsgi;\n"
    << "  scgi_temp_path " << work << "/tmp/scgi;\n"
    << "  server {\n"
    << "    listen 127.0.0.1:" << port << ";\n"
    << "    root " << root
    << ";\n"
    // A slow distant server: 20 KB/s on each connection, 1 KiB at a time.
    << "    location /slow/ {\n"
    << "      limit_rate 20k;\n"
    << "      sendfile off;\n"
    << "      output_buffers 1 1k;\n"
    << "      postpone_output 0;\n"
    << "    }\n"
    // A server that all but stalls: one byte a second on each connection.
    << "    location /dribble/ {\n"
    << "      limit_rate 1;\n"
    << "      sendfile off;\n"
    << "      output_buffers 1 1k;\n"
    << "      postpone_output 0;\n"
    << "    }\n"
    << "  }\n"
    << "}\n";
  return c.str();
}

}  // namespace

NginxServer::NginxServer(const std::string& root, const std::string& work_dir)
    : root_(root), work_dir_(work_dir) {
  std::error_code ignored;
  // A failure here is ignored; it shows up later as nginx failing to start, with its reason in
  // error_.
  fs::create_directories(work_dir_ + "/tmp", ignored);
  // Several tries, since another process may take the free port between the look and nginx's bind.
  for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
    const int port = FreeLoopbackPort();
    // port_ is set only when nginx accepted on it; after five failed attempts pid_ stays -1, ok()
    // is false and error_ holds the last attempt's reason.
    if (port > 0 && StartOn(port)) port_ = port;
  }
}

NginxServer::~NginxServer() { Stop(); }

bool NginxServer::StartOn(int port) {
  const std::string nginx = FindNginx();
  if (nginx.empty()) {
    error_ = "nginx not found (install the Debian package nginx)";
    return false;
  }
  const std::string conf = work_dir_ + "/nginx.conf";
  std::ofstream(conf) << Config(root_, work_dir_, port);
  // -p makes work_dir_ the prefix and -e sets the early error log, so messages written before the
  // configuration is read also land in error.log, which the exit branch below reads back.
  std::vector<std::string> args = {nginx, "-p", work_dir_ + "/", "-c", conf, "-e", work_dir_ + "/error.log"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, nginx.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    error_ = "cannot run " + nginx;
    return false;
  }
  // Polls every 10 ms for up to 10 s; on timeout the child is killed with SIGKILL and reaped
  // before returning, so no process is left behind.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // The child has already exited and this waitpid has reaped it, so its error log holds the
    // reason.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      std::ifstream log(work_dir_ + "/error.log");
      error_ = "nginx ended at its start: " +
               std::string(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
      return false;
    }
    if (Accepts(port)) {
      pid_ = pid;
      error_.clear();
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  error_ = "nginx did not accept connections within 10 s";
  return false;
}

void NginxServer::Stop() {
  // Sending SIGTERM and then waitpid blocks until nginx has exited; resetting pid_ to -1 makes any
  // later call, such as the destructor's, do nothing.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string NginxServer::Url(const std::string& path) const {
  // port_ is 0 when no start attempt succeeded.
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int NginxServer::OpenConnections() const { return test::OpenConnections(port_); }

std::vector<LoggedRequest> NginxServer::Requests() const {
  std::vector<LoggedRequest> requests;
  std::ifstream log(work_dir_ + "/access.log");
  std::string line;
  while (std::getline(log, line)) {
    std::istringstream fields(line);
    double logged = 0, took = 0;
    LoggedRequest request;
    // The fields follow the log_format in Config, and lines that don't parse are skipped. $msec is
    // when the request was logged, so subtracting $request_time gives its arrival: 1000.250 logged
    // with 0.200 taken gives started 1000.050.
    if (fields >> logged >> took >> request.status >> request.bytes_sent >> request.uri) {
      request.started = logged - took;
      requests.push_back(std::move(request));
    }
  }
  return requests;
}

}  // namespace morvalin::bench
