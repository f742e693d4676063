/*
 * Tests the fake engine's contract. The tests cover call recording and handle numbering, and the
 * decoding of what create and DelTempFile receive. They check the state a query writes back and
 * how start, stop, delete and SetTaskState change it. They also cover failed queries and creates,
 * null records, and the call list without queries. Each test builds real TaskParamBlock and
 * TaskInfoBlock records, so the record layout is exercised end to end through the fake.
 */
#include "engine/fake_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_calls.h"
#include "engine/task_records.h"
#include "engine_api/p2p.h"
#include "platform/code_page.h"

namespace morvalin::test {
namespace {

using Calls = std::vector<std::string>;

TEST(FakeEngineTest, RecordsCallsInOrderAndHandsOutHandlesFromOne) {
  FakeEngine engine;
  TaskParamBlock params;
  params.Build("http://a.example/1.mp3", {}, {}, "1.mp3", "/music/");
  EXPECT_EQ(engine.XL_SetSpeedLimit(400), 1);
  // The same block is passed twice; each create still gets a new handle, 1 and then 2.
  EXPECT_EQ(engine.XL_CreateTask(params.BlockAddress()), 1u);
  EXPECT_EQ(engine.XL_CreateTask(params.BlockAddress()), 2u);
  engine.XL_StartTask(2);
  engine.XL_StopTask(2);
  engine.XL_DeleteTask(1);
  // Init comes after the task calls here, which shows that the fake enforces no call order.
  engine.XL_Init();
  engine.XL_UnInit();
  EXPECT_EQ(engine.Calls(), (Calls{"XL_SetSpeedLimit 400", "XL_CreateTask", "XL_CreateTask", "XL_StartTask 2",
                                   "XL_StopTask 2", "XL_DeleteTask 1", "XL_Init", "XL_UnInit"}));
  EXPECT_EQ(engine.SpeedLimit(), 400);
  engine.ClearCalls();
  EXPECT_TRUE(engine.Calls().empty());
}

TEST(FakeEngineTest, DecodesWhatCreateAndDelTempFileReceived) {
  FakeEngine engine;
  TaskParamBlock params;
  // The three trailing arguments are is_only_original false, disable_auto_rename true and
  // is_resume true, as the assertions below expect.
  params.Build(Gbk("http://a.example/舞曲.mp3"), {}, {}, Gbk("舞曲.mp3"), Gbk("/音乐/"), false, true, true);
  engine.XL_CreateTask(params.BlockAddress());
  // Goes through DeleteEngineTempFile rather than the fake directly, so the image that helper
  // builds is decoded by the same field readers as the create block.
  DeleteEngineTempFile(engine, Gbk("/音乐/"), Gbk("舞曲.mp3"));

  ASSERT_EQ(engine.CreatedTasks().size(), 1u);
  const FakeEngine::CreatedTask task = engine.CreatedTasks()[0];
  EXPECT_EQ(task.handle, 1u);
  EXPECT_EQ(task.szTaskUrl, Gbk("http://a.example/舞曲.mp3"));
  EXPECT_EQ(task.szFilename, Gbk("舞曲.mp3"));
  EXPECT_EQ(task.szSavePath, Gbk("/音乐/"));
  EXPECT_FALSE(task.IsOnlyOriginal);
  EXPECT_TRUE(task.DisableAutoRename);
  EXPECT_TRUE(task.IsResume);
  // 5 is the byte Build lays into kNReserved1; the fake reads that field back as a little-endian
  // int32.
  EXPECT_EQ(task.nReserved1, 5);
  ASSERT_EQ(engine.TempFileRequests().size(), 1u);
  EXPECT_EQ(engine.TempFileRequests()[0].szFilename, Gbk("舞曲.mp3"));
  EXPECT_EQ(engine.TempFileRequests()[0].szSavePath, Gbk("/音乐/"));
}

TEST(FakeEngineTest, QueryWritesTheSetStateIntoTheInfoBlock) {
  FakeEngine engine;
  TaskParamBlock params;
  params.Build("http://a.example/x.mp3", {}, {}, "x.mp3", "/m/");
  const TaskHandle handle = engine.XL_CreateTask(params.BlockAddress());
  TaskInfoBlock info;
  info.Build();

  // Created tasks are paused and report their file name; start and stop move the state.
  ASSERT_EQ(engine.XL_QueryTaskInfoEx(handle, info.BlockAddress()), 1);
  // 2 is kStatPaused, the state every new task starts in; the 3 below is kStatDownloading after
  // XL_StartTask.
  EXPECT_EQ(info.stat(), 2);
  EXPECT_EQ(info.szFilename(), "x.mp3");
  engine.XL_StartTask(handle);
  engine.XL_QueryTaskInfoEx(handle, info.BlockAddress());
  EXPECT_EQ(info.stat(), 3);

  // The braced values follow TaskState's member order: stat, szFilename, nTotalSize,
  // nTotalDownload, fPercent, nSpeed, with fail_code left at 0.
  engine.SetTaskState(handle, {4, Gbk("改名.mp3"), 1000, 500, 0.5f, 2048});
  ASSERT_EQ(engine.XL_QueryTaskInfoEx(handle, info.BlockAddress()), 1);
  EXPECT_EQ(info.stat(), 4);
  EXPECT_EQ(info.fail_code(), 0);
  EXPECT_EQ(info.szFilename(), Gbk("改名.mp3"));
  EXPECT_EQ(info.nTotalSize(), 1000);
  EXPECT_EQ(info.nTotalDownload(), 500);
  EXPECT_FLOAT_EQ(info.fPercent(), 0.5f);
  EXPECT_EQ(info.nSpeed(), 2048);

  // The seventh value fills fail_code; the next check expects it to read back as 10404,
  // XL_FAIL_HTTP_STATUS plus 404.
  engine.SetTaskState(handle, {1, "x.mp3", 0, 0, 0, 0, XL_FAIL_HTTP_STATUS + 404});
  engine.XL_QueryTaskInfoEx(handle, info.BlockAddress());
  EXPECT_EQ(info.stat(), 1);
  EXPECT_EQ(info.fail_code(), 10404);

  engine.XL_DeleteTask(handle);
  engine.XL_QueryTaskInfoEx(handle, info.BlockAddress());
  EXPECT_EQ(info.stat(), 1);
  EXPECT_EQ(info.fail_code(), XL_FAIL_REMOVED);
  // XL_StartTask returns 0 for a deleted handle, so stat stays 1.
  engine.XL_StartTask(handle);
  engine.XL_QueryTaskInfoEx(handle, info.BlockAddress());
  EXPECT_EQ(info.stat(), 1) << "a deleted task stays failed";
}

TEST(FakeEngineTest, FailedQueriesReturnZeroAndLeaveTheBlockAlone) {
  FakeEngine engine;
  TaskInfoBlock info;
  info.Build();
  EXPECT_EQ(engine.XL_QueryTaskInfoEx(7, info.BlockAddress()), 0) << "never created";

  engine.SetTaskState(7, {4, "a.mp3", 1, 1, 1.0f, 0});
  engine.SetQueryFails(7, true);
  EXPECT_EQ(engine.XL_QueryTaskInfoEx(7, info.BlockAddress()), 0);
  // Still 2 from Build's initial kStatPaused, because neither failed query wrote anything.
  EXPECT_EQ(info.stat(), 2);
  engine.SetQueryFails(7, false);
  EXPECT_EQ(engine.XL_QueryTaskInfoEx(7, info.BlockAddress()), 1);
  EXPECT_EQ(info.stat(), 4);

  engine.SetCreateFails(true);
  TaskParamBlock params;
  params.Build("http://a.example/x.mp3");
  EXPECT_EQ(engine.XL_CreateTask(params.BlockAddress()), 0u);
  EXPECT_TRUE(engine.CreatedTasks().empty());
}

TEST(FakeEngineTest, NullRecordsAreCountedAndRecorded) {
  FakeEngine engine;
  EXPECT_EQ(engine.XL_CreateTask(nullptr), 0u);
  EXPECT_EQ(engine.XL_QueryTaskInfoEx(1, nullptr), 0);
  EXPECT_EQ(engine.XL_DelTempFile(nullptr), 0);
  // Each null record counts once, whichever call received it.
  EXPECT_EQ(engine.NullBlocks(), 3);
  EXPECT_EQ(engine.Calls(),
            (Calls{"XL_CreateTask null", "XL_QueryTaskInfoEx 1 null", "XL_DelTempFile null"}));
}

TEST(FakeEngineTest, CallsExceptQueriesLeavesThePollOut) {
  FakeEngine engine;
  engine.XL_SetSpeedLimit(100);
  TaskInfoBlock info;
  info.Build();
  engine.XL_QueryTaskInfoEx(1, info.BlockAddress());
  engine.XL_StartTask(1);
  // The query is filtered out even though it returned 0 for an unknown handle; the filter looks
  // only at the recorded text.
  EXPECT_EQ(engine.CallsExceptQueries(), (Calls{"XL_SetSpeedLimit 100", "XL_StartTask 1"}));
}

}  // namespace
}  // namespace morvalin::test
