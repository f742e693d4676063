// The main window tags a finished track on a thread of its own: a real MP3 gets its title and play page;
// a file that is not audio stays as it was and the run log says so.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/global_objects.h"
#include "app/main_window.h"
#include "convert/flv_test_support.h"
#include "engine/fake_engine.h"
#include "platform/code_page.h"
#include "tasks/run_log.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/test_application.h"

namespace morvalin::test {
namespace {

namespace fs = std::filesystem;

// Opens in binary mode so the bytes compare exactly, with no newline translation.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes each UTF-16 code unit low byte first, so u'A' (0x0041) becomes "A\0". The test searches
// the tagged file for the title in this byte order.
std::string Utf16Le(const std::u16string& text) {
  std::string out;
  for (char16_t unit : text) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  }
  return out;
}

TEST(TrackTagging, AFinishedMp3GetsItsTitleAndANonAudioFileALogEntry) {
  TestApplication();
  ScratchDir run("morvalin-tagging");
  FakeEngine engine;
  GlobalObjects globals;
  MainWindow window(globals, engine, run.path());
  const fs::path music = fs::path(run.path()) / "DJ 舞曲";
  fs::create_directories(music);
  std::vector<Bytes> frames;
  // Twenty frames with distinct last arguments make a file the tagger takes as audio, and their
  // concatenation is the exact byte run expected at the end of the tagged file.
  for (int i = 0; i < 20; ++i) frames.push_back(Mp3Frame(9, 3, 0, 0, 0, static_cast<uint8_t>(i)));
  const Bytes audio = Concat(frames);
  std::ofstream(music / "舞曲 一.mp3", std::ios::binary)
      .write(reinterpret_cast<const char*>(audio.data()), static_cast<std::streamsize>(audio.size()));
  // HTML text under an .mp3 name is not audio, so it must come back unchanged and leave a
  // kTagFailed entry.
  std::ofstream(music / "page.mp3") << "<html>not found</html>";

  // The UTF-8 paths are converted to GBK before they reach TagTrack, and the second file is given
  // no page URL.
  window.TagTrack(Utf8ToGbk((music / "舞曲 一.mp3").string()), "http://www.sitea.example/play/1.html");
  window.TagTrack(Utf8ToGbk((music / "page.mp3").string()), "");
  // Waits up to 30000 ms for the tagging thread, then runs the pending events before the files and
  // the log are read.
  ASSERT_TRUE(window.WaitForTagging(30000));
  QApplication::processEvents();

  const std::string tagged = ReadAll(music / "舞曲 一.mp3");
  // An ID3 header whose fourth byte is the major version 3, placed at the very start of the file.
  EXPECT_EQ(tagged.substr(0, 4), std::string("ID3\x03", 4));
  EXPECT_NE(tagged.find(Utf16Le(u"舞曲 一")), std::string::npos);
  EXPECT_NE(tagged.find("http://www.sitea.example/play/1.html"), std::string::npos);
  // The original audio must follow the tag untouched, as the last bytes of the file.
  EXPECT_EQ(tagged.substr(tagged.size() - audio.size()), std::string(audio.begin(), audio.end()));

  EXPECT_EQ(ReadAll(music / "page.mp3"), "<html>not found</html>");
  const auto& entries = window.Log().Entries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back().kind, LogKind::kTagFailed);
  EXPECT_NE(entries.back().text.find((music / "page.mp3").string()), std::string::npos);
  window.OnMainWindowDestroying();
}

}  // namespace
}  // namespace morvalin::test
