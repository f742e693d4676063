/*
 * Default group creation: for each item in order it reads the directory anew and makes the task,
 * logging and skipping an item whose call throws.
 */
#include "batch/batch_host.h"

#include "base/debug_log.h"

namespace morvalin {

void BatchHost::CreateResolvedTasks(const std::vector<ResolvedItemFields>& items) {
  for (const ResolvedItemFields& item : items) {
    try {
      CreateResolvedTask(item.media_url, item.file_name, DirectoryText(), item.host_key);
    } catch (...) {
      DebugLogCurrentException("BatchHost::CreateResolvedTasks");
    }
  }
}

}  // namespace morvalin
