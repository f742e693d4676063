/*
 * Turns an aria2 error number into an XL_FAIL_* code. HTTP errors whose status aria2 implies carry
 * that status added to XL_FAIL_HTTP_STATUS. Other errors fall into network, file, disk and removal
 * groups, and any other number becomes XL_FAIL_UNKNOWN.
 */
#include "p2p/fail_codes.h"

#include "engine_api/p2p.h"

namespace morvalin::p2p {

std::int32_t FailCodeOf(std::int32_t aria2_error, bool received_nothing) {
  // Any int may reach the switch; numbers that the enum does not list fall to default.
  switch (static_cast<Aria2Error>(aria2_error)) {
    case Aria2Error::kResourceNotFound:
    case Aria2Error::kMaxFileNotFound:
      return XL_FAIL_HTTP_STATUS + 404;
    case Aria2Error::kHttpAuthFailed:
      return XL_FAIL_HTTP_STATUS + 401;
    // aria2 reports 502 to 504 alike, so all three become 503 here.
    case Aria2Error::kHttpServiceUnavailable:
      return XL_FAIL_HTTP_STATUS + 503;
    case Aria2Error::kHttpProtocolError:
      return XL_FAIL_HTTP_STATUS;
    case Aria2Error::kNetworkProblem:
      return XL_FAIL_NO_CONNECTION;
    case Aria2Error::kTimeOut:
      return XL_FAIL_TIMEOUT;
    case Aria2Error::kTooSlow:
      return XL_FAIL_TOO_SLOW;
    case Aria2Error::kNameResolveError:
      return XL_FAIL_NAME_NOT_RESOLVED;
    case Aria2Error::kFileOpenError:
    case Aria2Error::kFileCreateError:
    case Aria2Error::kFileIoError:
    case Aria2Error::kDirCreateError:
      return XL_FAIL_FILE_WRITE;
    case Aria2Error::kNotEnoughDiskSpace:
      return XL_FAIL_DISK_FULL;
    case Aria2Error::kDuplicateDownload:
    case Aria2Error::kFileAlreadyExists:
    case Aria2Error::kFileRenamingFailed:
      return XL_FAIL_FILE_IN_USE;
    case Aria2Error::kRemoved:
      return XL_FAIL_REMOVED;
    case Aria2Error::kUnknown:
      // A refused, reset or unreachable connection ends as an unknown error in aria2.
      return received_nothing ? XL_FAIL_NO_CONNECTION : XL_FAIL_UNKNOWN;
    // kFinished (0) lands here too, so a failed task never gets fail code 0.
    default:
      return XL_FAIL_UNKNOWN;
  }
}

}  // namespace morvalin::p2p
