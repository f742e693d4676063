// Downloads through the real engine library from a fixture server on 127.0.0.1, with a real store and
// the real converter: what the user meets when a task finishes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

#include "convert/flv_test_support.h"
#include "engine/engine_binding.h"
#include "platform/file_ops.h"
#include "tasks/flv_conversion.h"
#include "tasks/run_log.h"
#include "tasks/task_creation.h"
#include "tasks/task_test_fixture.h"
#include "testsupport/fixture_server.h"
#include "testsupport/test_application.h"

namespace morvalin::test {
namespace {

using test::Bytes;

std::string AsString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

class RealEngineTest : public ::testing::Test {
 protected:
  RealEngineTest()
      : engine_(std::string(MORVALIN_RUN_DIR) + "/p2p.so"),
        converter_(std::string(MORVALIN_RUN_DIR) + "/kestrovan"),
        table_(engine_, param_, info_, handles_, store_, window_, converter_) {
    TestApplication();
    store_.OpenStore(MakeEmptyStore(scratch_.path()), std::string(kStorePassword));
    // A directory with a blank and Chinese in its name, as the user's music folder may have.
    music_ = std::filesystem::path(scratch_.path()) / "DJ 舞曲";
    std::filesystem::create_directories(music_);
    engine_.XL_Init();
  }
  ~RealEngineTest() override { engine_.XL_UnInit(); }

  void CreateTask(const std::string& url, const std::string& name) {
    CreateResolvedTask(table_, url, Utf8ToGbk(name), Utf8ToGbk(music_.string() + "/"), "sitee.example");
  }

  // Ticks as the timer would, until `done` holds or a generous deadline passes.
  bool PollUntil(const std::function<bool()>& done) { return test::PollUntil(table_, done); }
  bool PollUntilAllFinished() {
    return PollUntil([this] { return handles_.empty(); });
  }

  ScratchDir scratch_{"morvalin-real-engine"};
  std::filesystem::path music_;
  DlopenEngine engine_;
  TaskParamBlock param_;
  TaskInfoBlock info_;
  TaskHandleList handles_;
  TaskStore store_;
  MemoryTaskWindow window_;
  ProcessFlvConverter converter_;
  TaskTable table_;
  FixtureServer server_;
};

TEST_F(RealEngineTest, DownloadsMoveToTheFinishedListAndFlashVideoEndsAsMp3) {
  std::string track(700 * 1024, '\0');
  for (std::size_t i = 0; i < track.size(); ++i) track[i] = static_cast<char>((i * 131) % 251);
  server_.ServeData("/media/track.mp3", track);

  std::vector<Bytes> frames;
  test::FlvBuilder flv;
  for (int i = 0; i < 40; ++i) {
    frames.push_back(test::Mp3Frame(9, 3, 0, 0, 0, static_cast<std::uint8_t>(i)));
    flv.Audio(test::kMp3Audio, frames.back(), static_cast<std::uint32_t>(i * 26));
  }
  server_.ServeData("/media/mix.flv", AsString(flv.bytes()));

  // As the program joins them: a converted track's row and record then name the ".mp3".
  converter_.SetConvertedHandler([this](const std::string& flv_path, const std::string& mp3_path) {
    table_.TrackConverted(Utf8ToGbk(flv_path), Utf8ToGbk(mp3_path));
  });
  CreateTask(server_.Url("/media/track.mp3"), "第一首 track.mp3");
  CreateTask(server_.Url("/media/mix.flv"), "second mix.flv");
  EXPECT_EQ(window_.timer_period, 1000);
  ASSERT_TRUE(PollUntilAllFinished());

  EXPECT_EQ(window_.download_list.RowCount(), 0);
  EXPECT_EQ(store_.记录集1.RecordCount(), 0);
  ASSERT_EQ(window_.finished_list.RowCount(), 2);
  std::vector<std::string> finished_names{GbkToUtf8(window_.finished_list.CellText(0, kDoneColName)),
                                          GbkToUtf8(window_.finished_list.CellText(1, kDoneColName))};
  std::sort(finished_names.begin(), finished_names.end());
  // The conversion runs beside the poll, so the Flash video's row may already name its ".mp3".
  EXPECT_TRUE(finished_names[0] == "second mix.flv" || finished_names[0] == "second mix.mp3")
      << finished_names[0];
  EXPECT_EQ(finished_names[1], "第一首 track.mp3");
  EXPECT_EQ(GbkToUtf8(window_.finished_list.CellText(0, kDoneColDirectory)), music_.string() + "/");
  EXPECT_EQ(window_.finished_list.StateImage(1), kIconFinished);
  ASSERT_EQ(store_.记录集3.RecordCount(), 2);
  store_.记录集3.GoToRecord(0);
  EXPECT_EQ(store_.记录集3.ReadText(Field::k歌曲来源), "sitee.example");

  EXPECT_EQ(ReadWholeFile((music_ / "第一首 track.mp3").string()), track);
  ASSERT_TRUE(converter_.WaitForAll(60000));
  EXPECT_EQ(ReadWholeFile((music_ / "second mix.mp3").string()), AsString(test::Concat(frames)));
  EXPECT_FALSE(FileExists((music_ / "second mix.flv").string()));
  // The finished row and record of the Flash video name the file that exists now.
  std::vector<std::string> rows, records;
  for (int i = 0; i < 2; ++i) {
    rows.push_back(GbkToUtf8(window_.finished_list.CellText(i, kDoneColName)));
    store_.记录集3.GoToRecord(i);
    records.push_back(GbkToUtf8(store_.记录集3.ReadText(Field::k文件名)));
  }
  std::sort(rows.begin(), rows.end());
  std::sort(records.begin(), records.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"second mix.mp3", "第一首 track.mp3"}));
  EXPECT_EQ(records, rows);
}

