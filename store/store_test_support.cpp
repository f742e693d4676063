/*
 * Gives the store tests a raw SQLite connection, forked children and ready store files. Fork hands
 * a child a pipe's write end and the parent its read end, so the RunInChild functions learn only
 * what the child writes before it ends. MakeStore copies one empty keyed store made once per
 * process and seeds it through a SecondConnection.
 */
#include "store/store_test_support.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "store/empty_store.h"
#include "store/task_store.h"
#include "testsupport/scratch_dir.h"

namespace morvalin::test {

SecondConnection::SecondConnection(const std::string& path, const std::string& password) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return;
  if (!password.empty()) sqlite3_key(db_, password.data(), static_cast<int>(password.size()));
  sqlite3_busy_timeout(db_, 5000);
  // ok_ is true only when a first query of the schema table succeeds on the keyed connection.
  ok_ = Execute("SELECT count(*) FROM sqlite_master");
}

SecondConnection::~SecondConnection() { sqlite3_close(db_); }

bool SecondConnection::Execute(const std::string& sql) {
  return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

Rows SecondConnection::Read(const std::string& table, const std::vector<std::string>& fields) {
  std::string sql = "SELECT ";
  bool first = true;
  for (const std::string& field : fields) {
    // Each name is double-quoted, so fields {"a", "b"} of table t give SELECT "a", "b" FROM "t"
    // ORDER BY rowid; an empty list does not prepare.
    sql += (first ? "\"" : ", \"") + field + "\"";
    first = false;
  }
  sql += " FROM \"" + table + "\" ORDER BY rowid";
  Rows rows;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    // A failure comes back as one row of one text, so a comparison with expected rows fails.
    return {{"cannot read " + table}};
  }
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      const unsigned char* text = sqlite3_column_text(stmt, i);
      row.push_back(text ? reinterpret_cast<const char*>(text) : "(null)");
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  return rows;
}

namespace {

struct Child {
  pid_t pid = -1;
  int read_fd = -1;
};

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // write may take only part of the text; zero or an error ends with false.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Forks a child that runs `body` with the write end of a pipe and then exits with 0; the parent gets
// the read end.
std::optional<Child> Fork(const std::function<void(int write_fd)>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    ::close(fds[0]);
    body(fds[1]);
    ::_exit(0);
  }
  ::close(fds[1]);
  return Child{pid, fds[0]};
}

}  // namespace

bool CapFileGrowthAt(long long bytes) {
  ::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

std::string RunInChild(const std::function<std::string()>& step) {
  const auto child = Fork([&](int fd) {
    if (!WriteAll(fd, step())) ::_exit(1);
  });
  if (!child) return "no child";
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(child->read_fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(child->read_fd);
  int status = 0;
  ::waitpid(child->pid, &status, 0);
  // A failed write makes the child exit with 1, so it and any crash read as child failed.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
  return text;
}

std::string RunInChildUntilKilled(
    const std::function<void(const std::function<void(const std::string&)>&)>& step,
    const std::function<bool(const std::string&)>& kill_when) {
  const auto child = Fork([&](int fd) {
    const auto report = [fd](const std::string& text) {
      if (!WriteAll(fd, text)) ::_exit(1);
    };
    step(report);
    report("<done>");
    for (;;) ::pause();
  });
  if (!child) return "no child";
  std::string text;
  char buffer[256];
  ssize_t n;
  // kill_when is checked before every read, and the <done> marker or end of the pipe also stops
  // reading; the child is killed in every case, since after <done> it only pauses.
  while (!kill_when(text) && text.find("<done>") == std::string::npos &&
         (n = ::read(child->read_fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::kill(child->pid, SIGKILL);
  ::close(child->read_fd);
  int status = 0;
  ::waitpid(child->pid, &status, 0);
  // Only a death by this SIGKILL adds killed; a child that exited after a failed write does not.
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) text += "killed";
  return text;
}

bool MakeStore(const std::string& path, const std::string& seed_sql) {
  // Keying a file is slow on purpose (key derivation), so every store starts as a copy of one empty
  // store made once.
  static ScratchDir template_dir("morvalin-store");
  // Built on the first call only; an empty string marks a failed creation, after which every call
  // returns false.
  static const std::string empty = [] {
    const std::string file = template_dir.File("empty.mdb");
    return CreateEmptyStore(file, std::string(kStorePassword)) == EmptyStoreResult::kCreated
               ? ReadFileBytes(file)
               : std::string();
  }();
  if (empty.empty()) return false;
  WriteFileBytes(path, empty);
  if (seed_sql.empty()) return true;
  SecondConnection other(path);
  // The seed runs through a connection keyed with SecondConnection's default password.
  return other.ok() && other.Execute(seed_sql);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace morvalin::test
