#pragma once
// A drill's child: a program started with an argument vector (no shell) whose standard output the drill
// reads line by line, and which the drill may kill with SIGKILL at any moment.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace morvalin::test {

class ChildProcess {
 public:
  // Starts `program` with `args`; Running() is false when it could not be started. With `with_stderr`
  // the child's standard error is read too, mixed with its standard output.
  ChildProcess(const std::string& program, const std::vector<std::string>& args, bool with_stderr = false);
  // Kills and reaps a child that is still running.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Running() const { return pid_ > 0 && !exited_; }
  pid_t Pid() const { return pid_; }

  // The next whole line the child printed (without the line end), waiting at most `timeout`; none at
  // the end of its output or when the time is up.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);

  // SIGKILL, then reaps the child. True when the child was still running and the kill ended it.
  bool Kill();
  // Waits (at most `timeout`) for the child to end; its exit code, or -1 when it did not exit normally
  // in time (it is then killed).
  int Wait(std::chrono::milliseconds timeout);
  // Whether the child has ended (reaping it); its exit code is then in `exit_code` (-1: not by exit).
  bool Ended(int& exit_code);

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  bool exited_ = false;
  std::string buffered_;
};

}  // namespace morvalin::test
