#include "app/single_copy.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QSysInfo>
#include <QThread>
#include <atomic>
#include <cstring>
#include <memory>

#include "platform/file_ops.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/test_application.h"

namespace morvalin::test {
namespace {

using Claim = SingleCopy::Claim;
using std::chrono::milliseconds;

// A later start, claiming the store on a thread of its own (it waits without an event loop, as the
// program does), while this thread serves the owner's socket.
Claim ClaimBesideTheOwner(const std::string& store, milliseconds patience) {
  std::atomic<bool> done = false;
  Claim claim = Claim::kOwner;
  std::unique_ptr<QThread> later(QThread::create([&] {
    SingleCopy copy(store);
    claim = copy.ClaimStore(patience);
    EXPECT_FALSE(copy.HoldsLock());
    done = true;
  }));
  later->start();
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  later->wait();
  QCoreApplication::processEvents();  // the request is carried out on this thread
  return claim;
}

std::string SocketPath(const QString& server_name) {
  if (QDir::isAbsolutePath(server_name)) return server_name.toStdString();
  return (QDir::tempPath() + QLatin1Char('/') + server_name).toStdString();
}

// A socket at the server's place that takes connections (into its queue) and never reads them; -1 when
// it cannot be made.
int ListenWithoutAnswering(const QString& server_name) {
  const std::string path = SocketPath(server_name);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST(SingleCopy, ALaterStartBringsTheOwnersWindowToTheFront) {
  TestApplication();
  ScratchDir data("morvalin-single");
  const std::string store = data.File("Data.mdb");
  SingleCopy owner(store);
  ASSERT_EQ(owner.ClaimStore(), Claim::kOwner);
  EXPECT_TRUE(owner.HoldsLock());
  EXPECT_TRUE(FileExists(data.File("Data.mdb.lock")));
  int raised = 0;
  owner.SetBringToFront([&] { ++raised; });

  EXPECT_EQ(ClaimBesideTheOwner(store, SingleCopy::kPatience), Claim::kHandedOver);
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(ClaimBesideTheOwner(store, SingleCopy::kPatience), Claim::kHandedOver);
  EXPECT_EQ(raised, 2);
  EXPECT_TRUE(owner.HoldsLock());
}

// A live process holds the lock and listens for nothing, or is stopped or hung: its socket takes the
// connection, but no answer comes.
TEST(SingleCopy, AHolderThatDoesNotAnswerIsReported) {
  TestApplication();
  for (const bool listening : {false, true}) {
    SCOPED_TRACE(listening ? "listening" : "not listening");
    ScratchDir data("morvalin-single");
    const std::string store = data.File("Data.mdb");
    QLockFile holder(QString::fromStdString(store + ".lock"));
    holder.setStaleLockTime(0);
    ASSERT_TRUE(holder.tryLock(0));
    SingleCopy later(store);
    const int listener = listening ? ListenWithoutAnswering(later.ServerName()) : -1;
    ASSERT_EQ(listener >= 0, listening);

    EXPECT_EQ(later.ClaimStore(milliseconds(300)), Claim::kHolderSilent);
    EXPECT_FALSE(later.HoldsLock());
    EXPECT_TRUE(holder.isLocked());
    if (listening) {
      close(listener);
      unlink(SocketPath(later.ServerName()).c_str());
    }
  }
}

// A copy killed without its clean-up leaves its lock (naming a process that is gone) and its socket.
TEST(SingleCopy, TheLockAndSocketOfAKilledCopyAreTakenOver) {
  TestApplication();
  ScratchDir data("morvalin-single");
  const std::string store = data.File("Data.mdb");
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  ASSERT_TRUE(WriteWholeFile(store + ".lock", std::to_string(gone) + "\nmorvalin\n" +
                                                  QSysInfo::machineHostName().toStdString() + "\n"));
  SingleCopy owner(store);
  const int left = ListenWithoutAnswering(owner.ServerName());
  ASSERT_GE(left, 0);
  close(left);  // its socket file stays

  ASSERT_EQ(owner.ClaimStore(), Claim::kOwner);
  EXPECT_TRUE(owner.HoldsLock());
  EXPECT_EQ(ClaimBesideTheOwner(store, SingleCopy::kPatience), Claim::kHandedOver);
}

// The owner is ending (its window closed, its files still being saved) while a later start comes: the
// later start waits for the lock and takes the store over.
TEST(SingleCopy, ALaterStartOwnsTheStoreOnceTheOwnerHasEnded) {
  TestApplication();
  ScratchDir data("morvalin-single");
  const std::string store = data.File("Data.mdb");
  auto owner = std::make_unique<SingleCopy>(store);
  ASSERT_EQ(owner->ClaimStore(), Claim::kOwner);
  owner->StopListening();
  Claim claim = Claim::kHolderSilent;
  // The later start's thread serves its own socket once it owns the store.
  std::unique_ptr<QThread> later(QThread::create([&] {
    SingleCopy copy(store);
    claim = copy.ClaimStore(milliseconds(5000));
  }));
  later->start();
  QThread::msleep(200);  // the later start now waits for the lock
  owner.reset();
  later->wait();
  EXPECT_EQ(claim, Claim::kOwner);
}

TEST(SingleCopy, CopiesOnDifferentStoresRunSideBySide) {
  TestApplication();
  ScratchDir build("morvalin-single");
  ScratchDir home("morvalin-single");
  SingleCopy beside(build.File("Data.mdb"));
  SingleCopy installed(home.File("Data.mdb"));
  EXPECT_NE(beside.ServerName(), installed.ServerName());
  EXPECT_EQ(beside.ClaimStore(), Claim::kOwner);
  EXPECT_EQ(installed.ClaimStore(milliseconds(300)), Claim::kOwner);
  EXPECT_TRUE(beside.HoldsLock());
  EXPECT_TRUE(installed.HoldsLock());
}

// Without a store, or where no lock can be made, the program runs as it would without this guard.
TEST(SingleCopy, NoStoreOrNoPlaceForTheLockRunsUnguarded) {
  TestApplication();
  ScratchDir data("morvalin-single");
  for (const std::string& store : {std::string(), data.File("missing-folder/Data.mdb")}) {
    SCOPED_TRACE(store);
    SingleCopy copy(store);
    EXPECT_EQ(copy.ClaimStore(milliseconds(300)), Claim::kOwner);
    EXPECT_FALSE(copy.HoldsLock());
  }
}

TEST(SingleCopy, TextsNameTheStoresFolder) {
  EXPECT_NE(HandedOverText("/home/u/.local/share/morvalin/Data.mdb").find("/home/u/.local/share/morvalin）"),
            std::string::npos);
  EXPECT_NE(HolderSilentText("/opt/m/data/Data.mdb").find("/opt/m/data，"), std::string::npos);
}

}  // namespace
}  // namespace morvalin::test
