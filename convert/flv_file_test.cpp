// The tag walk on built inputs: truncation, corrupt size fields, the choice of writers and what each
// stream's outputs hold.
#include "convert/flv_file.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "convert/flv_test_support.h"
#include "testsupport/scratch_dir.h"

namespace morvalin {
namespace {

using test::Bytes;
using test::Concat;
using test::FlvBuilder;
using test::Mp3Frame;

struct Extraction {
  Status status;
  Warnings warnings;
  std::optional<FractionUInt32> true_rate, average_rate;
};

// Runs one extraction the way a caller would. The overwrite delegate gives the same answer for
// every path, ExtractStreams runs only if Open succeeded, and warnings and rates are collected
// even after an error.
Extraction Extract(const std::filesystem::path& input, bool audio, bool video = false,
                   bool time_codes = false, bool overwrite = true) {
  FLVFile flv;
  Extraction out;
  out.status = flv.Open(input, std::nullopt, [overwrite](const std::filesystem::path&) { return overwrite; });
  if (out.status.ok()) out.status = flv.ExtractStreams(audio, video, time_codes);
  out.warnings = flv.GetWarnings();
  out.true_rate = flv.TrueFrameRate();
  out.average_rate = flv.AverageFrameRate();
  return out;
}

TEST(FLVFileTest, TruncatedAtEveryByteKeepsTheCompleteAudioTags) {
  // Small MPEG-2 8 kbit/s frames keep the file short enough to cut at every position.
  const Bytes frame = Mp3Frame(1, 2, 1);  // 24 bytes
  FlvBuilder flv;
  // The builder follows each tag with a 4-byte previous-tag-size field, so subtracting 4 from the
  // running size gives the offset just past the tag's data.
  std::vector<std::pair<size_t, Bytes>> audio_tags;  // end offset of the tag's data, payload
  // Type 18 is neither audio nor video, so the walk skips it; it only moves the later offsets.
  flv.Tag(18, Bytes(9, 2));
  for (int i = 0; i < 4; ++i) {
    flv.Video(test::kSorensonInterFrame, Bytes(7, 1), static_cast<uint32_t>(i * 40));
    Bytes payload = Concat({frame, frame});
    flv.Audio(0x22, payload, static_cast<uint32_t>(i * 48));
    audio_tags.emplace_back(flv.bytes().size() - 4, payload);
  }
  const Bytes& full = flv.bytes();
  test::ScratchDir dir;
  // Each cut length writes a fresh prefix. The old mp3 is removed first, so the existence check
  // below reflects this run alone.
  for (size_t cut = 0; cut <= full.size(); ++cut) {
    SCOPED_TRACE(cut);
    test::WriteFile(dir.File("cut.flv"), Bytes(full.begin(), full.begin() + static_cast<long>(cut)));
    std::filesystem::remove(dir.File("cut.mp3"));
    Extraction out = Extract(dir.File("cut.flv"), true);
    // Cuts of 4 to 8 bytes fall inside the header after the signature. They reach the ok branch
    // below, with no output.
    if (cut < 4) {
      EXPECT_EQ(out.status.message(), "This isn't a FLV file.");
      continue;
    }
    ASSERT_TRUE(out.status.ok()) << out.status.message();
    std::vector<Bytes> complete;
    for (const auto& [end, payload] : audio_tags) {
      // An audio tag is expected in full once its data ends at or before the cut. ReadTag drops
      // any tag whose data runs past the end, so partial payloads never appear.
      if (end <= cut) complete.push_back(payload);
    }
    // The mp3 exists only when some audio tag is complete, because the writer is created only for
    // a tag whose whole data is present.
    ASSERT_EQ(std::filesystem::exists(dir.File("cut.mp3")), !complete.empty());
    if (!complete.empty()) {
      EXPECT_EQ(test::ReadFile(dir.File("cut.mp3")), Concat(complete));
    }
  }
}

TEST(FLVFileTest, RandomlyDamagedFilesEndCleanly) {
  // A file with every kind of stream, damaged at random bytes: each run must end with success or one of
  // the converter's errors, and an error must leave no output behind.
  FlvBuilder flv;
  // One tag of each stream kind, plus a tag of type 18, so damage can reach every writer and the
  // tag walk.
  flv.Tag(18, Bytes(20, 2))
      .Video(0x17, {0, 0, 0, 0, 1, 0x64, 0, 0x1F, 0xFF, 0xE1, 0, 2, 0x67, 1, 1, 0, 1, 0x68}, 0)
      .Audio(test::kMp3Audio, Concat({Mp3Frame(9), Mp3Frame(10)}), 0)
      .Video(0x27, {1, 0, 0, 0, 0, 0, 0, 3, 0x41, 1, 2}, 40)
      .Audio(test::kMp3Audio, Mp3Frame(9), 26)
      .Video(0x15, {0x11, 0, 0, 2, 0, 0x46, 1, 1}, 80)
      .Audio(test::kAacAudio, {0, 0x12, 0x10}, 52);
  const Bytes original = flv.bytes();
  const std::set<std::string> known = {"This isn't a FLV file.",         "Unsupported AAC profile.",
                                       "Invalid AAC sample rate index.", "Invalid AAC channel configuration.",
                                       "AAC frame too long for ADTS.",   "Invalid Speex data.",
                                       "Packet exceeds maximum size."};
  // A fixed seed makes every run repeat the same damage from one test run to the next.
  std::mt19937 random(20240611);
  test::ScratchDir dir;
  for (int run = 0; run < 300; ++run) {
    Bytes damaged = original;
    // One to four random bytes are overwritten. A write may hit the same byte twice or store the
    // value already there.
    int flips = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < flips; ++i) damaged[random() % damaged.size()] = static_cast<uint8_t>(random());
    // The directory is emptied each run, so outputs left by a successful run do not count against
    // a later failing one.
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directories(dir.path());
    test::WriteFile(dir.File("d.flv"), damaged);
    Extraction out = Extract(dir.File("d.flv"), true, true, true);
    if (!out.status.ok()) {
      EXPECT_TRUE(known.count(out.status.message())) << out.status.message();
      // Exactly one entry, the damaged input, must remain: any error deletes every output.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << run;
    }
  }
}

// Sets the 24-bit data size of the tag whose header starts at `at`.
void SetDataSize(Bytes& flv, size_t at, uint32_t size) {
  // The 24-bit big-endian size sits in bytes 1 to 3 of the 11-byte tag header, after the type
  // byte.
  flv[at + 1] = static_cast<uint8_t>(size >> 16);
  flv[at + 2] = static_cast<uint8_t>(size >> 8);
  flv[at + 3] = static_cast<uint8_t>(size);
}

TEST(FLVFileTest, CorruptSizeFieldsEndOrSkipWithoutFailing) {
  const Bytes a = Concat({Mp3Frame(9)}), b = Concat({Mp3Frame(9), Mp3Frame(9)});
  FlvBuilder base;
  base.Audio(test::kMp3Audio, a);
  // The offset of the second tag's header: the builder's output so far is the file header plus the
  // first tag and its trailing size field.
  const size_t second_tag = base.bytes().size();
  base.Audio(test::kMp3Audio, b);
  const size_t third_tag = base.bytes().size();
  base.Audio(test::kMp3Audio, a);

  struct Case {
    const char* name;
    std::function<void(Bytes&)> corrupt;
    std::optional<Bytes> expected;  // none: no output file
  };
  const Case cases[] = {
      {"size larger than the file", [&](Bytes& f) { SetDataSize(f, second_tag, 0xFFFFFF); }, a},
      {"size one past the end",
       [&](Bytes& f) { SetDataSize(f, third_tag, static_cast<uint32_t>(f.size() - third_tag - 11 + 1)); },
       Concat({a, b})},
      {"zero-size tag is passed over",
       [&](Bytes& f) {
         // Eleven header bytes with type 8 and size 0, then a previous-tag-size field of 11.
         // ReadTag passes over it without reading data, and all three real tags still arrive.
         Bytes empty = {8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 11};
         f.insert(f.begin() + static_cast<long>(second_tag), empty.begin(), empty.end());
       },
       Concat({a, b, a})},
      {"header size past the end", [](Bytes& f) { f[5] = 0x7F; }, std::nullopt},
      {"header cut short", [](Bytes& f) { f.resize(7); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir dir;
    Bytes file = base.bytes();
    c.corrupt(file);
    test::WriteFile(dir.File("bad.flv"), file);
    Extraction out = Extract(dir.File("bad.flv"), true);
    EXPECT_TRUE(out.status.ok()) << out.status.message();
    ASSERT_EQ(std::filesystem::exists(dir.File("bad.mp3")), c.expected.has_value());
    if (c.expected) {
      EXPECT_EQ(test::ReadFile(dir.File("bad.mp3")), *c.expected);
    }
  }
}

TEST(FLVFileTest, LargeMp3TagIsStreamedInPieces) {
  // One tag of 200 frames (83 kB, several read buffers) whose last frame changes the bitrate: the tag
  // crosses the 65536-byte mark, so the change still gets a Xing frame in front.
  std::vector<Bytes> frames(199, Mp3Frame(9));
  frames.push_back(Mp3Frame(10));
  Bytes audio = Concat(frames);
  FlvBuilder flv;
  flv.Audio(test::kMp3Audio, audio).Audio(test::kMp3Audio, Mp3Frame(9));
  test::ScratchDir dir;
  test::WriteFile(dir.File("big.flv"), flv.bytes());
  Extraction out = Extract(dir.File("big.flv"), true);
  ASSERT_TRUE(out.status.ok()) << out.status.message();
  Bytes mp3 = test::ReadFile(dir.File("big.mp3"));
  // 208 bytes in front of the audio, the whole first tag, then the second tag's 417-byte frame.
  ASSERT_EQ(mp3.size(), 208 + audio.size() + 417);
  EXPECT_EQ(test::Text(mp3, 36, 4), "Xing");
  // Byte 47 is compared with 201, which counts the frames of both tags.
  EXPECT_EQ(mp3[44 + 3], 201);  // frames
  EXPECT_EQ(Bytes(mp3.begin() + 208, mp3.end()), Concat({audio, Mp3Frame(9)}));
}

TEST(FLVFileTest, AudioFormatChoosesTheWriterOrAWarning) {
  struct Case {
    uint8_t media_info;
    const char* output;  // file extension written, or nullptr
    const char* warning;
  };
  // The high nibble is the sound format, e.g. 0x2E is 2 and 0xE2 is 14, both MP3. 0x0E is format
  // 0, which is written as WAV with a warning about byte order.
  const Case cases[] = {
      {0x2E, ".mp3", nullptr},
      {0xE2, ".mp3", nullptr},  // MP3 8 kHz
      {0x3F, ".wav", nullptr},
      {0x0E, ".wav", "PCM byte order unspecified, assuming little endian."},
      {0xBE, ".spx", nullptr},
      {0x1E, nullptr, "Unable to extract audio (ADPCM is unsupported)."},
      {0x4E, nullptr, "Unable to extract audio (Nellymoser is unsupported)."},
      {0x5E, nullptr, "Unable to extract audio (Nellymoser is unsupported)."},
      {0x7E, nullptr, "Unable to extract audio (format=7 is unsupported)."},
      {0xFE, nullptr, "Unable to extract audio (format=15 is unsupported)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.media_info});
    test::ScratchDir dir;
    FlvBuilder flv;
    flv.Audio(c.media_info, Bytes(40, 3));
    test::WriteFile(dir.File("in.flv"), flv.bytes());
    Extraction out = Extract(dir.File("in.flv"), true);
    ASSERT_TRUE(out.status.ok()) << out.status.message();
    EXPECT_EQ(out.warnings, c.warning ? Warnings{c.warning} : Warnings{});
    size_t files = std::distance(std::filesystem::directory_iterator(dir.path()), {});
    // The input file plus one output, or the input alone when the format is refused with a
    // warning.
    EXPECT_EQ(files, c.output ? 2u : 1u);
    if (c.output) {
      EXPECT_TRUE(std::filesystem::exists(dir.File(std::string("in") + c.output)));
    }
  }
}

// The rate, sample size and channel bits of the media-info byte reach the WAV header; a part block at
// the end of a chunk is dropped.
TEST(FLVFileTest, PcmMediaInfoBitsSetTheWavFormat) {
  struct Case {
    uint8_t media_info;
    uint32_t rate;
    uint16_t channels, bits;
  };
  const Case cases[] = {
      {0x3F, 44100, 2, 16}, {0x3E, 44100, 1, 16}, {0x3D, 44100, 2, 8},
      {0x38, 22050, 1, 8},  {0x37, 11025, 2, 16}, {0x30, 5512, 1, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.media_info});
    test::ScratchDir dir;
    FlvBuilder flv;
    flv.Audio(c.media_info, Bytes(41, 3));
    test::WriteFile(dir.File("in.flv"), flv.bytes());
    ASSERT_TRUE(Extract(dir.File("in.flv"), true).status.ok());
    const Bytes wav = test::ReadFile(dir.File("in.wav"));
    ASSERT_GE(wav.size(), 44u);
    const uint16_t block = static_cast<uint16_t>(c.channels * c.bits / 8);
    EXPECT_EQ(test::LE16(wav, 22), c.channels);
    EXPECT_EQ(test::LE32(wav, 24), c.rate);
    EXPECT_EQ(test::LE32(wav, 28), c.rate * block);
    EXPECT_EQ(test::LE16(wav, 32), block);
    EXPECT_EQ(test::LE16(wav, 34), c.bits);
    // Only whole blocks of the 41 data bytes are kept: with a 4-byte block that is 40, with a
    // 1-byte block all 41.
    EXPECT_EQ(test::LE32(wav, 40), 41u / block * block);
  }
}

TEST(FLVFileTest, TheFirstAudioTagFixesTheWriterForTheWholeStream) {
  test::ScratchDir dir;
  FlvBuilder flv;
  // The second tag's media info names another format. The writer chosen at the first tag still
  // takes its frame as MP3 and raises no warning.
  flv.Audio(test::kMp3Audio, Mp3Frame(9)).Audio(test::kNellymoserAudio, Mp3Frame(9));
  test::WriteFile(dir.File("in.flv"), flv.bytes());
  Extraction out = Extract(dir.File("in.flv"), true);
  ASSERT_TRUE(out.status.ok());
  EXPECT_TRUE(out.warnings.empty());
  EXPECT_EQ(test::ReadFile(dir.File("in.mp3")), Concat({Mp3Frame(9), Mp3Frame(9)}));
}

TEST(FLVFileTest, DeclinedOverwriteLeavesTheFileAndWritesNothing) {
  test::ScratchDir dir;
  FlvBuilder flv;
  flv.Audio(test::kMp3Audio, Mp3Frame(9));
  test::WriteFile(dir.File("in.flv"), flv.bytes());
  test::WriteFile(dir.File("in.mp3"), Bytes{1, 2, 3});
  // The delegate answers false, so the existing three-byte file must be left as it was and the
  // status is still ok.
  Extraction out = Extract(dir.File("in.flv"), true, false, false, /*overwrite=*/false);
  ASSERT_TRUE(out.status.ok());
  EXPECT_EQ(test::ReadFile(dir.File("in.mp3")), (Bytes{1, 2, 3}));
}

TEST(FLVFileTest, VideoCodecsChooseTheWriterOrAWarning) {
  struct Case {
    uint8_t media_info;
    std::vector<std::string> outputs;
    const char* warning;
  };
  // The low nibble is the codec id. 0x15 (id 5) writes a second AVI for the alpha frames, 0x17 (id
  // 7) writes a raw .264 stream.
  const Case cases[] = {
      {0x12, {"in.avi"}, nullptr},
      {0x14, {"in.avi"}, nullptr},
      {0x15, {"in.avi", "in.alpha.avi"}, nullptr},
      {0x17, {"in.264"}, nullptr},
      {0x13, {}, "Unable to extract video (Screen is unsupported)."},
      {0x16, {}, "Unable to extract video (Screen2 is unsupported)."},
      {0x18, {}, "Unable to extract video (codecID=8 is unsupported)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.media_info});
    test::ScratchDir dir;
    FlvBuilder flv;
    flv.Video(c.media_info, Bytes(12, 0));
    test::WriteFile(dir.File("in.flv"), flv.bytes());
    Extraction out = Extract(dir.File("in.flv"), false, true);
    ASSERT_TRUE(out.status.ok()) << out.status.message();
    EXPECT_EQ(out.warnings, c.warning ? Warnings{c.warning} : Warnings{});
    for (const auto& name : c.outputs) EXPECT_TRUE(std::filesystem::exists(dir.File(name))) << name;
    // Only the listed outputs may appear next to the input; a refused codec leaves the input
    // alone.
    EXPECT_EQ(static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir.path()), {})),
              1 + c.outputs.size());
  }
}

TEST(FLVFileTest, TimeCodesAndFrameRatesSkipInfoFrames) {
  test::ScratchDir dir;
  FlvBuilder flv;
  const uint32_t stamps[] = {0, 33, 67, 100, 133, 167, 200};
  for (uint32_t ts : stamps) {
    flv.Video(test::kSorensonInterFrame, Bytes(5, 0), ts);
    // 0x52 has frame type 5, so ReadTag skips it before the time stamp is recorded.
    flv.Video(0x52, Bytes(5, 0), ts + 1);  // info frame: neither a time code nor a frame
  }
  test::WriteFile(dir.File("in.flv"), flv.bytes());
  Extraction out = Extract(dir.File("in.flv"), false, false, true);
  ASSERT_TRUE(out.status.ok());
  EXPECT_EQ(test::ReadFile(dir.File("in.txt")),
            Bytes(std::string_view("# timecode format v2\n0\n33\n67\n100\n133\n167\n200\n").begin(),
                  std::string_view("# timecode format v2\n0\n33\n67\n100\n133\n167\n200\n").end()));
  ASSERT_TRUE(out.average_rate && out.true_rate);
  // Seven pictures from 0 to 200 ms give 6 intervals, i.e. 6 frames in 0.2 s = 30/1.
  EXPECT_EQ(*out.average_rate, (FractionUInt32{30, 1}));  // 6 intervals in 200 ms
  EXPECT_EQ(*out.true_rate, (FractionUInt32{30, 1}));     // d = 33: 6 intervals of 33 or 34 in 200 ms
}

TEST(FLVFileTest, ErrorRemovesTheOutputsOfEveryUnfinishedWriter) {
  test::ScratchDir dir;
  FlvBuilder flv;
  // The AAC configuration in the fourth tag fails only after video and audio outputs already hold
  // data, so the deletion covers every stream's files.
  flv.Video(0x17, {0, 0, 0, 0, 1, 0x64, 0, 0x1F, 0xFF, 0xE0, 0}, 0)  // H.264 configuration
      .Audio(test::kAacAudio, {0, 0x12, 0x10})
      .Video(0x27, {1, 0, 0, 0, 0, 0, 0, 2, 0x41, 0x9A}, 40)
      .Audio(test::kAacAudio, {0, 0x17, 0x80});  // sampling-frequency index 14
  test::WriteFile(dir.File("in.flv"), flv.bytes());
  Extraction out = Extract(dir.File("in.flv"), true, true, true);
  EXPECT_EQ(out.status.message(), "Invalid AAC sample rate index.");
  // Only the input remains: the video, audio and time-code outputs were all removed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
}  // namespace morvalin
