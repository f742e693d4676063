// A download folder on a tiny file system that fills up, with the real engine library, a real store and
// the task table under its timer: the download that does not fit fails and leaves the lists, the
// program and the other downloads go on, and nothing that did not arrive whole is reported finished.
//
// The conversion of a Flash video that does not fit keeps the user's MP3 of the same name and the
// ".flv" as they were.
//
// The tiny file system is a tmpfs of 256 KiB that the drill mounts itself, so it needs root (as CI
// has); elsewhere it is skipped with a message.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "convert/flv_test_support.h"
#include "engine/engine_binding.h"
#include "engine_api/p2p.h"
#include "platform/code_page.h"
#include "platform/file_ops.h"
#include "tasks/fail_reason.h"
#include "tasks/flv_conversion.h"
#include "tasks/run_log.h"
#include "tasks/task_creation.h"
#include "tasks/task_test_fixture.h"
#include "testsupport/fixture_server.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/test_application.h"

namespace morvalin::test {
namespace {

namespace fs = std::filesystem;

std::string Pattern(std::size_t size, unsigned seed) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + seed) % 251);
  return data;
}

// A tmpfs of `kilobytes` mounted at `path` for the object's life.
class TinyFileSystem {
 public:
  TinyFileSystem(const fs::path& path, int kilobytes) : path_(path) {
    fs::create_directories(path_);
    const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0755";
    mounted_ = ::mount("morvalin-drill", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~TinyFileSystem() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path path_;
  bool mounted_ = false;
};

class DiskFullDrill : public ::testing::Test {
 protected:
  DiskFullDrill()
      : engine_(std::string(MORVALIN_RUN_DIR) + "/p2p.so"),
        table_(engine_, param_, info_, handles_, store_, window_, converter_) {
    TestApplication();
    store_.OpenStore(MakeEmptyStore(scratch_.path()), std::string(kStorePassword));
    table_.SetRunLog(&log_);
    engine_.XL_Init();
  }
  ~DiskFullDrill() override { engine_.XL_UnInit(); }

  // What the batch worker does for one track: the task, then its 下载记录 record.
  void CreateTask(const std::string& path, const std::string& name, const fs::path& directory) {
    CreateResolvedTask(table_, server_.Url(path), name, directory.string() + "/", "sitea.example");
  }

  // Ticks as the timer does until `done` holds or a generous deadline passes.
  bool PollUntil(const std::function<bool()>& done) { return test::PollUntil(table_, done); }

  // The texts of the run log's entries of one kind.
  std::vector<std::string> LogTexts(LogKind kind) {
    std::vector<std::string> texts;
    for (const LogEntry& entry : log_.Entries()) {
      if (entry.kind == kind) texts.push_back(entry.text);
    }
    return texts;
  }

  std::vector<std::string> FinishedNames() {
    std::vector<std::string> names;
    for (int row = 0; row < window_.finished_list.RowCount(); ++row) {
      names.push_back(window_.finished_list.CellText(row, kDoneColName));
    }
    return names;
  }

  ScratchDir scratch_{"disk-full-drill"};
  DlopenEngine engine_;
  TaskParamBlock param_;
  TaskInfoBlock info_;
  TaskHandleList handles_;
  TaskStore store_;
  MemoryTaskWindow window_;
  RecordingConverter converter_;
  RunLog log_;
  TaskTable table_;
  FixtureServer server_;
};

TEST_F(DiskFullDrill, TheTaskThatDoesNotFitFailsAndTheOthersFinish) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting the tiny file system needs root";
  const fs::path tiny_folder = fs::path(scratch_.path()) / "tiny";
  TinyFileSystem tiny(tiny_folder, 256);
  if (!tiny.mounted()) GTEST_SKIP() << "could not mount a tmpfs at " << tiny_folder;
  const fs::path music = fs::path(scratch_.path()) / "music";
  fs::create_directories(music);

  const std::string too_big = Pattern(1024 * 1024, 1);
  const std::string fits = Pattern(1536 * 1024, 2);
  const std::string later = Pattern(200 * 1024, 3);
  server_.ServeData("/big.mp3", too_big);
  server_.ServeData("/fits.mp3", fits, 256 * 1024);  // still running when the other one fails
  server_.ServeData("/later.mp3", later);

  CreateTask("/big.mp3", "big.mp3", tiny_folder);
  CreateTask("/fits.mp3", "fits.mp3", music);
  // The full file system ends the first download and takes it off the list; the second one runs on.
  ASSERT_TRUE(PollUntil([&] { return handles_.size() == 1; }));
  EXPECT_EQ(window_.download_list.CellText(0, kColName), "fits.mp3");
  EXPECT_TRUE(FinishedNames().empty());
  // The user is told why: the disk is full, not some other write fault.
  EXPECT_EQ(LogTexts(LogKind::kDownloadFailed),
            (std::vector<std::string>{"big.mp3：" + GbkToUtf8(DownloadFailureText(XL_FAIL_DISK_FULL)) + " " +
                                      server_.Url("/big.mp3")}));

  // The program goes on taking new downloads.
  CreateTask("/later.mp3", "later.mp3", music);
  ASSERT_TRUE(PollUntil([&] { return handles_.empty(); }));

  std::vector<std::string> finished = FinishedNames();
  std::sort(finished.begin(), finished.end());
  EXPECT_EQ(finished, (std::vector<std::string>{"fits.mp3", "later.mp3"}));
  ASSERT_EQ(store_.记录集3.RecordCount(), 2);
  for (int i = 0; i < 2; ++i) {
    store_.记录集3.GoToRecord(i);
    EXPECT_NE(store_.记录集3.ReadText(Field::k文件名), "big.mp3");
  }
  EXPECT_EQ(store_.记录集1.RecordCount(), 0);
  EXPECT_TRUE(ReadWholeFile((music / "fits.mp3").string()) == fits);
  EXPECT_TRUE(ReadWholeFile((music / "later.mp3").string()) == later);
  // Whatever part of the big file landed stays short of it.
  EXPECT_LT(ReadWholeFile((tiny_folder / "big.mp3").string()).size(), too_big.size());
}

// Writes `path` until the file system holding it is full.
void FillUp(const fs::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  const std::string block(4096, 'f');
  while (std::fwrite(block.data(), 1, block.size(), file) == block.size() && std::fflush(file) == 0) {
  }
  std::fclose(file);
}

// The store's own folder is full while downloads finish: their finishes cannot be saved, so they wait in
// the download list at 100% (nothing is lost, nothing half moved), the run log says so once, and once
// there is room again each finishes, once.
TEST_F(DiskFullDrill, FinishesWaitForRoomInTheStoresFolderAndHappenOnce) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting the tiny file system needs root";
  const fs::path store_folder = fs::path(scratch_.path()) / "store";
  TinyFileSystem tiny(store_folder, 512);
  if (!tiny.mounted()) GTEST_SKIP() << "could not mount a tmpfs at " << store_folder;
  const std::string store_path = MakeEmptyStore(store_folder);
  store_.OpenStore(store_path, std::string(kStorePassword));
  ASSERT_TRUE(store_.记录集1.IsOpen());
  const fs::path music = fs::path(scratch_.path()) / "music";
  fs::create_directories(music);
  for (const char* name : {"one", "two", "three"}) {
    server_.ServeData(std::string("/") + name + ".mp3", Pattern(64 * 1024, name[1]));
    CreateTask(std::string("/") + name + ".mp3", std::string(name) + ".mp3", music);
  }
  ASSERT_EQ(handles_.size(), 3u);

