/*
 * Records every DownloadEngine call under one mutex and keeps a state per handle. XL_CreateTask
 * decodes the parameter block into a CreatedTask and seeds a paused state that carries its file
 * name. Start, stop and delete move that state's stat, and XL_QueryTaskInfoEx writes the state
 * back into the caller's info block at the layout's offsets. A null record is recorded with a
 * suffix, counted, and answered with 0. The accessors and setters let a test read what was
 * received and steer later queries and creates; each one takes the lock, so callers on other
 * threads see a whole snapshot.
 */
#include "engine/fake_engine.h"

#include <algorithm>
#include <string_view>

#include "base/byte_codec.h"
#include "engine/text_utf16.h"
#include "engine_api/record_fields.h"
#include "platform/code_page.h"

namespace morvalin::test {
namespace {

// Decodes a whole UTF-16 text field of a parameter block into code page 936. The field's full
// width, trailing cleared bytes included, is handed to Utf16ToAnsi.
std::string FieldText(const void* block, const layout::Field& field) {
  const std::span<const std::uint8_t> bytes = layout::FieldBytes(layout::ParamRecord(block), field);
  return Utf16ToAnsi(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                     kCodePageGbk);
}

// True when the field has any non-zero content, the same test TaskParamBlock's flag getters use.
bool FieldFlag(const void* block, const layout::Field& field) {
  return layout::FlagIsSet(layout::FieldBytes(layout::ParamRecord(block), field));
}

}  // namespace

// Every caller already holds mutex_; Record takes no lock of its own.
void FakeEngine::Record(std::string call) { calls_.push_back(std::move(call)); }

std::int32_t FakeEngine::XL_Init() {
  std::lock_guard lock(mutex_);
  Record("XL_Init");
  return 1;
}

std::int32_t FakeEngine::XL_UnInit() {
  std::lock_guard lock(mutex_);
  Record("XL_UnInit");
  return 1;
}

TaskHandle FakeEngine::XL_CreateTask(const void* block) {
  std::lock_guard lock(mutex_);
  // The null case is counted and recorded before create_fails_ is looked at, so a test still sees
  // a null block while creates are forced to fail.
  if (!block) {
    Record("XL_CreateTask null");
    ++null_blocks_;
    return 0;
  }
  Record("XL_CreateTask");
  // A forced failure returns before next_handle_ is advanced, so the next successful create still
  // gets the next number in sequence.
  if (create_fails_) return 0;
  namespace p = layout::param;
  CreatedTask task;
  task.handle = next_handle_++;
  task.szTaskUrl = FieldText(block, p::kSzTaskUrl);
  task.szRefUrl = FieldText(block, p::kSzRefUrl);
  task.szCookies = FieldText(block, p::kSzCookies);
  task.szFilename = FieldText(block, p::kSzFilename);
  task.szSavePath = FieldText(block, p::kSzSavePath);
  task.IsOnlyOriginal = FieldFlag(block, p::kIsOnlyOriginal);
  task.DisableAutoRename = FieldFlag(block, p::kDisableAutoRename);
  task.IsResume = FieldFlag(block, p::kIsResume);
  task.nReserved1 = bytes::LoadLE<std::int32_t>(layout::ParamRecord(block), p::kNReserved1.offset);
  TaskState state;
  state.szFilename = task.szFilename;
  // A new task starts at TaskState's default stat, paused. Assigning into states_ also replaces
  // any state a test set earlier for the same handle number.
  states_[task.handle] = state;
  created_.push_back(task);
  return task.handle;
}

std::int32_t FakeEngine::XL_StartTask(TaskHandle handle) {
  std::lock_guard lock(mutex_);
  Record("XL_StartTask " + std::to_string(handle));
  auto it = states_.find(handle);
  // A deleted handle keeps its entry in states_, so queries still report it failed; checking
  // deleted_ stops start and stop from reviving it.
  if (it == states_.end() || deleted_.count(handle)) return 0;
  it->second.stat = layout::kStatDownloading;
  return 1;
}

std::int32_t FakeEngine::XL_StopTask(TaskHandle handle) {
  std::lock_guard lock(mutex_);
  Record("XL_StopTask " + std::to_string(handle));
  auto it = states_.find(handle);
  if (it == states_.end() || deleted_.count(handle)) return 0;
  it->second.stat = layout::kStatPaused;
  return 1;
}

std::int32_t FakeEngine::XL_DeleteTask(TaskHandle handle) {
  std::lock_guard lock(mutex_);
  Record("XL_DeleteTask " + std::to_string(handle));
  auto it = states_.find(handle);
  if (it == states_.end()) return 0;
  // The deleted_ set is not checked here, so a second delete of the same handle returns 1 again.
  it->second.stat = layout::kStatFailed;
  deleted_.insert(handle);
  return 1;
}

std::int32_t FakeEngine::XL_DelTempFile(const void* image) {
  std::lock_guard lock(mutex_);
  if (!image) {
    Record("XL_DelTempFile null");
    ++null_blocks_;
    return 0;
  }
  Record("XL_DelTempFile");
  temp_files_.push_back(TempFileRequest{FieldText(image, layout::param::kSzFilename),
                                        FieldText(image, layout::param::kSzSavePath)});
  return 1;
}

std::int32_t FakeEngine::XL_QueryTaskInfoEx(TaskHandle handle, void* block) {
  std::lock_guard lock(mutex_);
  if (!block) {
    Record("XL_QueryTaskInfoEx " + std::to_string(handle) + " null");
    ++null_blocks_;
    return 0;
  }
  Record("XL_QueryTaskInfoEx " + std::to_string(handle));
  auto it = states_.find(handle);
  // An unknown or failing handle returns before the block is touched, so the caller's record keeps
  // the bytes it held.
  if (it == states_.end() || failing_queries_.count(handle)) return 0;
  namespace i = layout::info;
  const TaskState& state = it->second;
  // Only seven fields are written below; the source counts, donation totals and split speeds in
  // the block keep their earlier bytes.
  const std::span<std::uint8_t> record = layout::InfoRecord(block);
  bytes::StoreLE(record, i::kStat.offset, state.stat);
  bytes::StoreLE(record, i::kFailCode.offset, state.fail_code);
  layout::WriteUtf16Field(layout::FieldBytes(record, i::kSzFilename),
                          bytes::AsBytes(AnsiToUtf16(state.szFilename, kCodePageGbk)),
                          layout::Utf16Cut::kToField);
  bytes::StoreLE(record, i::kNTotalSize.offset, state.nTotalSize);
  bytes::StoreLE(record, i::kNTotalDownload.offset, state.nTotalDownload);
  bytes::StoreFloatLE(record, i::kFPercent.offset, state.fPercent);
  bytes::StoreLE(record, i::kNSpeed.offset, state.nSpeed);
  return 1;
}

std::int32_t FakeEngine::XL_SetSpeedLimit(std::int32_t kilobytes_per_second) {
  std::lock_guard lock(mutex_);
  Record("XL_SetSpeedLimit " + std::to_string(kilobytes_per_second));
  speed_limit_ = kilobytes_per_second;
  return 1;
}

std::vector<std::string> FakeEngine::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<std::string> FakeEngine::CallsExceptQueries() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> calls;
  std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(calls),
               [](const std::string& call) { return call.rfind("XL_QueryTaskInfoEx", 0) != 0; });
  return calls;
}

