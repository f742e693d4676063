#pragma once
// Helpers for the store's tests: a field no table has, a second connection that reads a store file the
// way another program would, and a child process to run a step in.
#include <sqlite3.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/store_schema.h"

namespace morvalin::test {

// Product code names fields only by the constants of store_schema.h; a test that shows what reading or
// writing a field the table lacks does makes one here. `name` must outlive the field.
struct FieldForTest {
  static Field Named(std::string_view name, FieldKind kind = FieldKind::kText) { return Field(name, kind); }
};

// One table's records as UTF-8 texts in record order; a NULL field reads "(null)".
using Rows = std::vector<std::vector<std::string>>;

// A separate connection to a store file, keyed with the store password unless told otherwise.
class SecondConnection {
 public:
  explicit SecondConnection(const std::string& path, const std::string& password = "vortigand");
  ~SecondConnection();
  bool ok() const { return ok_; }
  bool Execute(const std::string& sql);
  // The given fields of every record of `table`, ordered by record order. Table and field names are
  // plain text here, spelt out by the test, so that they check the names the store writes.
  Rows Read(const std::string& table, const std::vector<std::string>& fields);

 private:
  sqlite3* db_ = nullptr;
  bool ok_ = false;
};

// For a child process: from here on no file of this process may grow past `bytes` (a write beyond it
// fails instead of raising SIGXFSZ), which is how the tests make a full disk. False when the limit
// could not be set.
bool CapFileGrowthAt(long long bytes);

// Runs `step` in a forked child and returns the text it returned (or "child failed" when the child
// did not end normally).
std::string RunInChild(const std::function<std::string()>& step);
// Runs `step` in a forked child, which may report progress through the function it is given, and
// kills the child with SIGKILL as soon as `kill_when` holds for what it has reported so far (or once
// `step` returns). Returns the reports, followed by "killed" when the child died by that SIGKILL.
std::string RunInChildUntilKilled(
    const std::function<void(const std::function<void(const std::string&)>&)>& step,
    const std::function<bool(const std::string&)>& kill_when);

// Writes a new empty store at `path` and runs `seed_sql` on it through a second connection.
bool MakeStore(const std::string& path, const std::string& seed_sql = {});

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace morvalin::test
