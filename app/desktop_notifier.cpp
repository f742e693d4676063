/*
 * Shows desktop notifications through asynchronous Notify calls on the session bus and sends their
 * clicks back to a handler kept for each one. Notify subscribes once to the service's
 * ActionInvoked and NotificationClosed signals, then posts the call. The id in the reply becomes
 * last_id_ and the key of its handler in click_handlers_. Each later call passes last_id_ as the
 * id to replace, so the service swaps the earlier notification. OnClosed drops the handler and
 * clears that id.
 */
#include "app/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace morvalin {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kExpireMs = 10000;

}  // namespace

DesktopNotifier::DesktopNotifier(QObject* parent) : QObject(parent) {}

void DesktopNotifier::Notify(const QString& summary, const QString& body, std::function<void()> on_click) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // With no bus it returns before subscribing, so connected_ stays false and a later call made
  // with a bus subscribes then.
  if (!bus.isConnected()) return;
  // Set only when both subscriptions succeed; otherwise the next Notify tries again.
  if (!connected_) {
    connected_ = bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                             SLOT(OnActionInvoked(uint, QString))) &&
                 bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                             SLOT(OnClosed(uint, uint)));
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("example.morvalin.Morvalin"));
  // The arguments follow the freedesktop Notify signature in order. The actions list holds key and
  // label pairs, and a replace id of 0 asks for a new notification.
  call << QStringLiteral("Morvalin") << last_id_ << QStringLiteral("example.morvalin.Morvalin") << summary
       << body << QStringList{QStringLiteral("default"), QString::fromUtf8("查看运行日志")} << hints
       << kExpireMs;
  // Without a service the bus answers with an error at once; a hung service times out. Neither waits.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                   [this, watcher, on_click = std::move(on_click)]() mutable {
                     const QDBusPendingReply<uint> reply = *watcher;
                     if (!reply.isError()) {
                       // Drops the handler of the notification this one replaced, so a click on an
                       // old id no longer runs it.
                       click_handlers_.erase(last_id_);
                       last_id_ = reply.value();
                       click_handlers_[last_id_] = std::move(on_click);
                       ++accepted_;
                     }
                     watcher->deleteLater();
                   });
}

void DesktopNotifier::OnActionInvoked(uint id, const QString& action) {
  auto it = click_handlers_.find(id);
  if (it == click_handlers_.end() || action != QStringLiteral("default")) return;
  // Works on a copy, so a handler that leads to OnClosed or Notify erasing this entry does not
  // destroy the function while it runs.
  const std::function<void()> handler = it->second;
  if (handler) handler();
}

void DesktopNotifier::OnClosed(uint id, uint /*reason*/) {
  click_handlers_.erase(id);
  // With 0, the next Notify asks for a new notification instead of replacing one the user already
  // closed.
  if (id == last_id_) last_id_ = 0;
}

}  // namespace morvalin
