#pragma once
// Desktop notifications through the freedesktop notification service on the session bus
// (org.freedesktop.Notifications). Every call is asynchronous: without a session bus or without a
// notification service nothing is shown, nothing fails and nothing waits. Clicking a notification
// (its "default" action) calls the handler given with it. UI thread only.
#include <QObject>
#include <QString>
#include <functional>
#include <map>

namespace morvalin {

class DesktopNotifier : public QObject {
  Q_OBJECT

 public:
  explicit DesktopNotifier(QObject* parent = nullptr);

  // Shows `summary` and `body` with the program's icon; `on_click` runs when the user clicks it.
  // A newer notification replaces the one this notifier showed before.
  void Notify(const QString& summary, const QString& body, std::function<void()> on_click);

  // How many notifications the service accepted (it answered with an id); for tests.
  int Accepted() const { return accepted_; }

 private slots:
  void OnActionInvoked(uint id, const QString& action);
  void OnClosed(uint id, uint reason);

 private:
  bool connected_ = false;  // to the service's signals
  uint last_id_ = 0;
  int accepted_ = 0;
  std::map<uint, std::function<void()>> click_handlers_;
};

}  // namespace morvalin
