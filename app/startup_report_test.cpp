// An installed copy started by its user: the store made from the installed template in the user's data
// folder and kept there, the converter in a private folder, and what could not be done said in the
// status bar, never by writing into the prefix or over the user's store.
#include "app/startup_report.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>

#include "app/global_objects.h"
#include "app/main_window.h"
#include "engine/fake_engine.h"
#include "platform/file_ops.h"
#include "store/empty_store.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/test_application.h"

namespace morvalin::test {
namespace {

// Every file under `folder` with its bytes, to tell that nothing in it changed.
std::map<std::string, std::string> Contents(const std::string& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    contents[entry.path().string()] = entry.is_regular_file() ? ReadWholeFile(entry.path().string()) : "";
  }
  return contents;
}

class InstalledCopyTest : public ::testing::Test {
 protected:
  InstalledCopyTest() {
    std::filesystem::create_directories(scratch_.File("prefix/bin"));
    std::filesystem::create_directories(scratch_.File("prefix/share/morvalin/template"));
    std::filesystem::create_directories(scratch_.File("home"));
    std::filesystem::create_directories(scratch_.File("runtime"));
    CreateEmptyStore(scratch_.File("prefix/share/morvalin/template/Data.mdb"), std::string(kStorePassword));
    facts_.run_directory = scratch_.File("prefix/bin");
    facts_.run_directory_writable = false;
    facts_.installed_template_subdir = "../share/morvalin/template";
    facts_.installed_library_subdir = "../lib/morvalin";
    facts_.installed_template_exists = true;
    facts_.home = scratch_.File("home");
    facts_.xdg_runtime_dir = scratch_.File("runtime");
    facts_.runtime_directory_exists = true;
    installed_ = Contents(scratch_.File("prefix"));
  }

  // Starts the program as main() does; returns the lines it reported.
  std::vector<std::string> Start() {
    const ProgramPaths paths = ChooseProgramPaths(facts_);
    const std::vector<FolderProblem> problems = PrepareUserFolders(paths);
    window_ = std::make_unique<MainWindow>(globals_, engine_, paths);
    window_->OnMainWindowCreated();
    return ReportStartupProblems(*window_, problems);
  }
  void Stop() {
    window_->close();
    window_.reset();
  }
  QString StatusText() const { return window_->状态条1->findChild<QLabel*>()->text(); }
  void Apply(const char* speed) {
    window_->编辑框_下载速度->setText(speed);
    // Answers "设置已保存！" once it shows.
    auto* timer = new QTimer();
    QObject::connect(timer, &QTimer::timeout, [timer] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      timer->deleteLater();
      timer->stop();
      box->accept();
    });
    timer->start(10);
    window_->Tasks().ApplySettings();
  }

  QApplication& application_ = TestApplication();
  ScratchDir scratch_{"morvalin-installed"};
  PathFacts facts_;
  std::map<std::string, std::string> installed_;
  FakeEngine engine_;
  GlobalObjects globals_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(InstalledCopyTest, FirstStartMakesTheStoreFromTheTemplateAndLaterStartsKeepIt) {
  EXPECT_TRUE(Start().empty());
  const std::string store = scratch_.File("home/.local/share/morvalin/Data.mdb");
  EXPECT_EQ(window_->StoreFile(), store);
  EXPECT_TRUE(window_->Store().记录集2.IsOpen());
  EXPECT_EQ(window_->Paths().log_directory, scratch_.File("home/.local/share/morvalin"));
  const std::string converter = scratch_.File("runtime/morvalin/" + std::string(kConverterFileName));
  EXPECT_EQ(window_->ConverterFile(), converter);
  EXPECT_TRUE(FileExists(converter));
  Apply("300");
  Stop();
  EXPECT_FALSE(FileExists(converter));

  // The next start finds the user's store, with what was applied, and leaves the template alone.
  EXPECT_TRUE(Start().empty());
  EXPECT_EQ(window_->编辑框_下载速度->text(), "300");
  Stop();
  EXPECT_EQ(Contents(scratch_.File("prefix")), installed_);
}

TEST_F(InstalledCopyTest, WhatCannotBeDoneIsSaidAndNothingIsOverwritten) {
  struct Case {
    const char* name;
    std::function<void(const ScratchDir&, PathFacts&)> prepare;
    const char* said;  // in the first line reported
  };
  const Case cases[] = {
      {"damaged store",
       [](const ScratchDir& scratch, PathFacts&) {
         std::filesystem::create_directories(scratch.File("home/.local/share/morvalin"));
         WriteWholeFile(scratch.File("home/.local/share/morvalin/Data.mdb"), std::string(8192, '\x5a'));
       },
       "无法打开数据库"},
      // A home that is a file stands for one that cannot be written (permissions do not stop root).
      {"data folder cannot be made",
       [](const ScratchDir& scratch, PathFacts& facts) {
         WriteWholeFile(scratch.File("home-file"), "");
         facts.home = scratch.File("home-file");
       },
       "无法创建数据文件夹"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare(scratch_, facts_);
    const std::string store = scratch_.File("home/.local/share/morvalin/Data.mdb");
    const std::string store_before = ReadWholeFile(store);
    const std::vector<std::string> said = Start();
    ASSERT_FALSE(said.empty());
    EXPECT_NE(said.front().find(c.said), std::string::npos) << said.front();
    EXPECT_EQ(StatusText(), QString::fromStdString(said.front()));
    // Without a store the program goes on: settings apply, nothing is kept.
    EXPECT_FALSE(window_->Store().记录集2.IsOpen());
    Apply("250");
    EXPECT_EQ(engine_.Calls().back(), "XL_SetSpeedLimit 250");
    Stop();
    EXPECT_EQ(ReadWholeFile(store), store_before);
    EXPECT_EQ(Contents(scratch_.File("prefix")), installed_);
  }
}

// A store that opens but cannot take a write (here the process may not grow any file, which is a
// full disk to it; root writes through read-only modes) is said at start, not run silently.
TEST_F(InstalledCopyTest, AStoreThatCannotBeWrittenIsSaidAtStart) {
  EXPECT_TRUE(Start().empty());
  Stop();
  const ProgramPaths paths = ChooseProgramPaths(facts_);
  const std::vector<FolderProblem> problems = PrepareUserFolders(paths);
  window_ = std::make_unique<MainWindow>(globals_, engine_, paths);
  window_->OnMainWindowCreated();
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit none = before;
  none.rlim_cur = 0;
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
  const std::vector<std::string> said = ReportStartupProblems(*window_, problems);
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said.front(),
            "下载任务和设置不会保存：无法写入数据库 " + window_->StoreFile() + "（磁盘空间不足）");
  EXPECT_EQ(StatusText(), QString::fromStdString(said.front()));
  Stop();
}

}  // namespace
}  // namespace morvalin::test