void FakeEngine::ClearCalls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

std::vector<FakeEngine::CreatedTask> FakeEngine::CreatedTasks() const {
  std::lock_guard lock(mutex_);
  return created_;
}

std::vector<FakeEngine::TempFileRequest> FakeEngine::TempFileRequests() const {
  std::lock_guard lock(mutex_);
  return temp_files_;
}

void FakeEngine::SetTaskState(TaskHandle handle, const TaskState& state) {
  std::lock_guard lock(mutex_);
  // deleted_ is left alone, so a deleted handle that is given a new state still refuses start and
  // stop.
  states_[handle] = state;
}

FakeEngine::TaskState FakeEngine::GetTaskState(TaskHandle handle) const {
  std::lock_guard lock(mutex_);
  auto it = states_.find(handle);
  // The lookup does not insert, so asking about a handle does not make it known to queries.
  return it == states_.end() ? TaskState{} : it->second;
}

void FakeEngine::SetQueryFails(TaskHandle handle, bool fails) {
  std::lock_guard lock(mutex_);
  if (fails) {
    failing_queries_.insert(handle);
  } else {
    failing_queries_.erase(handle);
  }
}

void FakeEngine::SetCreateFails(bool fails) {
  std::lock_guard lock(mutex_);
  create_fails_ = fails;
}

std::int32_t FakeEngine::SpeedLimit() const {
  std::lock_guard lock(mutex_);
  return speed_limit_;
}

int FakeEngine::NullBlocks() const {
  std::lock_guard lock(mutex_);
  return null_blocks_;
}

}  // namespace morvalin::test
