/*
 * Creates each test's scratch directory with mkdtemp under TestTempRoot(), and deletes the whole
 * tree on destruction, but only when creation succeeded.
 */
#include "testsupport/scratch_dir.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace morvalin::test {

std::string TestTempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? std::string(tmp) : std::string("/tmp");
}

ScratchDir::ScratchDir(std::string_view prefix) {
  std::string pattern = TestTempRoot() + "/" + std::string(prefix) + "-XXXXXX";
  // mkdtemp rewrites the six X in the pattern in place; when it fails, path_ stays empty and the
  // destructor removes nothing.
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace morvalin::test
