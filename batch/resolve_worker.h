#pragma once
// ResolveWorker: one batch of the batch window, on a thread of its own.
//
// It reads the batch text, splits it at CR LF into lines, resolves every line with the site resolvers
// (fetching pages on this thread), counts the lines in 标签1 and reports every line's outcome to the
// host, then creates a task for every resolved item with the directory text of that moment (a group of
// items per step, saved by the host as one), reports the batch's counts, and finally hides and clears
// the window, enables it and
// puts the speed limit back to the main window's speed text. Every step that touches a window, the
// task table, the engine or the store runs on the UI thread through the bridge, in that order.
//
// A step that fails (it threw) is skipped and the batch goes on, so the window is always given back at
// the end; the worker only stops early when its window is gone (destroyed), and then never touches it.
// Its page fetches run under the window's cancel token, so a window going away ends a fetch at once.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "batch/ui_bridge.h"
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

// `cancel` stops the worker's page fetches; it must outlive the worker.
void ResolveWorker(std::shared_ptr<BatchBridge> ui, SiteTable sites, CancelToken& cancel);

// How many ResolveWorker calls are running at this moment, on any thread; for checking that no worker
// outlives its window or the program.
int RunningResolveWorkers();

// The lines of a batch text: split at every CR LF; empty lines between two breaks remain, a break at
// the very end adds no line, an empty text gives none.
std::vector<std::string> SplitBatchLines(const std::string& text);

}  // namespace morvalin
