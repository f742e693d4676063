#include "batch/ui_bridge.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <thread>

#include "base/debug_log.h"
#include "base/tsan_annotations.h"

namespace morvalin {

UiBridge::UiBridge(QObject* context) : context_(context) {}

StepResult UiBridge::Run(const std::function<void()>& step) {
  // Holding the mutex from the check to the end of the call means the context cannot be destroyed
  // between them: Detach waits for the mutex and, meanwhile, delivers (and so releases) the call.
  std::lock_guard lock(post_mutex_);
  if (context_ == nullptr || detached_.load()) return StepResult::kDetached;
  StepResult result = StepResult::kDetached;
  QMetaObject::invokeMethod(
      context_,
      [this, &step, &result] {
        // Runs on the UI thread, the thread that sets detached_, so this check cannot race Detach.
        if (!detached_.load()) {
          try {
            step();
            result = StepResult::kRan;
          } catch (...) {
            // Nothing may cross the event loop; the worker learns of the failure from the result.
            DebugLogCurrentException("UiBridge step");
            result = StepResult::kThrew;
          }
        }
        // The blocking call's own hand-over is invisible to the thread sanitizer: name it.
        MORVALIN_TSAN_RELEASE(&result);
      },
      Qt::BlockingQueuedConnection);
  MORVALIN_TSAN_ACQUIRE(&result);
  return result;
}

void UiBridge::Detach() {
  detached_.store(true);
  // The worker may hold the mutex while it waits for a call queued to this (UI) thread. Deliver the
  // queued calls of the context here: they see detached_ and return at once, which frees the worker.
  while (!post_mutex_.try_lock()) {
    if (context_ != nullptr) QCoreApplication::sendPostedEvents(context_, QEvent::MetaCall);
    std::this_thread::yield();
  }
  context_ = nullptr;
  post_mutex_.unlock();
}

}  // namespace morvalin
