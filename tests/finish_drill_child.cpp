// The finish drill's child: the program started again on a store whose pending tracks download from the
// drill's fixture server. It restores them (started at once, with the real engine library), polls
// every few milliseconds, and prints "restored <n>" once they are listed, "left <n>" after each poll
// that finished some and "done" once none is left, so that the drill can kill it among the finishes.
//
//   finish_drill_child STORE_FILE
//
// Prints "not open" (exit 2) when the store does not open.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/engine_binding.h"
#include "engine/task_records.h"
#include "store/task_store.h"
#include "tasks/memory_task_window.h"
#include "tasks/task_table.h"

namespace {

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

class NoConversion : public morvalin::FlvConverter {
 public:
  void ConvertFlvDownload(std::string_view) override {}
};

}  // namespace

int main(int argc, char** argv) {
  using namespace morvalin;
  if (argc != 2) {
    std::fputs("usage: finish_drill_child STORE_FILE\n", stderr);
    return 64;
  }
  TaskStore store;
  store.OpenStore(argv[1], std::string(kStorePassword));
  if (!store.记录集1.IsOpen() || !store.记录集3.IsOpen()) {
    Say("not open");
    return 2;
  }
  DlopenEngine engine(std::string(MORVALIN_RUN_DIR) + "/p2p.so");
  TaskParamBlock param;
  TaskInfoBlock info;
  TaskHandleList handles;
  MemoryTaskWindow window;
  window.auto_start = true;
  window.speed_text = "9999";
  NoConversion converter;
  TaskTable table(engine, param, info, handles, store, window, converter);
  engine.XL_Init();
  table.RestoreSavedState();
  Say("restored " + std::to_string(handles.size()));
  // The finishes of a poll are told as soon as it ends, so that a kill can come between two polls.
  std::size_t left = handles.size();
  const auto tell_left = [&] {
    if (handles.size() == left) return;
    left = handles.size();
    Say("left " + std::to_string(left));
  };
  while (!handles.empty()) {
    table.PollTasks();
    tell_left();
    ::usleep(5000);
  }
  Say("done");
  engine.XL_UnInit();
  return 0;
}
