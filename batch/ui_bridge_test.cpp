#include "batch/ui_bridge.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "batch/batch_test_support.h"
#include "testsupport/test_application.h"

namespace morvalin {
namespace {

// The worker posts while the UI thread runs no events at all: it never waits for the UI thread, and the
// steps then run there, in the order posted.
TEST(UiBridgeTest, PostingNeverWaitsAndStepsRunOnTheUiThreadInOrder) {
  test::TestApplication();
  QObject context;
  UiBridge bridge(&context);
  const std::thread::id ui_thread = std::this_thread::get_id();
  std::vector<int> order;
  bool all_on_ui = true;
  std::thread worker([&] {
    for (int i = 0; i < 500; ++i) {
      bridge.Post([&, i] {
        if (std::this_thread::get_id() != ui_thread) all_on_ui = false;
        order.push_back(i);
      });
    }
  });
  worker.join();  // joined before this thread has run a single event
  EXPECT_TRUE(order.empty());
  ASSERT_TRUE(test::WaitUntil([&] { return order.size() == 500; }));
  for (int i = 0; i < 500; ++i) ASSERT_EQ(order[i], i);
  EXPECT_TRUE(all_on_ui);
}

// Steps queued before Detach never run, neither when events run before the context goes nor after;
// a post after Detach queues nothing. The steps outlive the bridge safely.
TEST(UiBridgeTest, DetachDropsQueuedStepsAndRefusesLaterOnes) {
  test::TestApplication();
  for (const bool destroy_context_first : {false, true}) {
    auto context = std::make_unique<QObject>();
    auto bridge = std::make_unique<UiBridge>(context.get());
    int ran = 0;
    std::thread worker([&] {
      for (int i = 0; i < 50; ++i) EXPECT_TRUE(bridge->Post([&] { ++ran; }));
    });
    worker.join();
    bridge->Detach();
    EXPECT_FALSE(bridge->Attached());
    EXPECT_FALSE(bridge->Post([&] { ++ran; }));
    bridge.reset();
    if (destroy_context_first) context.reset();
    QCoreApplication::processEvents();
    context.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 0);
  }
}

// A step that throws costs only itself; the window bridge hands every step its window, on the UI thread.
TEST(UiBridgeTest, AThrowingStepCostsOnlyItself) {
  test::TestApplication();
  QObject window;
  window.setObjectName(QStringLiteral("batch"));
  WindowBridge<QObject> bridge(window);
  const std::thread::id ui_thread = std::this_thread::get_id();
  std::vector<QString> seen;
  bool all_on_ui = true;
  auto note = [&](QObject& handed) {
    if (std::this_thread::get_id() != ui_thread) all_on_ui = false;
    seen.push_back(handed.objectName());
  };
  std::thread worker([&] {
    bridge.Post([&](QObject& handed) { note(handed); });
    bridge.Post([&](QObject& handed) {
      note(handed);
      throw std::runtime_error("task creation failed");
    });
    bridge.Post([](QObject&) { throw 7; });
    bridge.Post([&](QObject& handed) { note(handed); });
  });
  worker.join();
  ASSERT_TRUE(test::WaitUntil([&] { return seen.size() == 3; }));
  EXPECT_EQ(seen, (std::vector<QString>{"batch", "batch", "batch"}));
  EXPECT_TRUE(all_on_ui);
  EXPECT_TRUE(bridge.Attached());
}

}  // namespace
}  // namespace morvalin
