#pragma once
// One copy of the program per store. Two copies writing one store and one download folder would undo
// each other's work, so a start first takes a lock beside the store (`<store>.lock`). The copy that
// holds it listens on a local socket named after the store and the user; a later start on the same
// store opens nothing: it asks the holder to bring its main window to the front, and ends.
//
// A copy killed without its clean-up leaves its lock behind; the lock names its process, and a lock
// whose process is gone is taken over. Copies on different stores (a build folder and an installed
// copy) never meet. Without a store path, or where no lock can be made beside the store (a folder that
// cannot be written, where nothing is kept anyway), the copy runs unguarded, as it would without this.
//
// The owner answers on a thread of its own, so that a later start gets its answer at once even while
// the owner is still starting or busy; the request itself is carried out on the UI thread.
//
// Needs a QCoreApplication. Call everything on the UI thread.
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QThread>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

class QLocalServer;

namespace morvalin {

class SingleCopy {
 public:
  enum class Claim {
    kOwner,         // this copy may open the store (it holds the lock, or none could be made)
    kHandedOver,    // another copy holds the store and was asked to show its window
    kHolderSilent,  // another copy holds the store and did not answer in time
  };

  // How long a later start waits for the holder of the lock to answer.
  static constexpr std::chrono::milliseconds kPatience{2000};

  // For the store file `store_file` (native path, UTF-8; empty: no store).
  explicit SingleCopy(const std::string& store_file);
  ~SingleCopy();
  SingleCopy(const SingleCopy&) = delete;
  SingleCopy& operator=(const SingleCopy&) = delete;

  // Takes the lock, or hands over to its holder, waiting at most `patience` for it to answer. The owner
  // answers later starts from now on.
  Claim ClaimStore(std::chrono::milliseconds patience = kPatience);

  // What a later start's request does in the owner, on the UI thread while its event loop runs; none
  // (the default) only answers it.
  void SetBringToFront(std::function<void()> bring_to_front) { bring_to_front_ = std::move(bring_to_front); }

  // The owner is ending: later starts get no answer from now on and wait for the lock instead, which
  // goes with this object.
  void StopListening();

  // Whether this copy holds the lock.
  bool HoldsLock() const { return lock_ != nullptr && lock_->isLocked(); }
  // The lock file beside the store; empty without a store.
  const QString& LockFile() const { return lock_file_; }
  // The local socket's name, from the store's real path and the user id (a path in the user's runtime
  // folder); empty without a store.
  const QString& ServerName() const { return server_name_; }

 private:
  bool TryLock();
  bool AskHolder(std::chrono::milliseconds patience);
  void Listen();
  void Serve(QLocalServer& server);

  QString lock_file_;
  QString server_name_;
  std::unique_ptr<QLockFile> lock_;
  std::unique_ptr<QThread> listener_;  // runs the local server, which lives and dies on it
  QObject ui_context_;                 // where requests are carried out; their calls go with it
  std::function<void()> bring_to_front_;
};

// The line a later start prints when the running copy took over (UTF-8): names the store's folder.
std::string HandedOverText(const std::string& store_file);
// The message of a later start whose holder did not answer (UTF-8): names the store's folder.
std::string HolderSilentText(const std::string& store_file);

}  // namespace morvalin
