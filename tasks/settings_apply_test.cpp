/*
 * Tests how TaskTable::ApplySettings checks, trims and stores the speed limit, directory and
 * auto-start flag. It also tests how RestoreSpeedLimit reads the typed speed without checking it.
 * Each test sets the fixture window's fields and calls the table, then inspects the engine's
 * recorded calls, the window's messages and the stored settings records.
 */
#include <gtest/gtest.h>

#include "tasks/number_format.h"
#include "tasks/task_test_fixture.h"

namespace morvalin::test {
namespace {

using Strings = std::vector<std::string>;

class ApplySettingsTest : public TaskTableTest {
 protected:
  // The no-store test below uses TaskTableTest itself, so this OpenStore does not run for it.
  void SetUp() override { OpenStore(); }

  // The stored settings as UTF-8 texts: speed, directory, auto-start.
  std::vector<Strings> StoredSettings() {
    std::vector<Strings> rows;
    RecordSet& settings = table_.Settings();
    const int count = settings.RecordCount();
    for (int i = 0; i < count; ++i) {
      settings.GoToRecord(i);
      std::int32_t auto_start = -1;
      settings.ReadInt(Field::k自动下载, auto_start);
      rows.push_back({GbkToUtf8(settings.ReadText(Field::k下载速度)),
                      GbkToUtf8(settings.ReadText(Field::k下载路径)), std::to_string(auto_start)});
    }
    return rows;
  }
};

TEST_F(ApplySettingsTest, RejectedSpeedsResetTheFieldAndChangeNothing) {
  struct Case {
    const char* typed;
    const char* message;
  };
  // An empty text hits the first check; each other text reads below 100 as a leading number,
  // "99.9" included.
  const Case cases[] = {
      {"", "速度限制不能为空！"},          {"99", "速度限制不能小于100KB！"},
      {"0", "速度限制不能小于100KB！"},    {"abc", "速度限制不能小于100KB！"},
      {"99.9", "速度限制不能小于100KB！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    window_.messages.clear();
    window_.speed_text = c.typed;
    table_.ApplySettings();
    EXPECT_EQ(window_.speed_text, kUnlimitedSpeedText);
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(GbkToUtf8(window_.messages[0].text), c.message);
    EXPECT_EQ(window_.messages[0].caption, "");  // the toolkit's default caption
    EXPECT_FALSE(window_.messages[0].question);
  }
  // Checked after the loop, so none of the five refusals reached the engine or the store.
  EXPECT_TRUE(engine_.Calls().empty());
  EXPECT_TRUE(StoredSettings().empty());
}

TEST_F(ApplySettingsTest, BlanksAroundAreTrimmedForEngineAndStoreButKeptInTheFields) {
  // Leading and trailing ideographic blanks are trimmed as well as ASCII ones.
  window_.speed_text = Gbk("  250　");
  window_.directory_text = Gbk("　/home/dj/舞曲/ ");
  window_.auto_start = true;
  table_.ApplySettings();
  EXPECT_EQ(engine_.Calls(), Strings{"XL_SetSpeedLimit 250"});
  EXPECT_EQ(StoredSettings(), (std::vector<Strings>{{"250", "/home/dj/舞曲/", "1"}}));
  EXPECT_EQ(window_.speed_text, Gbk("  250　"));
  EXPECT_EQ(window_.directory_text, Gbk("　/home/dj/舞曲/ "));
  ASSERT_EQ(window_.messages.size(), 1u);
  EXPECT_EQ(GbkToUtf8(window_.messages[0].text), "设置已保存！");
  EXPECT_EQ(GbkToUtf8(window_.messages[0].caption), "设置");
}

TEST_F(ApplySettingsTest, TheLowestAcceptedSpeedIsOneHundredAndApplyTwiceKeepsOneRecord) {
  window_.speed_text = "100";
  table_.ApplySettings();
  window_.speed_text = "300";
  window_.auto_start = false;
  table_.ApplySettings();
  EXPECT_EQ(engine_.Calls(), (Strings{"XL_SetSpeedLimit 100", "XL_SetSpeedLimit 300"}));
  // The second Apply deletes the first record before adding its own, so one record holds "300";
  // the directory is the fixture's default text.
  EXPECT_EQ(StoredSettings(), (std::vector<Strings>{{"300", "/home/dj/DJ舞曲/", "0"}}));
}

TEST_F(TaskTableTest, ApplyWithoutAStoreStillSetsTheLimitAndSaysSaved) {
  window_.speed_text = "400";
  table_.ApplySettings();
  EXPECT_EQ(engine_.Calls(), std::vector<std::string>{"XL_SetSpeedLimit 400"});
  ASSERT_EQ(window_.messages.size(), 1u);
  // With no open store the save is skipped, yet the limit is set and the saved message shows.
  EXPECT_EQ(GbkToUtf8(window_.messages[0].text), "设置已保存！");
}

// The end of a batch: the limit comes from the speed text as it reads now, typed but not applied,
// refused ones included, and nothing is stored or said.
TEST_F(ApplySettingsTest, RestoringTheSpeedLimitReadsTheTextAsTyped) {
  struct Case {
    std::string typed;
    const char* call;
  };
  // RestoreSpeedLimit passes SpeedLimitFromText of the untrimmed text: "99" goes through although
  // Apply refuses it, "abc" and empty give 0, and "12.9KB" gives 12.
  const Case cases[] = {
      {"300", "XL_SetSpeedLimit 300"}, {Gbk("  250　"), "XL_SetSpeedLimit 250"},
      {"99", "XL_SetSpeedLimit 99"},   {"abc", "XL_SetSpeedLimit 0"},
      {"", "XL_SetSpeedLimit 0"},      {"12.9KB", "XL_SetSpeedLimit 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    engine_.ClearCalls();
    window_.speed_text = c.typed;
    table_.RestoreSpeedLimit();
    EXPECT_EQ(engine_.Calls(), Strings{c.call});
    EXPECT_EQ(window_.speed_text, c.typed);
  }
  EXPECT_TRUE(window_.messages.empty());
  EXPECT_TRUE(StoredSettings().empty());
}

}  // namespace
}  // namespace morvalin::test
