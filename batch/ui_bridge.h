#pragma once
// The one road from a batch worker thread to the UI thread.
//
// Run hands a step to the UI thread as a blocking queued call and waits until it has run there, so the
// worker's steps reach the windows, the task table, the engine records and the store one at a time and
// in the worker's order, while page fetching stays on the worker.
//
// The bridge outlives the window it serves: the worker holds it by shared_ptr. The window calls Detach
// (on the UI thread, before it goes away); from then on no step runs and Run answers kDetached at once,
// so a worker that is still fetching pages when its window is destroyed is abandoned without ever
// calling into the destroyed window.
//
// A step that throws is stopped at the bridge: nothing crosses the event loop. Run answers kThrew, so
// the worker can tell a failed step (its window is still there and must be given back) from a window
// that is gone.
#include <atomic>
#include <functional>
#include <mutex>

class QObject;

namespace morvalin {

enum class StepResult {
  kRan,       // the step ran to its end on the UI thread
  kThrew,     // the step ran and threw; what it threw went to the debug log
  kDetached,  // the bridge is detached (the window is gone); the step did not run
};

class UiBridge {
 public:
  // `context` lives on the UI thread; steps run in its thread. It must stay alive until Detach.
  explicit UiBridge(QObject* context);
  UiBridge(const UiBridge&) = delete;
  UiBridge& operator=(const UiBridge&) = delete;

  // Worker thread: runs `step` on the UI thread and waits for it. Must not be called from the UI
  // thread itself.
  StepResult Run(const std::function<void()>& step);

  // UI thread: stops every further step. A step the worker is waiting on is dropped, and Detach returns
  // only when the worker no longer waits on `context`.
  void Detach();

  bool Attached() const { return !detached_.load(); }

 private:
  std::mutex post_mutex_;  // held by the worker from posting a step until it has run or been dropped
  QObject* context_;
  std::atomic<bool> detached_{false};
};

// A bridge to one window that hands each step the window, so the worker never holds a pointer to the
// window itself: the window is only reached on the UI thread, and only while it is attached.
// `Window` is a QObject living on the UI thread.
template <class Window>
class WindowBridge {
 public:
  explicit WindowBridge(Window& window) : bridge_(&window), window_(window) {}

  // Worker thread: as UiBridge::Run, with the window handed to the step.
  StepResult Run(const std::function<void(Window&)>& step) {
    return bridge_.Run([&] { step(window_); });
  }
  // UI thread: as UiBridge::Detach; the window calls it before it goes away.
  void Detach() { bridge_.Detach(); }
  bool Attached() const { return bridge_.Attached(); }

 private:
  UiBridge bridge_;
  Window& window_;  // touched only inside steps, on the UI thread
};

}  // namespace morvalin
