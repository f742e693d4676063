// The desktop opener runs the real xdg-open found on PATH; here PATH holds stand-ins that end as the
// real one does when a program took the path, when none handles its type, or that are missing.
#include "app/desktop_opener.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QThread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "testsupport/scratch_dir.h"
#include "testsupport/test_application.h"

namespace morvalin::test {
namespace {

namespace fs = std::filesystem;

class DesktopOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", bin_.string().c_str(), 1);
    fs::create_directories(bin_);
  }
  void TearDown() override { ::setenv("PATH", saved_path_.c_str(), 1); }

  // An xdg-open that notes the path it was given and ends with `exit_code`.
  void InstallXdgOpen(int exit_code) {
    const fs::path script = bin_ / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << (dir_ / "given").string() << "'\nexit "
                          << exit_code << "\n";
    fs::permissions(script, fs::perms::owner_all);
  }

  // Opens `path`; true when the failure was told. Waits until the opener has let go of its process.
  bool OpenAndWait(const QString& path) {
    QObject owner;
    bool failed = false;
    OpenWithDesktop(path, &owner, [&] { failed = true; });
    QElapsedTimer clock;
    clock.start();
    while (!owner.findChildren<QProcess*>().isEmpty() && clock.elapsed() < 10000) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QThread::msleep(5);
    }
    EXPECT_TRUE(owner.findChildren<QProcess*>().isEmpty()) << "the opener kept its process";
    return failed;
  }

  std::string Given() const {
    std::ifstream in(dir_ / "given");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  ScratchDir scratch_{"morvalin-opener"};
  const fs::path dir_ = fs::path(scratch_.path());
  const fs::path bin_ = dir_ / "bin";
  std::string saved_path_;
};

TEST_F(DesktopOpenerTest, APathAProgramTookIsNotAFailure) {
  InstallXdgOpen(0);
  const std::string folder = (dir_ / "DJ 舞曲").string();
  EXPECT_FALSE(OpenAndWait(QString::fromStdString(folder)));
  EXPECT_EQ(Given(), folder);
}

TEST_F(DesktopOpenerTest, NoProgramForTheTypeOrNoOpenerIsAFailure) {
  InstallXdgOpen(3);  // xdg-open: "no method available for opening"
  EXPECT_TRUE(OpenAndWait(QString::fromStdString(dir_.string())));
  fs::remove(bin_ / "xdg-open");
  EXPECT_TRUE(OpenAndWait(QString::fromStdString(dir_.string())));
}

}  // namespace
}  // namespace morvalin::test
