#pragma once
// ResolveWorker: one batch of the batch window, on a thread of its own.
//
// It splits the batch text at CR LF into lines and has a BatchReader read them side by side (a few
// pages at once, politely per host, passing failures retried). As soon as a line and every line
// before it have ended, in line order, it hands them to the UI thread in one step: every outcome is
// reported to the host (so the run log fills while the batch runs), 标签1 counts the last line that
// gave a track, and their tracks become tasks at once (a group of items per step, saved by the host as
// one), with the directory text of that moment. Once the last line has ended, 标签1 says the tasks are
// being created, the batch's counts are reported, and finally the window is hidden, cleared and
// enabled and the speed limit put back to the main window's speed text, in one step.
//
// The worker never waits on the UI thread: its steps are queued calls, run there in the worker's order.
// A step that fails (it threw) costs only itself, so the window is always given back at the end; the
// worker stops early only when its window is gone (destroyed), and then never touches it. Its page
// fetches run under the window's cancel token, so a window going away ends them at once.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "batch/ui_bridge.h"
#include "resolve/batch_reader.h"
#include "resolve/site_table.h"
#include "web/cancel_token.h"

namespace morvalin {

class BatchWindow;
using BatchBridge = WindowBridge<BatchWindow>;

// The engine's speed limit while a batch runs, in KB/s.
inline constexpr std::int32_t kBatchSpeedLimit = 400;
// Tasks a batch creates in one step on the UI thread: enough that the host's one durable save of the
// group costs little per task, few enough that the window stays responsive while a long batch is
// created.
inline constexpr std::size_t kBatchTasksPerStep = 50;

// `text` is the batch text (code page 936, CR LF breaks). `cancel` stops the worker's page fetches; it
// must outlive the worker.
void ResolveWorker(std::shared_ptr<BatchBridge> ui, std::string text, SiteTable sites, CancelToken& cancel,
                   BatchReaderLimits limits = {});

// How many ResolveWorker calls are running at this moment, on any thread; for checking that no worker
// outlives its window or the program.
int RunningResolveWorkers();

// The lines of a batch text: split at every CR LF; empty lines between two breaks remain, a break at
// the very end adds no line, an empty text gives none.
std::vector<std::string> SplitBatchLines(const std::string& text);

}  // namespace morvalin
