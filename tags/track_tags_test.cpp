// Tags written into tracks built here from MP3 frames, read back by TagLib's own reader and by the
// tag's bytes: ID3v2.3, the title in UTF-16, the play page, the audio bytes untouched; files that have
// a title, are not audio or cannot be written are left as they are.
#include "tags/track_tags.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/urllinkframe.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "convert/flv_test_support.h"
#include "testsupport/scratch_dir.h"

namespace morvalin {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Forty 128 kbit/s MPEG-1 frames, each filled differently.
Bytes Audio() {
  std::vector<Bytes> frames;
  for (int i = 0; i < 40; ++i) frames.push_back(test::Mp3Frame(9, 3, 0, 0, 0, static_cast<uint8_t>(i)));
  return test::Concat(frames);
}

class TrackTagsTest : public ::testing::Test {
 protected:
  test::ScratchDir scratch_{"morvalin-tags"};
  const fs::path dir_{scratch_.path()};
};

TEST_F(TrackTagsTest, Mp3GetsAnId3v23TagInUtf16WithTitleAndPlayPageAndKeepsItsAudio) {
  // Characters that code page 936 lacks, one outside the basic plane.
  const std::string title = "Ünïcødé 舞曲 \xF0\x9F\x8E\xB5 remix";
  const std::string page = "http://www.sitea.example/play/20193.html";
  const fs::path file = dir_ / "track.mp3";
  const Bytes audio = Audio();
  WriteBytes(file, audio);
  ASSERT_EQ(WriteTrackTags(file.string(), {title, page}), TagOutcome::kWritten);

  const Bytes written = ReadBytes(file);
  ASSERT_GT(written.size(), audio.size() + 10);
  EXPECT_EQ(std::string(written.begin(), written.begin() + 3), "ID3");
  EXPECT_EQ(written[3], 3);  // ID3v2.3
  // The audio follows the tag (and its padding) byte for byte.
  EXPECT_TRUE(
      std::equal(audio.begin(), audio.end(), written.end() - static_cast<std::ptrdiff_t>(audio.size())));
  // TIT2's text encoding byte: 1, UTF-16 with a byte order mark.
  const std::string bytes(written.begin(), written.end());
  const std::size_t tit2 = bytes.find("TIT2");
  ASSERT_NE(tit2, std::string::npos);
  EXPECT_EQ(written[tit2 + 10], 1);

  TagLib::MPEG::File reader(file.c_str());
  ASSERT_TRUE(reader.isValid());
  EXPECT_EQ(reader.tag()->title().to8Bit(true), title);
  const auto frames = reader.ID3v2Tag()->frameListMap()["WOAS"];
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(dynamic_cast<TagLib::ID3v2::UrlLinkFrame*>(frames.front())->url().to8Bit(true), page);
  EXPECT_EQ(reader.audioProperties()->bitrate(), 128);
}

TEST_F(TrackTagsTest, AFileWithATitleKeepsItAndItsBytes) {
  const fs::path file = dir_ / "titled.mp3";
  WriteBytes(file, Audio());
  ASSERT_EQ(WriteTrackTags(file.string(), {"first", ""}), TagOutcome::kWritten);
  const Bytes before = ReadBytes(file);
  EXPECT_EQ(WriteTrackTags(file.string(), {"second", "http://www.siteb.example/play/1.html"}),
            TagOutcome::kHadTitle);
  EXPECT_EQ(ReadBytes(file), before);
}

TEST_F(TrackTagsTest, FilesThatAreNotAudioOrNotTaggedAreLeftAsTheyAre) {
  struct Case {
    const char* name;
    Bytes bytes;
    TagOutcome outcome;
  };
  const Bytes text = {'<', 'h', 't', 'm', 'l', '>', 'n', 'o', 't', ' ',
                      'f', 'o', 'u', 'n', 'd', '<', '/', 'h', '>'};
  const Case cases[] = {
      {"page.mp3", text, TagOutcome::kUnreadable},
      {"empty.mp3", {}, TagOutcome::kUnreadable},
      {"page.m4a", text, TagOutcome::kUnreadable},
      {"video.flv", Audio(), TagOutcome::kNotTagged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir_ / c.name;
    WriteBytes(file, c.bytes);
    EXPECT_EQ(WriteTrackTags(file.string(), {"title", "http://x.example/"}), c.outcome);
    EXPECT_EQ(ReadBytes(file), c.bytes);
  }
  EXPECT_EQ(WriteTrackTags((dir_ / "gone.mp3").string(), {"title", ""}), TagOutcome::kUnreadable);
  EXPECT_FALSE(fs::exists(dir_ / "gone.mp3"));
}

TEST_F(TrackTagsTest, AReadOnlyFileIsLeftAsItIs) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  const fs::path file = dir_ / "locked.mp3";
  const Bytes audio = Audio();
  WriteBytes(file, audio);
  fs::permissions(file, fs::perms::owner_read);
  EXPECT_EQ(WriteTrackTags(file.string(), {"title", ""}), TagOutcome::kWriteFailed);
  EXPECT_EQ(ReadBytes(file), audio);
}

}  // namespace
}  // namespace morvalin
