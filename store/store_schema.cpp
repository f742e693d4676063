/*
 * Binds each store table name to its fixed field lists in static specs, so every caller gets
 * references to the same objects; StoreTables lists them as pending, settings, finished.
 */
#include "store/store_schema.h"

#include <array>

namespace morvalin {
namespace {

constexpr std::array kPendingFields = {Field::k文件完整地址, Field::k下载文件名, Field::k下载路径,
                                       Field::k歌曲来源, Field::k编号};
constexpr std::array kPendingAddedFields = {Field::k播放地址};
constexpr std::array kSettingsFields = {Field::k下载速度, Field::k下载路径, Field::k自动下载};
constexpr std::array kFinishedFields = {Field::k文件名, Field::k完成时间, Field::k歌曲来源, Field::k下载目录};

// Only 下载记录 has added fields; the other two specs keep the empty default.
const TableSpec kPending{"下载记录", kPendingFields, kPendingAddedFields};
const TableSpec kSettings{"设置记录", kSettingsFields};
const TableSpec kFinished{"完成下载", kFinishedFields};
const std::array<const TableSpec*, 3> kAll{&kPending, &kSettings, &kFinished};

}  // namespace

const TableSpec& PendingTasksTable() { return kPending; }
const TableSpec& SettingsTable() { return kSettings; }
const TableSpec& FinishedTable() { return kFinished; }
std::span<const TableSpec* const> StoreTables() { return kAll; }

}  // namespace morvalin
