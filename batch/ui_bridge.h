#pragma once
// The one road from a batch worker thread to the UI thread.
//
// Post hands a step to the UI thread as a queued call and returns at once: the worker never waits on
// the UI thread, and the steps run there one at a time, in the order they were posted, while page
// fetching stays on the worker's side.
//
// The bridge outlives the window it serves: the worker holds it by shared_ptr. The window calls Detach
// (on the UI thread, before it goes away); from then on Post queues nothing and answers false, and a
// step queued before runs no more (Qt drops the calls queued to an object that is destroyed, and a
// step that runs after Detach returns at once). Detach waits for nothing but a post under way, which
// only queues.
//
// A step that throws is stopped at the bridge, logged, and costs only itself: nothing crosses the
// event loop, and the next step runs.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

namespace morvalin {

class UiBridge {
 public:
  // `context` lives on the UI thread; steps run in its thread. It must stay alive until Detach.
  explicit UiBridge(QObject* context);
  UiBridge(const UiBridge&) = delete;
  UiBridge& operator=(const UiBridge&) = delete;

  // Any thread: queues `step` to run on the UI thread after every step posted before it. False, and
  // nothing queued, once the bridge is detached.
  bool Post(std::function<void()> step);

  // UI thread: stops every further step.
  void Detach();

  bool Attached() const { return !detached_->load(); }

 private:
  std::mutex post_mutex_;  // held only while a step is queued: the context stays alive meanwhile
  QObject* context_;
  // Shared with the queued steps, which may outlive the bridge (never the context).
  const std::shared_ptr<std::atomic<bool>> detached_ = std::make_shared<std::atomic<bool>>(false);
};

// A bridge to one window that hands each step the window, so the worker never holds a pointer to the
// window itself: the window is only reached on the UI thread, and only while it is attached.
// `Window` is a QObject living on the UI thread.
template <class Window>
class WindowBridge {
 public:
  explicit WindowBridge(Window& window) : bridge_(&window), window_(window) {}

  // As UiBridge::Post, with the window handed to the step.
  bool Post(std::function<void(Window&)> step) {
    // The step holds the window, not the bridge: it runs only while the window (its context) lives.
    return bridge_.Post([window = &window_, step = std::move(step)] { step(*window); });
  }
  // UI thread: as UiBridge::Detach; the window calls it before it goes away.
  void Detach() { bridge_.Detach(); }
  bool Attached() const { return bridge_.Attached(); }

 private:
  UiBridge bridge_;
  Window& window_;  // touched only inside steps, on the UI thread
};

}  // namespace morvalin
