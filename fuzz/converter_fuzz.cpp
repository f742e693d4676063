// The converter program on an input file, as the main program runs it: the first byte of the input
// picks the switches (and whether an output is already there to prompt for), the rest is the file.
// Besides the sanitizers' checks, a run must end with 0 or 1, leave no output behind when it fails, and
// write no more than a bounded multiple of its input.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "convert/program.h"

namespace {

namespace fs = std::filesystem;

// The largest output a legitimate input gives is a few times its size (start codes for one-byte NAL
// length fields, two AVI files with an index entry per VP6 alpha frame); past that the converter is
// writing something it never read.
constexpr std::uintmax_t kGrowthFactor = 8;
constexpr std::uintmax_t kGrowthAllowance = 64 * 1024;

// Switch bits of the first byte.
constexpr std::uint8_t kAudio = 0x01;
constexpr std::uint8_t kVideo = 0x02;
constexpr std::uint8_t kTimeCodes = 0x04;
constexpr std::uint8_t kOverwrite = 0x08;
constexpr std::uint8_t kBesideInput = 0x10;     // no -d: outputs beside the input
constexpr std::uint8_t kAnswerYes = 0x20;       // the answer to an overwrite prompt
constexpr std::uint8_t kExistingOutput = 0x40;  // an output file is there before the run

struct Scratch {
  Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/morvalin-converter-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    console = std::fopen("/dev/null", "w");
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root;
  std::FILE* console = nullptr;
};

Scratch& TheScratch() {
  static Scratch scratch;
  return scratch;
}

void WriteFile(const fs::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t switches = data[0];
  Scratch& scratch = TheScratch();
  const fs::path work = scratch.root / "run";
  const fs::path input = work / "input.flv";
  const fs::path output_dir = (switches & kBesideInput) ? work : work / "out";
  fs::create_directories(output_dir);
  WriteFile(input, data + 1, size - 1);
  const fs::path existing = output_dir / "input.mp3";
  if (switches & kExistingOutput) WriteFile(existing, data, 1);

  std::vector<std::string> args;
  if (switches & kAudio) args.emplace_back("-a");
  if (switches & kVideo) args.emplace_back("-v");
  if (switches & kTimeCodes) args.emplace_back("-t");
  if (switches & kOverwrite) args.emplace_back("-o");
  if (!(switches & kBesideInput)) {
    args.emplace_back("-d");
    args.push_back(output_dir.string());
  }
  args.push_back(input.string());
  const int answer = (switches & kAnswerYes) ? 'y' : 'n';
  morvalin::Program program(scratch.console, [answer] { return answer; });
  const int code = program.Main(args);
  if (code != 0 && code != 1) {
    std::fprintf(stderr, "exit code %d\n", code);
    std::abort();
  }

  std::uintmax_t written = 0;
  for (const auto& entry : fs::recursive_directory_iterator(work)) {
    if (!entry.is_regular_file() || entry.path() == input) continue;
    const bool untouched_existing = entry.path() == existing && entry.file_size() == 1;
    if (code == 1 && !untouched_existing) {
      std::fprintf(stderr, "a failed run left %s behind\n", entry.path().c_str());
      std::abort();
    }
    written += entry.file_size();
  }
  if (written > kGrowthFactor * (size - 1) + kGrowthAllowance) {
    std::fprintf(stderr, "%ju bytes written from an input of %zu\n", written, size - 1);
    std::abort();
  }
  fs::remove_all(work);
  return 0;
}
