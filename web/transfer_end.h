#pragma once
// How an HTTP request ended: what the client tells its caller besides the reply, so that a missing page,
// a server that refuses and one that stalls can be told apart.
namespace morvalin {

// Why a request ended, as far as the caller can act on it.
enum class TransferEnd {
  kComplete,        // the reply arrived whole with a status below 400
  kHttpStatus,      // the reply arrived whole, but its status says the request failed: 400 or above, or
                    // a redirect left unfollowed although redirects were to be followed (a loop of them,
                    // or a Location the client cannot follow)
  kBodyLimit,       // the body reached the size limit; what arrived up to it is returned
  kNoData,          // the connection stood, but nothing arrived for the idle time, or the reply was not
                    // over within the total time
  kNoConnection,    // no connection: none within the connect limit, or the host name was not found
  kRefused,         // the server's host refused the connection (nothing listens on the port)
  kTransportError,  // anything else on the way: the reply cut short, a broken TLS handshake, a reset;
                    // also the client's own failure (no libcurl handle, no memory)
  kCancelled,       // the caller's CancelToken was cancelled
  kBadAddress,      // the URL cannot be addressed; nothing was sent
};

// A short lower-case name for a TransferEnd ("complete", "http status", ...), for logs and messages.
const char* TransferEndName(TransferEnd end);

// How a request ended. After redirects, this is the last transfer's outcome.
struct HttpOutcome {
  TransferEnd end = TransferEnd::kTransportError;
  int status = 0;     // the last reply's status code; 0 when no status line arrived
  int curl_code = 0;  // libcurl's result of the last transfer (a CURLcode); 0 when it gave none
};

}  // namespace morvalin
