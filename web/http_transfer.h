#pragma once
// One libcurl transfer of the HTTP client: where it goes, and what it collects from the reply, within
// the limits that keep a bad server from hanging the caller or filling memory.
#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "web/cancel_token.h"
#include "web/http_request.h"
#include "web/transfer_end.h"

namespace morvalin {

// The raw header block must stay below this many bytes to be handed back.
inline constexpr std::size_t kHeaderBlockLimit = 5000;

// Where one request goes: the origin libcurl connects to ("http://host:port/") and the request target
// it writes into the request line unchanged.
struct Endpoint {
  std::string base_url;
  std::string target;
};

// The host, port and target of `url`. The target is the URL's path as written, with blanks and control
// bytes percent-encoded so that they cannot break the request line; through a proxy an http request
// names its absolute URL. False when the URL cannot be addressed: a line break or NUL in it, an empty
// host or one with characters no host name has, a port out of range.
bool MakeEndpoint(std::string_view url, std::string_view proxy, Endpoint* endpoint);

// Why libcurl's transfer was stopped from inside one of our callbacks, if it was.
enum class TransferStop { kNone, kHeadersDone, kBodyLimit, kIdle, kTooLong, kCancelled };

// What one transfer received, and how it ended.
struct TransferResult {
  std::string body;
  std::string header_block;       // the latest response's header lines, each ending in CR LF
  bool header_block_fits = true;  // false once that block reached kHeaderBlockLimit
  std::string location;           // the latest response's Location value
  int status = 0;                 // the latest response's status code
  CURLcode code = CURLE_OK;       // libcurl's result
  TransferEnd end = TransferEnd::kTransportError;
  // Book-keeping of the callbacks.
  bool headers_only = false;  // stop once a final response's header block is complete
  TransferStop stop = TransferStop::kNone;
  const CancelToken* cancel = nullptr;
  bool connected = false;
  curl_off_t progress = 0;
  std::chrono::steady_clock::time_point last_activity;
  std::chrono::steady_clock::time_point connected_at;
  std::uint64_t max_body_bytes = 0;
  long idle_timeout_ms = 0;
  long total_timeout_ms = 0;
};

// Initialises libcurl for the process, once, from whichever thread comes first.
void InitCurlOnce();

// The handles the transfers of one request run on: an easy handle driven by a multi handle of its own,
// so that a transfer waiting on a silent server can be woken by the request's CancelToken. Connections
// are kept between the transfers of one request (its redirects).
class TransferHandles final : public CancelToken::Waiter {
 public:
  // `cancel` may be nullptr; it must outlive the handles.
  explicit TransferHandles(CancelToken* cancel);
  ~TransferHandles();
  TransferHandles(const TransferHandles&) = delete;
  TransferHandles& operator=(const TransferHandles&) = delete;

  // False when libcurl could not make a handle.
  bool Valid() const { return multi_ != nullptr && easy_ != nullptr; }
  CURL* Easy() const { return easy_; }
  CURLM* Multi() const { return multi_; }
  const CancelToken* Token() const { return cancel_; }

 private:
  void Wake() override;

  CancelToken* cancel_;
  bool attached_ = false;
  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
};

// The options every request of this client shares: no signals, the connect limit, http and https only,
// no redirects followed by libcurl itself.
void ApplyCommonOptions(CURL* curl, const HttpLimits& limits);
// Performs one request to `endpoint` on `handles` (verb, headers and body already set on the easy
// handle), filling `result` afresh, and tells in `result->end` why it ended. With `headers_only` the
// transfer ends after the final response's header block, so that no body is read. Whatever the end,
// what arrived is kept. A cancelled token ends it at once, before anything is sent when it is
// cancelled already.
void RunTransfer(const TransferHandles& handles, const Endpoint& endpoint, const HttpLimits& limits,
                 bool headers_only, TransferResult* result);

}  // namespace morvalin
