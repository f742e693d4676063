#include "app/single_copy.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace morvalin {

namespace {

// The one request a later start sends, and the owner's answer once it has acted on it.
constexpr char kRequest[] = "raise\n";
constexpr char kAnswer[] = "ok\n";
constexpr qint64 kLongestLine = 64;
// Room in a local socket's address (108 bytes on Linux, with the terminating zero).
constexpr qsizetype kLongestSocketPath = 100;
// Between tries while the holder is starting (not listening yet) or ending (its lock still there).
constexpr unsigned long kRetryMs = 50;

std::string FolderOf(const std::string& store_file) {
  const std::string::size_type slash = store_file.rfind('/');
  return slash == std::string::npos ? std::string(".") : store_file.substr(0, slash);
}

// The store's path with every link resolved, so that two names of one store give one server name.
QString RealPath(const QString& store_file) {
  const QFileInfo file(store_file);
  if (const QString real = file.canonicalFilePath(); !real.isEmpty()) return real;
  if (const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath(); !folder.isEmpty())
    return folder + QLatin1Char('/') + file.fileName();
  return file.absoluteFilePath();
}

}  // namespace

SingleCopy::SingleCopy(const std::string& store_file) {
  if (store_file.empty()) return;
  const QString store = QString::fromStdString(store_file);
  lock_file_ = store + QStringLiteral(".lock");
  const QByteArray digest =
      QCryptographicHash::hash(RealPath(store).toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
  server_name_ = QStringLiteral("morvalin-%1-%2").arg(getuid()).arg(QString::fromLatin1(digest));
  // In the user's private runtime folder, where no other user can put a file of that name first and
  // the temporary folder of the environment does not matter; the system's temporary folder when the
  // path would be too long for a socket.
  if (const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
      !runtime.isEmpty() && (runtime + server_name_).toLocal8Bit().size() < kLongestSocketPath)
    server_name_ = runtime + QLatin1Char('/') + server_name_;
  lock_ = std::make_unique<QLockFile>(lock_file_);
  // The program runs for days: only a holder that is gone makes a lock stale, never its age.
  lock_->setStaleLockTime(0);
}

SingleCopy::~SingleCopy() {
  // The socket goes before the lock, so that whoever takes the lock next finds no listener of ours.
  StopListening();
  lock_.reset();
}

void SingleCopy::StopListening() {
  if (listener_ == nullptr) return;
  listener_->quit();
  listener_->wait();
  listener_.reset();
}

SingleCopy::Claim SingleCopy::ClaimStore(std::chrono::milliseconds patience) {
  if (lock_ == nullptr) return Claim::kOwner;
  const QDeadlineTimer deadline(patience);
  for (;;) {
    if (TryLock()) return Claim::kOwner;
    // No lock can be made here (a folder that cannot be written): run as without one.
    if (lock_->error() != QLockFile::LockFailedError) return Claim::kOwner;
    // A holder that is ending closes the connection unanswered; its lock goes with it, and the next
    // round takes it.
    if (AskHolder(std::chrono::milliseconds(deadline.remainingTime()))) return Claim::kHandedOver;
    if (deadline.hasExpired()) return Claim::kHolderSilent;
    QThread::msleep(kRetryMs);
  }
}

bool SingleCopy::TryLock() {
  if (!lock_->tryLock(0)) return false;
  Listen();
  return true;
}

bool SingleCopy::AskHolder(std::chrono::milliseconds patience) {
  const QDeadlineTimer deadline(patience);
  QLocalSocket socket;
  socket.connectToServer(server_name_);
  if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) return false;
  socket.write(kRequest);
  socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()));
  while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
    socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
  }
  return socket.canReadLine() && socket.readLine() == kAnswer;
}

void SingleCopy::Listen() {
  listener_ = std::make_unique<QThread>();
  listener_->setObjectName(QStringLiteral("single copy"));
  auto* anchor = new QObject;  // the server's parent, deleted as the thread finishes
  anchor->moveToThread(listener_.get());
  QObject::connect(listener_.get(), &QThread::finished, anchor, &QObject::deleteLater);
  listener_->start();
  QMetaObject::invokeMethod(
      anchor,
      [this, anchor] {
        auto* server = new QLocalServer(anchor);
        server->setSocketOptions(QLocalServer::UserAccessOption);
        // Holding the lock, any socket of this name is left from a copy that was killed.
        QLocalServer::removeServer(server_name_);
        if (!server->listen(server_name_)) return;
        QObject::connect(server, &QLocalServer::newConnection, server, [this, server] { Serve(*server); });
      },
      Qt::BlockingQueuedConnection);
}

// On the listener thread.
void SingleCopy::Serve(QLocalServer& server) {
  while (QLocalSocket* client = server.nextPendingConnection()) {
    QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
    const auto answer = [this, client] {
      if (!client->canReadLine()) {
        if (client->bytesAvailable() > kLongestLine) client->abort();
        return;
      }
      if (client->readLine(kLongestLine + 1) != kRequest) {
        client->abort();
        return;
      }
      QMetaObject::invokeMethod(
          &ui_context_,
          [this] {
            if (bring_to_front_) bring_to_front_();
          },
          Qt::QueuedConnection);
      client->write(kAnswer);
      client->disconnectFromServer();
    };
    QObject::connect(client, &QLocalSocket::readyRead, client, answer);
    answer();
  }
}

std::string HandedOverText(const std::string& store_file) {
  return "本程序已在运行（数据文件夹 " + FolderOf(store_file) + "），已显示它的窗口";
}

std::string HolderSilentText(const std::string& store_file) {
  return "另一个 Morvalin 正在使用数据文件夹 " + FolderOf(store_file) +
         "，但它没有响应。\n请先关闭它，再启动本程序。";
}

}  // namespace morvalin