  FillUp(store_folder / "filler");
  const auto all_at_full = [&] {
    for (int row = 0; row < window_.download_list.RowCount(); ++row) {
      if (window_.download_list.CellText(row, kColPercent) != "100.00%") return false;
    }
    return true;
  };
  ASSERT_TRUE(PollUntil(all_at_full));
  table_.PollTasks();
  EXPECT_EQ(handles_.size(), 3u);
  EXPECT_TRUE(FinishedNames().empty());
  EXPECT_EQ(LogTexts(LogKind::kStoreNotWritten).size(), 1u);
  EXPECT_NE(LogTexts(LogKind::kStoreNotWritten).front().find("磁盘已满"), std::string::npos);

  fs::remove(store_folder / "filler");
  ASSERT_TRUE(PollUntil([&] { return handles_.empty(); }));
  std::vector<std::string> finished = FinishedNames();
  std::sort(finished.begin(), finished.end());
  EXPECT_EQ(finished, (std::vector<std::string>{"one.mp3", "three.mp3", "two.mp3"}));
  EXPECT_EQ(LogTexts(LogKind::kFinished).size(), 3u);

  // What the next start finds.
  TaskStore again;
  again.OpenStore(store_path, std::string(kStorePassword));
  EXPECT_EQ(again.记录集1.RecordCount(), 0);
  EXPECT_EQ(again.记录集3.RecordCount(), 3);
  store_.OpenStore({}, {});  // the store's file system is unmounted next
}

