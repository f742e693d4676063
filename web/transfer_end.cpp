/*
 * Maps each TransferEnd to a fixed lower-case name for logs. Since the switch has no default, a
 * value outside the listed enumerators falls through to "unknown".
 */
#include "web/transfer_end.h"

namespace morvalin {

const char* TransferEndName(TransferEnd end) {
  switch (end) {
    case TransferEnd::kComplete:
      return "complete";
    case TransferEnd::kHttpStatus:
      return "http status";
    case TransferEnd::kBodyLimit:
      return "body limit";
    case TransferEnd::kNoData:
      return "no data in time";
    case TransferEnd::kNoConnection:
      return "no connection";
    case TransferEnd::kRefused:
      return "refused";
    case TransferEnd::kTransportError:
      return "transport error";
    case TransferEnd::kCancelled:
      return "cancelled";
    case TransferEnd::kBadAddress:
      return "bad address";
  }
  return "unknown";
}

}  // namespace morvalin
