#pragma once
// A fresh directory for one test, under $TMPDIR (or /tmp when that is unset), removed with everything
// in it when the object goes away. Every test that needs files on disk takes its directory from here.
#include <string>
#include <string_view>

namespace morvalin::test {

class ScratchDir {
 public:
  // `prefix` names the directory ("<prefix>-XXXXXX") so that a leftover tells whose it was.
  explicit ScratchDir(std::string_view prefix = "morvalin-test");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // The directory without a trailing "/"; empty when it could not be made.
  const std::string& path() const { return path_; }
  // `name` inside the directory.
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// The directory temporary files of tests go to: $TMPDIR when set and not empty, else "/tmp".
std::string TestTempRoot();

}  // namespace morvalin::test
