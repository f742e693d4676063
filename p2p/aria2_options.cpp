#include "p2p/aria2_options.h"

#include <algorithm>
#include <cctype>

#include "p2p/host_connections.h"

namespace morvalin::p2p {
namespace {

// A header value must stay one line.
std::string OneLine(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return text;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

aria2::KeyVals SessionOptions() {
  return {
      {"no-conf", "true"},
      {"no-netrc", "true"},
      {"quiet", "true"},
      {"console-log-level", "error"},
      {"download-result", "hide"},
      {"summary-interval", "0"},
      {"follow-torrent", "false"},
      {"follow-metalink", "false"},
      {"enable-dht", "false"},
      {"enable-dht6", "false"},
      {"max-concurrent-downloads", std::to_string(kMaxConcurrentDownloads)},
      // Several connections per file, so that a server that throttles each connection still fills the
      // line, and aria2 reads more per pass of its event loop. A start sets them again for the limit
      // then in force and the other downloads on the same host (p2p/host_connections.h).
      {"split", "8"},
      {"max-connection-per-server", "8"},
      {"min-split-size", "1M"},
      {"file-allocation", "none"},
      // Received data goes straight to the file: a write cache costs a copy of every byte and reports
      // a piece done only when the cache is flushed.
      {"disk-cache", "0"},
      {"auto-save-interval", "3"},
      {"connect-timeout", "30"},
      {"timeout", "30"},
      {"max-tries", "5"},
      {"retry-wait", "1"},
      // No "lowest-speed-limit": aria2 judges it after a fixed 10 seconds of a connection, whatever
      // "startup-idle-time" says; the engine watches for a trickle itself (p2p/slow_watch.h).
  };
}

aria2::KeyVals DownloadOptions(const TaskParams& params, const std::string& safe_name) {
  aria2::KeyVals options;
  if (!params.save_path.empty()) options.emplace_back("dir", params.save_path);
  if (!safe_name.empty()) options.emplace_back("out", safe_name);
  // The engine has chosen the name already (p2p/free_names.h) and sets `resume` only for its own partial
  // download, whose control file it has seen: aria2 may then continue the file even when it cannot use
  // that control file (cut short by a kill). Otherwise an existing file is never written: one that
  // appears after the choice makes the download fail instead. `disable_auto_rename` changes nothing
  // here: the engine names the file itself.
  options.emplace_back("continue", params.resume ? "true" : "false");
  options.emplace_back("allow-overwrite", "false");
  options.emplace_back("auto-file-renaming", "false");
  if (!params.referrer.empty()) options.emplace_back("referer", OneLine(params.referrer));
  if (!params.cookies.empty()) options.emplace_back("header", "Cookie: " + OneLine(params.cookies));
  return options;
}

bool IsSupportedUrl(const std::string& url) {
  for (const char* scheme : {"http://", "https://", "ftp://"}) {
    const std::string prefix(scheme);
    if (StartsWithNoCase(url, prefix) && url.size() > prefix.size()) return true;
  }
  return false;
}

}  // namespace morvalin::p2p
