// Tags for finished tracks, written off the UI thread: TagLib may rewrite a whole file to make room for
// a new tag at its start.
#include <QMetaObject>
#include <QThreadPool>
#include <filesystem>

#include "app/main_window.h"
#include "platform/code_page.h"
#include "tags/track_tags.h"
#include "tasks/run_log.h"

namespace morvalin {

void MainWindow::TagTrack(const std::string& path, const std::string& page_url) {
  if (!tag_pool_) {
    tag_pool_ = std::make_unique<QThreadPool>();
    tag_pool_->setMaxThreadCount(1);  // one file at a time
  }
  const std::string file = GbkToUtf8(path);
  // The title is the name the track has on disk, without its extension.
  const TrackTags tags{std::filesystem::path(file).stem().string(), GbkToUtf8(page_url)};
  tag_pool_->start([this, file, tags] {
    const TagOutcome outcome = WriteTrackTags(file, tags);
    if (outcome != TagOutcome::kUnreadable && outcome != TagOutcome::kWriteFailed) return;
    // The window outlives the pool, and a call queued to it is dropped if it goes first.
    QMetaObject::invokeMethod(
        this,
        [this, file, outcome] {
          run_log_.AddUtf8(LogKind::kTagFailed, file + "：" + TagOutcomeText(outcome));
        },
        Qt::QueuedConnection);
  });
}

bool MainWindow::WaitForTagging(int timeout_ms) { return !tag_pool_ || tag_pool_->waitForDone(timeout_ms); }

}  // namespace morvalin
