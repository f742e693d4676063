// The store drill's child: saves records into a real store file as the program does, one after the
// other, and prints "saved <n>" as soon as each save has returned, so that the drill can kill it in
// the middle of the writes.
//
//   store_drill_child STORE_FILE FIRST_NUMBER
//
// Odd numbers become pending tasks (下载记录, renumbered after each one, as the batch worker does),
// even numbers finished downloads (完成下载). Prints "opened" first, or "not open" (exit 2).
#include <cstdio>
#include <string>

#include "store/task_store.h"

namespace {

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: store_drill_child STORE_FILE FIRST_NUMBER\n", stderr);
    return 64;
  }
  morvalin::TaskStore store;
  store.OpenStore(argv[1], std::string(morvalin::kStorePassword));
  morvalin::RecordSet& pending = store.记录集1;
  morvalin::RecordSet& finished = store.记录集3;
  if (!pending.IsOpen() || !finished.IsOpen()) {
    Say("not open");
    return 2;
  }
  Say("opened");
  for (int n = std::stoi(argv[2]);; ++n) {
    const std::string name = "drill " + std::to_string(n);
    if (n % 2 == 1) {
      if (pending.AddRecord() != 1) return 3;
      pending.WriteField(morvalin::Field::k下载文件名, name);
      pending.WriteField(morvalin::Field::k文件完整地址, "http://127.0.0.1/" + name);
      morvalin::RenumberPendingRecords(pending);
    } else {
      if (finished.AddRecord() != 1) return 3;
      finished.WriteField(morvalin::Field::k文件名, name);
      finished.WriteField(morvalin::Field::k完成时间, "2024-01-01 00:00:00");
      finished.MoveNext();
    }
    Say("saved " + std::to_string(n));
  }
}
