#pragma once
// The three tables of the task store and the fields each must have, every name written once.
//
// A record set reads and writes a field only through one of the Field constants below, so a misspelt
// field name does not compile, where a free string would read as a missing field and quietly give
// nothing. The store opens a table only when every field listed for it is present; the empty-store tool
// creates the tables from the same lists.
#include <span>
#include <string_view>

namespace morvalin {

namespace test {
struct FieldForTest;  // the tests' way to name a field no table has
}  // namespace test

enum class FieldKind { kText, kInteger };

// One field of a store table: its name as stored in the file (UTF-8) and what it holds. The constants
// below (and copies of them) are the only fields there are.
class Field {
 public:
  constexpr std::string_view Name() const { return name_; }
  constexpr FieldKind Kind() const { return kind_; }

  // 下载记录 (pending tasks).
  static const Field k文件完整地址;
  static const Field k下载文件名;
  static const Field k下载路径;  // also in 设置记录
  static const Field k歌曲来源;  // also in 完成下载
  static const Field k编号;
  static const Field k播放地址;  // the play page a task came from; added to older stores on open
  // 设置记录 (settings).
  static const Field k下载速度;
  static const Field k自动下载;
  // 完成下载 (finished downloads).
  static const Field k文件名;
  static const Field k完成时间;
  static const Field k下载目录;

 private:
  friend struct test::FieldForTest;
  constexpr Field(std::string_view name, FieldKind kind) : name_(name), kind_(kind) {}

  std::string_view name_;
  FieldKind kind_;
};

inline constexpr Field Field::k文件完整地址{"文件完整地址", FieldKind::kText};
inline constexpr Field Field::k下载文件名{"下载文件名", FieldKind::kText};
inline constexpr Field Field::k下载路径{"下载路径", FieldKind::kText};
inline constexpr Field Field::k歌曲来源{"歌曲来源", FieldKind::kText};
inline constexpr Field Field::k编号{"编号", FieldKind::kInteger};
inline constexpr Field Field::k播放地址{"播放地址", FieldKind::kText};
inline constexpr Field Field::k下载速度{"下载速度", FieldKind::kText};
inline constexpr Field Field::k自动下载{"自动下载", FieldKind::kInteger};
inline constexpr Field Field::k文件名{"文件名", FieldKind::kText};
inline constexpr Field Field::k完成时间{"完成时间", FieldKind::kText};
inline constexpr Field Field::k下载目录{"下载目录", FieldKind::kText};

struct TableSpec {
  std::string_view name;  // UTF-8
  std::span<const Field> fields;
  // Fields newer than the table: a table without them still opens, and they are added to it (as
  // nullable columns, so that older code reads the file as before) when the file can be written.
  std::span<const Field> added_fields = {};
};

const TableSpec& PendingTasksTable();  // 下载记录
const TableSpec& SettingsTable();      // 设置记录
const TableSpec& FinishedTable();      // 完成下载

// All three, in the order of 记录集1, 记录集2, 记录集3.
std::span<const TableSpec* const> StoreTables();

// The column that keeps records in insertion order (an alias of SQLite's rowid).
inline constexpr std::string_view kRecordKeyColumn = "id";

}  // namespace morvalin
