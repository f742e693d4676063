#pragma once
// Why a task failed, in the codes of engine_api/p2p.h (XL_FAIL_*), from what aria2 reports of a download
// that ended in an error.
//
// aria2 tells an error by a number (its documented exit status values, kept here as Aria2Error) and
// does not hand out the HTTP status of the reply: a status is kept in the code where aria2's error
// names it (404 and 401), 502 to 504 become 503, and any other error status becomes
// XL_FAIL_HTTP_STATUS alone (status 0: an HTTP error whose number is not known). aria2 reports a
// refused or broken connection as an unknown error; when nothing at all came from the server, that is
// taken as no connection.
#include <cstdint>

namespace morvalin::p2p {

// aria2's error codes (DownloadHandle::getErrorCode()), as its manual lists them.
enum class Aria2Error : std::int32_t {
  kFinished = 0,
  kUnknown = 1,
  kTimeOut = 2,
  kResourceNotFound = 3,
  kMaxFileNotFound = 4,
  kTooSlow = 5,
  kNetworkProblem = 6,
  kInProgress = 7,
  kCannotResume = 8,
  kNotEnoughDiskSpace = 9,
  kPieceLengthChanged = 10,
  kDuplicateDownload = 11,
  kDuplicateInfoHash = 12,
  kFileAlreadyExists = 13,
  kFileRenamingFailed = 14,
  kFileOpenError = 15,
  kFileCreateError = 16,
  kFileIoError = 17,
  kDirCreateError = 18,
  kNameResolveError = 19,
  kMetalinkParseError = 20,
  kFtpProtocolError = 21,
  kHttpProtocolError = 22,
  kHttpTooManyRedirects = 23,
  kHttpAuthFailed = 24,
  kBencodeParseError = 25,
  kBittorrentParseError = 26,
  kMagnetParseError = 27,
  kOptionError = 28,
  kHttpServiceUnavailable = 29,
  kJsonParseError = 30,
  kRemoved = 31,
  kChecksumError = 32,
};

// The fail code of a download that aria2 ended with `aria2_error`; `received_nothing` tells that no
// byte and no size ever came from the server. Never 0: an error without a known reason is
// XL_FAIL_UNKNOWN.
std::int32_t FailCodeOf(std::int32_t aria2_error, bool received_nothing);

}  // namespace morvalin::p2p
