#include "batch/ui_bridge.h"

#include <QMetaObject>
#include <QObject>
#include <utility>

#include "base/debug_log.h"

namespace morvalin {

UiBridge::UiBridge(QObject* context) : context_(context) {}

bool UiBridge::Post(std::function<void()> step) {
  // Holding the mutex from the check to the end of the queueing means the context cannot be destroyed
  // in between: Detach, which comes before the context goes, waits for it.
  std::lock_guard lock(post_mutex_);
  if (context_ == nullptr || detached_->load()) return false;
  return QMetaObject::invokeMethod(
      context_,
      [detached = detached_, step = std::move(step)] {
        // Runs on the UI thread, the thread that sets the flag, so this check cannot race Detach.
        if (detached->load()) return;
        try {
          step();
        } catch (...) {
          // Nothing may cross the event loop; the step costs only itself.
          DebugLogCurrentException("UiBridge step");
        }
      },
      Qt::QueuedConnection);
}

void UiBridge::Detach() {
  std::lock_guard lock(post_mutex_);
  detached_->store(true);
  context_ = nullptr;
}

}  // namespace morvalin