TEST(ConversionDiskFullDrill, TheUsersMp3AndTheFlvStayWhenTheConversionDoesNotFit) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting the tiny file system needs root";
  TestApplication();
  ScratchDir scratch("disk-full-drill");
  const fs::path tiny_folder = fs::path(scratch.path()) / "tiny";
  TinyFileSystem tiny(tiny_folder, 512);
  if (!tiny.mounted()) GTEST_SKIP() << "could not mount a tmpfs at " << tiny_folder;

  test::FlvBuilder flv;
  for (int i = 0; i < 300; ++i) {
    flv.Audio(test::kMp3Audio, test::Mp3Frame(9, 3, 0, 0, 0, static_cast<std::uint8_t>(i)),
              static_cast<std::uint32_t>(i * 26));
  }
  const std::string flv_bytes(flv.bytes().begin(), flv.bytes().end());
  const std::string users_mp3 = Pattern(20 * 1024, 9);
  const std::string flv_path = (tiny_folder / "mix.flv").string();
  ASSERT_TRUE(WriteWholeFile(flv_path, flv_bytes));
  ASSERT_TRUE(WriteWholeFile((tiny_folder / "mix.mp3").string(), users_mp3));
  // Fill the file system but for a little less than the MP3 needs.
  struct statvfs space {};
  ASSERT_EQ(::statvfs(tiny_folder.c_str(), &space), 0);
  const std::size_t free_bytes = static_cast<std::size_t>(space.f_bavail) * space.f_frsize;
  const std::size_t leave = flv_bytes.size() / 4;
  ASSERT_GT(free_bytes, leave);
  ASSERT_TRUE(WriteWholeFile((tiny_folder / "filler").string(), std::string(free_bytes - leave, 'f')));

  RunLog log;
  ProcessFlvConverter converter(std::string(MORVALIN_RUN_DIR) + "/kestrovan");
  converter.SetRunLog(&log);
  converter.ConvertFlvDownload(Utf8ToGbk(flv_path));
  ASSERT_TRUE(converter.WaitForAll(60000));

  ASSERT_EQ(log.Entries().size(), 1u);
  EXPECT_EQ(log.Entries().front().kind, LogKind::kConvertFailed) << log.Entries().front().text;
  EXPECT_TRUE(ReadWholeFile((tiny_folder / "mix.mp3").string()) == users_mp3);
  EXPECT_TRUE(ReadWholeFile(flv_path) == flv_bytes);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(tiny_folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"filler", "mix.flv", "mix.mp3"}));
}

}  // namespace
}  // namespace morvalin::test
