// A finished track is handed on with its play page once its file is final: a download at once, a Flash
// video when its conversion has made the ".mp3" (then its finished row and record name the ".mp3").
#include <gtest/gtest.h>

#include "engine_api/record_layout.h"
#include "store/task_store.h"
#include "tasks/task_creation.h"
#include "tasks/task_test_fixture.h"

namespace morvalin::test {
namespace {

using layout::kStatFinished;
using Ready = std::vector<std::pair<std::string, std::string>>;

class TrackReadyTest : public TaskTableTest {
 protected:
  void SetUp() override {
    OpenStore();
    table_.SetTrackReadyHandler(
        [this](const std::string& path, const std::string& page) { ready_.emplace_back(path, page); });
  }
  Ready ready_;
};

TEST_F(TrackReadyTest, ATrackIsReadyWithItsPlayPageWhenItsFileIsFinal) {
  CreateResolvedTasks(
      table_, {{Gbk("http://media.sitea.example/a.mp3"), Gbk("舞曲 a.mp3"), Gbk("/dj/"), "sitea.example",
                "http://www.sitea.example/play/1.html"},
               {Gbk("http://media.sitee.example/e"), "mix.flv", Gbk("/dj/"), "sitee.example",
                "http://www.sitee.example/play/2.html"},
               {Gbk("http://media.siteb.example/b.mp4"), "b.mp4", Gbk("/dj/"), "siteb.example", ""}});
  table_.Pending().GoToRecord(0);
  EXPECT_EQ(table_.Pending().ReadText(Field::k播放地址), "http://www.sitea.example/play/1.html");

  Report(0, kStatFinished, "舞曲 a.mp3");
  Report(1, kStatFinished, "mix.flv");
  Report(2, kStatFinished, "b.mp4");
  table_.PollTasks();
  table_.PollTasks();
  ASSERT_EQ(window_.finished_list.RowCount(), 3);
  // The Flash video waits for its conversion.
  EXPECT_EQ(ready_,
            (Ready{{Gbk("/dj/舞曲 a.mp3"), "http://www.sitea.example/play/1.html"}, {"/dj/b.mp4", ""}}));
  EXPECT_EQ(converter_.paths, std::vector<std::string>{"/dj/mix.flv"});

  table_.TrackConverted("/dj/mix.flv", "/dj/mix.mp3");
  ASSERT_EQ(ready_.size(), 3u);
  EXPECT_EQ(ready_.back(),
            (std::pair<std::string, std::string>{"/dj/mix.mp3", "http://www.sitee.example/play/2.html"}));
  int row = 0;
  while (row < 3 && window_.finished_list.CellText(row, kDoneColSource) != "sitee.example") ++row;
  ASSERT_LT(row, 3);
  EXPECT_EQ(window_.finished_list.CellText(row, kDoneColName), "mix.mp3");
  table_.Finished().GoToRecord(row);
  EXPECT_EQ(table_.Finished().ReadText(Field::k文件名), "mix.mp3");

  // A conversion whose row was cleared meanwhile changes nothing and is still handed on.
  table_.TrackConverted("/dj/gone.flv", "/dj/gone.mp3");
  EXPECT_EQ(ready_.back(), (std::pair<std::string, std::string>{"/dj/gone.mp3", ""}));
  EXPECT_EQ(window_.finished_list.RowCount(), 3);
}

}  // namespace
}  // namespace morvalin::test
