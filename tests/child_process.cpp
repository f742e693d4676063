/*
 * Runs a program through posix_spawn with its standard output, and optionally its standard error,
 * sent into a pipe that the parent reads. ReadLine buffers raw chunks and splits them at newlines.
 * Kill, Ended and Wait share exited_, so the child is reaped only once.
 */
#include "tests/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace morvalin::test {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           bool with_stderr) {
  int fds[2];
  // Close-on-exec keeps the child from inheriting the pipe ends. Only the dup2 copy survives exec,
  // because dup2 clears that flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  if (with_stderr) posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  std::vector<char*> argv;
  // posix_spawn takes non-const char pointers. These point into strings that outlive the call.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  // On failure pid_ stays -1, so Running() is false and the destructor does nothing.
  if (error != 0) {
    ::close(fds[0]);
    return;
  }
  pid_ = pid;
  out_fd_ = fds[0];
}

ChildProcess::~ChildProcess() {
  Kill();
  if (out_fd_ >= 0) ::close(out_fd_);
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto end = buffered_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    // After EOF a trailing piece with no newline is never returned.
    if (out_fd_ < 0) return std::nullopt;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd pfd{out_fd_, POLLIN, 0};
    // On a timeout or an interrupted poll, the loop re-checks the deadline before trying again.
    if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::read(out_fd_, chunk, sizeof chunk);
    // A read error is treated like end of output.
    if (n <= 0) {
      ::close(out_fd_);
      out_fd_ = -1;
      continue;
    }
    buffered_.append(chunk, static_cast<std::size_t>(n));
  }
}

bool ChildProcess::Kill() {
  if (!Running()) return false;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  exited_ = true;
  // Returns false if the child had already exited on its own before the signal landed.
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

bool ChildProcess::Ended(int& exit_code) {
  if (!Running()) return false;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child is still running.
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
  exited_ = true;
  exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return -1;
  // A child that was already reaped gives -1, even if it exited with 0.
  if (exited_) return -1;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (int code = -1; Ended(code)) return code;
    if (std::chrono::steady_clock::now() > deadline) {
      Kill();
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace morvalin::test
