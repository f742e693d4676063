#include "p2p/fail_codes.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine_api/p2p.h"

namespace morvalin::p2p {
namespace {

TEST(FailCodesTest, MapsAria2ErrorsToTheBoundaryCodes) {
  struct Case {
    Aria2Error error;
    bool received_nothing;
    std::int32_t expected;
  };
  const std::vector<Case> cases = {
      {Aria2Error::kResourceNotFound, true, XL_FAIL_HTTP_STATUS + 404},
      {Aria2Error::kMaxFileNotFound, true, XL_FAIL_HTTP_STATUS + 404},
      {Aria2Error::kHttpAuthFailed, true, XL_FAIL_HTTP_STATUS + 401},
      {Aria2Error::kHttpServiceUnavailable, true, XL_FAIL_HTTP_STATUS + 503},
      // Any other error status: an HTTP failure whose number aria2 does not tell.
      {Aria2Error::kHttpProtocolError, true, XL_FAIL_HTTP_STATUS},
      {Aria2Error::kNetworkProblem, false, XL_FAIL_NO_CONNECTION},
      {Aria2Error::kTimeOut, true, XL_FAIL_TIMEOUT},
      {Aria2Error::kTooSlow, false, XL_FAIL_TOO_SLOW},
      {Aria2Error::kNameResolveError, true, XL_FAIL_NAME_NOT_RESOLVED},
      {Aria2Error::kDirCreateError, true, XL_FAIL_FILE_WRITE},
      {Aria2Error::kFileCreateError, true, XL_FAIL_FILE_WRITE},
      {Aria2Error::kFileIoError, false, XL_FAIL_FILE_WRITE},
      {Aria2Error::kFileOpenError, false, XL_FAIL_FILE_WRITE},
      {Aria2Error::kNotEnoughDiskSpace, false, XL_FAIL_DISK_FULL},
      {Aria2Error::kDuplicateDownload, true, XL_FAIL_FILE_IN_USE},
      {Aria2Error::kFileAlreadyExists, true, XL_FAIL_FILE_IN_USE},
      {Aria2Error::kFileRenamingFailed, true, XL_FAIL_FILE_IN_USE},
      {Aria2Error::kRemoved, false, XL_FAIL_REMOVED},
      // A refused connection is an unknown error to aria2: with nothing received it is no connection.
      {Aria2Error::kUnknown, true, XL_FAIL_NO_CONNECTION},
      {Aria2Error::kUnknown, false, XL_FAIL_UNKNOWN},
      {Aria2Error::kCannotResume, false, XL_FAIL_UNKNOWN},
      {Aria2Error::kChecksumError, false, XL_FAIL_UNKNOWN},
      // A failed download always has a reason, also when aria2 gave none or one it did not list.
      {Aria2Error::kFinished, true, XL_FAIL_UNKNOWN},
      {static_cast<Aria2Error>(999), false, XL_FAIL_UNKNOWN},
      {static_cast<Aria2Error>(-1), false, XL_FAIL_UNKNOWN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FailCodeOf(static_cast<std::int32_t>(c.error), c.received_nothing), c.expected)
        << static_cast<int>(c.error) << " received nothing: " << c.received_nothing;
  }
}

}  // namespace
}  // namespace morvalin::p2p
