// The nine exported functions. Each one starts the engine at its first call (so calls before XL_Init
// work), forwards to the download table and returns at once; no exception leaves them.
#include <cstdlib>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "base/debug_log.h"
#include "engine_api/p2p.h"
#include "p2p/aria2_driver.h"
#include "p2p/download_table.h"
#include "p2p/record_io.h"

namespace morvalin::p2p {
namespace {

// One engine: the download table and the thread that drives aria2 for it.
struct Engine {
  DownloadTable table;
  std::thread thread;
};

// Held shared by every call while it uses the engine, and alone only to start or stop it: calls do not
// wait for each other (a query never waits for a caller creating tasks in a loop), and the engine is
// never stopped under a call.
std::shared_mutex engine_mutex;
Engine* engine = nullptr;  // guarded by engine_mutex
std::once_flag exit_hook;

void StopEngineLocked() {
  if (!engine) return;
  std::unique_ptr<Engine> stopping(engine);
  engine = nullptr;
  stopping->table.RequestStop();
  if (stopping->thread.joinable()) stopping->thread.join();
}

// A host that ends without XL_UnInit still gets its control files saved. The hook is registered once
// the aria2 session exists, so it runs before aria2's own static objects are destroyed.
void StopEngineAtExit() {
  std::lock_guard<std::shared_mutex> lock(engine_mutex);
  StopEngineLocked();
}

// engine_mutex held alone.
DownloadTable& StartedTable() {
  if (!engine) {
    auto started = std::make_unique<Engine>();
    DownloadTable& table = started->table;
    started->thread = std::thread([&table] {
      // An exception leaving a thread would end the host program.
      try {
        Aria2Driver driver(table, [] { std::call_once(exit_hook, [] { std::atexit(StopEngineAtExit); }); });
        driver.Run();
      } catch (...) {
        DebugLogCurrentException("p2p engine thread");
      }
    });
    engine = started.release();
  }
  return engine->table;
}

// Runs `body` with the engine's table, turning any exception into `failure`; `where` names the
// exported function in the debug log.
template <typename Result, typename Body>
Result WithTable(const char* where, Result failure, Body body) {
  try {
    {
      std::shared_lock<std::shared_mutex> lock(engine_mutex);
      if (engine) return body(engine->table);
    }
    std::lock_guard<std::shared_mutex> lock(engine_mutex);
    return body(StartedTable());
  } catch (...) {
    DebugLogCurrentException(where);
    return failure;
  }
}

}  // namespace
}  // namespace morvalin::p2p

using morvalin::p2p::DownloadTable;
using morvalin::p2p::TaskParams;
using morvalin::p2p::WithTable;

extern "C" {

int32_t XL_Init(void) {
  return WithTable<int32_t>("p2p.so XL_Init", 0, [](DownloadTable&) { return 1; });
}

int32_t XL_UnInit(void) {
  try {
    std::lock_guard<std::shared_mutex> lock(morvalin::p2p::engine_mutex);
    morvalin::p2p::StopEngineLocked();
    return 1;
  } catch (...) {
    morvalin::DebugLogCurrentException("p2p.so XL_UnInit");
    return 0;
  }
}

uint32_t XL_CreateTask(const void* task_param_block) {
  if (!task_param_block) return 0;
  return WithTable<uint32_t>("p2p.so XL_CreateTask", 0, [task_param_block](DownloadTable& table) {
    return table.Create(morvalin::p2p::ReadTaskParams(task_param_block));
  });
}

int32_t XL_StartTask(uint32_t handle) {
  return WithTable<int32_t>("p2p.so XL_StartTask", 0,
                            [handle](DownloadTable& table) { return table.Start(handle) ? 1 : 0; });
}

int32_t XL_StopTask(uint32_t handle) {
  return WithTable<int32_t>("p2p.so XL_StopTask", 0,
                            [handle](DownloadTable& table) { return table.Stop(handle) ? 1 : 0; });
}

int32_t XL_DeleteTask(uint32_t handle) {
  return WithTable<int32_t>("p2p.so XL_DeleteTask", 0,
                            [handle](DownloadTable& table) { return table.Delete(handle) ? 1 : 0; });
}

int32_t XL_DelTempFile(const void* task_param_block) {
  if (!task_param_block) return 0;
  return WithTable<int32_t>("p2p.so XL_DelTempFile", 0, [task_param_block](DownloadTable& table) {
    return table.DelTempFile(morvalin::p2p::ReadTaskParams(task_param_block)) ? 1 : 0;
  });
}

int32_t XL_QueryTaskInfoEx(uint32_t handle, void* task_info_block) {
  if (!task_info_block) return 0;
  return WithTable<int32_t>("p2p.so XL_QueryTaskInfoEx", 0, [handle, task_info_block](DownloadTable& table) {
    morvalin::p2p::TaskInfo info;
    if (!table.Query(handle, &info)) return 0;
    morvalin::p2p::WriteTaskInfo(info, task_info_block);
    return 1;
  });
}

int32_t XL_SetSpeedLimit(int32_t kilobytes_per_second) {
  return WithTable<int32_t>("p2p.so XL_SetSpeedLimit", 0, [kilobytes_per_second](DownloadTable& table) {
    table.SetSpeedLimit(static_cast<std::int64_t>(kilobytes_per_second) * 1024);
    return 1;
  });
}

}  // extern "C"
