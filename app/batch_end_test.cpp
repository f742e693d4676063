// The end of a batch as the user is told of it: the status bar's second part keeps the counts; a desktop
// notification tells them through a notification service on the session bus, and clicking it shows the
// run log. Without a bus nothing fails or waits. Each test runs in a process of its own, so each
// chooses its session bus before the first use.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QThread>
#include <cstdlib>
#include <functional>

#include "app/desktop_notifier.h"
#include "app/global_objects.h"
#include "app/main_window.h"
#include "app/run_log_view.h"
#include "engine/fake_engine.h"
#include "resolve/line_outcome.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/test_application.h"

namespace morvalin::test {
namespace {

bool RunEventsUntil(const std::function<bool()>& done, int timeout_ms = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeout_ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

BatchSummary Counts() {
  BatchSummary summary;
  summary.lines = 16;
  summary.tracks = 10;
  summary.failed = 3;
  summary.skipped = 3;
  return summary;
}

const QString kExpected = QString::fromUtf8("批量完成：10 首舞曲，失败 3 行，跳过 3 行");

TEST(BatchEnd, WithoutASessionBusTheStatusBarStillTellsAndNothingWaits) {
  ScratchDir run("morvalin-batch-end");
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + run.path() + "/no-bus").c_str(), 1);
  TestApplication();
  FakeEngine engine;
  GlobalObjects globals;
  MainWindow window(globals, engine, run.path());
  window.BatchEnded(Counts());
  EXPECT_EQ(window.NoticeText(), kExpected);
  QApplication::processEvents();
  EXPECT_EQ(window.Notifier().Accepted(), 0);

  // A brief notice (a failed download) shows for a while, then the batch's counts come back.
  window.ShowNotice(QString::fromUtf8("下载失败：a.mp3（文件不存在（HTTP 404））"), 50);
  EXPECT_EQ(window.NoticeText(), QString::fromUtf8("下载失败：a.mp3（文件不存在（HTTP 404））"));
  EXPECT_TRUE(RunEventsUntil([&] { return window.NoticeText() == kExpected; }));
  window.OnMainWindowDestroying();
}

// The notification service, answering Notify with an id and keeping what it was asked to show.
class FakeNotifications : public QDBusVirtualObject {
 public:
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QStringLiteral("Notify")) return false;
    const QList<QVariant> args = message.arguments();
    if (args.size() == 8) {
      summaries.push_back(args[3].toString());
      actions = args[5].toStringList();
    }
    connection.send(message.createReply(QVariant::fromValue(kId)));
    return true;
  }
  QString introspect(const QString&) const override { return {}; }
  static constexpr uint kId = 7;
  QStringList summaries;
  QStringList actions;
};

TEST(BatchEnd, TheNotificationServiceShowsTheCountsAndItsClickShowsTheRunLog) {
  const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
  if (daemon.isEmpty()) GTEST_SKIP() << "no dbus-daemon";
  ScratchDir run("morvalin-batch-end");
  TestApplication();
  QProcess bus;
  bus.start(daemon,
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
             QString::fromStdString("--address=unix:path=" + run.path() + "/bus")});
  ASSERT_TRUE(bus.waitForReadyRead(10000));
  const QString address = QString::fromUtf8(bus.readLine()).trimmed();
  setenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8().constData(), 1);

  {
    QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("fake-notifications"));
    ASSERT_TRUE(service.isConnected());
    FakeNotifications notifications;
    ASSERT_TRUE(
        service.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));

    FakeEngine engine;
    GlobalObjects globals;
    MainWindow window(globals, engine, run.path());
    ASSERT_FALSE(window.isActiveWindow());
    window.BatchEnded(Counts());
    ASSERT_TRUE(RunEventsUntil([&] { return window.Notifier().Accepted() == 1; }));
    EXPECT_EQ(notifications.summaries, QStringList{kExpected});
    EXPECT_EQ(notifications.actions.value(0), QStringLiteral("default"));

    // Another action, or another notification's click, does nothing; the click on it shows the log.
    auto click = [&](uint id, const QString& action) {
      QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                       QStringLiteral("org.freedesktop.Notifications"),
                                                       QStringLiteral("ActionInvoked"));
      signal << id << action;
      service.send(signal);
    };
    const int log_tab = window.高级选择夹1->indexOf(window.运行日志列表->parentWidget());
    click(FakeNotifications::kId + 1, QStringLiteral("default"));
    click(FakeNotifications::kId, QStringLiteral("other"));
    RunEventsUntil([] { return false; }, 300);
    EXPECT_NE(window.高级选择夹1->currentIndex(), log_tab);
    click(FakeNotifications::kId, QStringLiteral("default"));
    EXPECT_TRUE(RunEventsUntil([&] { return window.高级选择夹1->currentIndex() == log_tab; }));
    EXPECT_TRUE(window.isVisible());
    window.OnMainWindowDestroying();
    service.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
  bus.kill();
  bus.waitForFinished();
}

}  // namespace
}  // namespace morvalin::test