TEST_F(RealEngineTest, PauseResumeAndDeleteActOnARunningDownload) {
  server_.ServeData("/media/slow.mp3", std::string(4 << 20, 'x'), 128 * 1024);
  CreateTask(server_.Url("/media/slow.mp3"), "slow.mp3");
  TaskListView& list = window_.download_list;
  const auto received = [&] { return list.CellText(0, kColReceived); };
  ASSERT_TRUE(PollUntil([&] { return list.StateImage(0) == kIconDownloading && received() != "0.00MB"; }));

  // The engine reports a stop or a start in its next answer, so the next tick keeps the icon.
  table_.PauseAllTasks();
  EXPECT_EQ(list.StateImage(0), kIconPaused);
  table_.PollTasks();
  EXPECT_EQ(list.StateImage(0), kIconPaused);
  table_.StartAllTasks();
  EXPECT_EQ(list.StateImage(0), kIconDownloading);
  table_.PollTasks();
  EXPECT_EQ(list.StateImage(0), kIconDownloading);

  window_.download_list.Select(0);
  window_.directory_text = Utf8ToGbk(music_.string() + "/");
  table_.DeleteSelectedTask();
  EXPECT_EQ(list.RowCount(), 1);  // still listed until a poll sees the task failed
  ASSERT_TRUE(PollUntil([&] { return handles_.empty(); }));
  EXPECT_EQ(window_.finished_list.RowCount(), 0);
  EXPECT_EQ(store_.记录集1.RecordCount(), 0);
  // The partial file and the engine's control file go; the engine removes them in the background.
  ASSERT_TRUE(PollUntil([&] {
    return !FileExists((music_ / "slow.mp3").string()) && !FileExists((music_ / "slow.mp3.aria2").string());
  }));
}

TEST_F(RealEngineTest, UsersFilesStayAndTheTracksArriveUnderFreeNamesThatTheListAndStoreCarry) {
  RunLog log;
  table_.SetRunLog(&log);
  const std::string users_track = "the user's own track";
  const std::string users_mix = "the user's own mix";
  ASSERT_TRUE(WriteWholeFile((music_ / "track.mp3").string(), users_track));
  ASSERT_TRUE(WriteWholeFile((music_ / "mix.mp3").string(), users_mix));

  const std::string track(300 * 1024, 't');
  server_.ServeData("/media/track.mp3", track);
  std::vector<Bytes> frames;
  test::FlvBuilder flv;
  for (int i = 0; i < 20; ++i) {
    frames.push_back(test::Mp3Frame(9, 3, 0, 0, 0, static_cast<std::uint8_t>(i)));
    flv.Audio(test::kMp3Audio, frames.back(), static_cast<std::uint32_t>(i * 26));
  }
  server_.ServeData("/media/mix.flv", AsString(flv.bytes()));

  CreateTask(server_.Url("/media/track.mp3"), "track.mp3");
  CreateTask(server_.Url("/media/mix.flv"), "mix.flv");
  ASSERT_TRUE(PollUntilAllFinished());
  ASSERT_TRUE(converter_.WaitForAll(60000));

  std::vector<std::string> finished_names;
  for (int row = 0; row < window_.finished_list.RowCount(); ++row) {
    finished_names.push_back(GbkToUtf8(window_.finished_list.CellText(row, kDoneColName)));
  }
  std::sort(finished_names.begin(), finished_names.end());
  EXPECT_EQ(finished_names, (std::vector<std::string>{"mix.flv", "track (2).mp3"}));
  std::vector<std::string> stored_names;
  for (int record = 0; record < store_.记录集3.RecordCount(); ++record) {
    store_.记录集3.GoToRecord(record);
    stored_names.push_back(GbkToUtf8(store_.记录集3.ReadText(Field::k文件名)));
  }
  std::sort(stored_names.begin(), stored_names.end());
  EXPECT_EQ(stored_names, finished_names);

  EXPECT_EQ(ReadWholeFile((music_ / "track.mp3").string()), users_track);
  EXPECT_EQ(ReadWholeFile((music_ / "track (2).mp3").string()), track);
  // The converted mix keeps the user's "mix.mp3" and takes the next free name beside its ".flv".
  EXPECT_EQ(ReadWholeFile((music_ / "mix.mp3").string()), users_mix);
  EXPECT_EQ(ReadWholeFile((music_ / "mix (2).mp3").string()), AsString(test::Concat(frames)));
  EXPECT_FALSE(FileExists((music_ / "mix.flv").string()));

  std::vector<std::string> renamed;
  for (const LogEntry& entry : log.Entries()) {
    if (entry.kind == LogKind::kRenamed) renamed.push_back(entry.text);
  }
  std::sort(renamed.begin(), renamed.end());
  const std::string why = "：下载目录中已有同名的文件或文件夹，它不是本程序未完成的下载";
  EXPECT_EQ(renamed, (std::vector<std::string>{"“track.mp3”改存为“track (2).mp3”" + why}));
}

}  // namespace
}  // namespace morvalin::test
