// The bytes the audio writers other than MP3 produce: ADTS, Ogg Speex, RIFF WAVE.
#include <gtest/gtest.h>

#include "convert/aac_writer.h"
#include "convert/flv_test_support.h"
#include "convert/speex_writer.h"
#include "convert/wav_writer.h"
#include "testsupport/scratch_dir.h"

namespace morvalin {
namespace {

using test::Bytes;
using test::Concat;
using test::LE16;
using test::LE32;
using test::Text;

TEST(AACWriterTest, RawFramesGetAnAdtsHeaderFromTheConfiguration) {
  test::ScratchDir dir;
  AACWriter writer(dir.File("a.aac"));
  ASSERT_TRUE(writer.Open().ok());
  // AudioSpecificConfig 0x12 0x10: object type 2 (LC), index 4 (44100 Hz), 2 channels.
  ASSERT_TRUE(writer.WriteChunk(Bytes{0, 0x12, 0x10}, 0).ok());
  // With the packet-type byte the chunk is 94 bytes, so the frame length is 7 + 93 = 100.
  Bytes payload(93, 0xAB);
  ASSERT_TRUE(writer.WriteChunk(Concat({{1}, payload}), 0).ok());
  ASSERT_TRUE(writer.Finish().ok());
  // frame length 100 = 0b0000_0110_0100_ over bits 30..42
  Bytes header = {0xFF, 0xF1, 0x50, 0x80, 0x0C, 0x9F, 0xFC};
  // The configuration chunk adds no bytes, so the file is exactly one header and the payload.
  EXPECT_EQ(test::ReadFile(dir.File("a.aac")), Concat({header, payload}));
}

TEST(AACWriterTest, InvalidConfigurationsAreErrors) {
  struct Case {
    Bytes config;
    const char* error;
  };
  // A leading 0 marks each chunk as configuration; the error comes back from WriteChunk itself.
  const Case cases[] = {
      {{0, 0x00, 0x00}, "Unsupported AAC profile."},            // object type 0
      {{0, 0x2A, 0x10}, "Unsupported AAC profile."},            // object type 5 (SBR)
      {{0}, "Unsupported AAC profile."},                        // no configuration bytes at all
      {{0, 0x16, 0x90}, "Invalid AAC sample rate index."},      // index 13
      {{0, 0x12, 0x38}, "Invalid AAC channel configuration."},  // 7 channels
  };
  for (const Case& c : cases) {
    test::ScratchDir dir;
    AACWriter writer(dir.File("a.aac"));
    ASSERT_TRUE(writer.Open().ok());
    EXPECT_EQ(writer.WriteChunk(c.config, 0).message(), c.error);
  }
}

TEST(AACWriterTest, FrameLongerThanAdtsCanDescribeIsAnError) {
  test::ScratchDir dir;
  AACWriter writer(dir.File("a.aac"));
  ASSERT_TRUE(writer.Open().ok());
  ASSERT_TRUE(writer.WriteChunk(Bytes{0, 0x12, 0x10}, 0).ok());
  // A chunk of 8185 bytes gives 7 + 8184 = 8191, the largest length the field holds. One more byte
  // gives 8192. The writer keeps accepting chunks after that error.
  EXPECT_TRUE(writer.WriteChunk(Concat({{1}, Bytes(8191 - 7, 1)}), 0).ok());  // 13-bit length: 8191
  EXPECT_EQ(writer.WriteChunk(Concat({{1}, Bytes(8191 - 6, 1)}), 0).message(),
            "AAC frame too long for ADTS.");
  EXPECT_EQ(writer.WriteChunk(Concat({{1}, Bytes(200000, 1)}), 0).message(), "AAC frame too long for ADTS.");
}

// The Ogg checksum computed bit by bit over a page with its checksum field zeroed.
uint32_t BitwiseOggCrc(Bytes page) {
  // Bytes 22 to 25 hold the checksum, which Ogg computes over the page with that field zeroed.
  page[22] = page[23] = page[24] = page[25] = 0;
  // Ogg's CRC-32: starts at zero, shifts left through each byte's bits from the top, with no final
  // inversion.
  uint32_t crc = 0;
  for (uint8_t byte : page) {
    crc ^= uint32_t{byte} << 24;
    for (int i = 0; i < 8; ++i) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

struct OggPage {
  uint8_t flags;
  uint64_t granule;
  uint32_t serial, sequence;
  std::vector<size_t> packet_sizes;
  Bytes data;
};

// Splits an Ogg stream into pages, checking each page's checksum.
std::vector<OggPage> ParseOgg(const Bytes& file) {
  std::vector<OggPage> pages;
  size_t at = 0;
  // Fixed header of 27 bytes: flags at 5, 64-bit granule at 6, serial at 14, sequence at 18,
  // checksum at 22, segment count at 26, then one lacing value per segment.
  while (at < file.size()) {
    EXPECT_EQ(Text(file, at, 4), "OggS");
    OggPage page;
    page.flags = file[at + 5];
    page.granule = LE32(file, at + 6) | (uint64_t{LE32(file, at + 10)} << 32);
    page.serial = LE32(file, at + 14);
    page.sequence = LE32(file, at + 18);
    size_t segments = file[at + 26];
    size_t data_size = 0, packet = 0;
    for (size_t i = 0; i < segments; ++i) {
      uint8_t lace = file[at + 27 + i];
      data_size += lace;
      packet += lace;
      // A lacing value under 255 closes a packet, so a 300-byte packet laces as 255 then 45.
      if (lace < 255) {
        page.packet_sizes.push_back(packet);
        packet = 0;
      }
    }
    size_t page_size = 27 + segments + data_size;
    Bytes whole(file.begin() + at, file.begin() + at + page_size);
    EXPECT_EQ(LE32(file, at + 22), BitwiseOggCrc(whole)) << "page " << page.sequence;
    page.data.assign(whole.begin() + 27 + segments, whole.end());
    pages.push_back(page);
    at += page_size;
  }
  return pages;
}

TEST(SpeexWriterTest, WritesHeaderCommentAndAudioPagesWithValidChecksums) {
  test::ScratchDir dir;
  SpeexWriter writer(dir.File("s.spx"), 0x12345678);
  ASSERT_TRUE(writer.Open().ok());
  std::vector<size_t> sizes;
  for (int i = 0; i < 100; ++i) sizes.push_back(static_cast<size_t>(60 + i % 7));
  // The 100 packets sum to 6295 bytes, plus 300 gives 6595, over the 4096-byte page limit checked
  // below, so at least two audio pages follow the header and comment pages.
  sizes.push_back(300);  // more than one lacing segment
  for (size_t size : sizes) ASSERT_TRUE(writer.WriteChunk(Bytes(size, 0x5A), 0).ok());
  ASSERT_TRUE(writer.Finish().ok());

  std::vector<OggPage> pages = ParseOgg(test::ReadFile(dir.File("s.spx")));
  ASSERT_GE(pages.size(), 4u);
  // 0x02 marks the beginning of the stream; 0x04 below marks its end.
  EXPECT_EQ(pages[0].flags, 0x02);
  EXPECT_EQ(Text(pages[0].data, 0, 8), "Speex   ");
  EXPECT_EQ(pages[0].data.size(), 80u);
  EXPECT_EQ(LE32(pages[0].data, 36), 16000u);   // rate
  EXPECT_EQ(LE32(pages[0].data, 40), 1u);       // wideband
  EXPECT_EQ(LE32(pages[0].data, 56), 320u);     // frame size
  EXPECT_EQ(pages[1].packet_sizes.size(), 1u);  // comment packet alone
  std::vector<size_t> audio_sizes;
  uint64_t packets = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i].serial, 0x12345678u);
    EXPECT_EQ(pages[i].sequence, i);
    // Pages 0 and 1 are the header and the comment; the audio checks start at page 2.
    if (i < 2) continue;
    EXPECT_LE(pages[i].data.size(), 4096u);
    packets += pages[i].packet_sizes.size();
    EXPECT_EQ(pages[i].granule, packets * 320);  // samples up to the page's last packet
    audio_sizes.insert(audio_sizes.end(), pages[i].packet_sizes.begin(), pages[i].packet_sizes.end());
    // Only the last page carries the end-of-stream flag.
    EXPECT_EQ(pages[i].flags, i + 1 == pages.size() ? 0x04 : 0x00);
  }
  // Packets come back in order and unsplit, each lacing boundary intact.
  EXPECT_EQ(audio_sizes, sizes);
}

// A stream that ends before its first packet still closes with a last page, an empty one.
TEST(SpeexWriterTest, StreamWithoutPacketsEndsWithAnEmptyLastPage) {
  test::ScratchDir dir;
  SpeexWriter writer(dir.File("s.spx"), 7);
  ASSERT_TRUE(writer.Open().ok());
  ASSERT_TRUE(writer.Finish().ok());
  std::vector<OggPage> pages = ParseOgg(test::ReadFile(dir.File("s.spx")));
  // The header and comment pages are still written, and the third page closes the stream.
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[2].flags, 0x04);
  EXPECT_EQ(pages[2].granule, 0u);
  EXPECT_TRUE(pages[2].packet_sizes.empty());
  EXPECT_TRUE(pages[2].data.empty());
}

TEST(SpeexWriterTest, EmptyAndOversizedPacketsAreErrors) {
  test::ScratchDir dir;
  SpeexWriter writer(dir.File("s.spx"), 1);
  ASSERT_TRUE(writer.Open().ok());
  EXPECT_EQ(writer.WriteChunk(Bytes{}, 0).message(), "Invalid Speex data.");
  // 65025 is 255 × 255: it needs 255 lacing values of 255 plus a closing 0, more than the one-byte
  // segment count allows. 65024 fits in exactly 255 values.
  EXPECT_EQ(writer.WriteChunk(Bytes(65025, 1), 0).message(), "Packet exceeds maximum size.");
  EXPECT_TRUE(writer.WriteChunk(Bytes(65024, 1), 0).ok());
}

TEST(WAVWriterTest, HeaderAndWholeSampleBlocks) {
  test::ScratchDir dir;
  // 16 bits × 2 channels gives 4-byte blocks, and 22050 × 4 gives the 88200 bytes per second
  // checked below.
  WAVWriter writer(dir.File("w.wav"), 16, 2, 22050);
  ASSERT_TRUE(writer.Open().ok());
  ASSERT_TRUE(writer.WriteChunk(Bytes(10, 1), 0).ok());  // 2 blocks of 4, 2 bytes dropped
  ASSERT_TRUE(writer.WriteChunk(Bytes(4, 2), 0).ok());
  ASSERT_TRUE(writer.Finish().ok());
  Bytes wav = test::ReadFile(dir.File("w.wav"));
  // The 44-byte header plus 8 + 4 whole-block data bytes.
  ASSERT_EQ(wav.size(), 44u + 12u);
  EXPECT_EQ(Text(wav, 0, 4), "RIFF");
  // The RIFF size excludes its own 8-byte tag and size, leaving 36 header bytes plus the data.
  EXPECT_EQ(LE32(wav, 4), 36u + 12u);
  EXPECT_EQ(Text(wav, 8, 8), "WAVEfmt ");
  EXPECT_EQ(LE16(wav, 20), 1);       // PCM
  EXPECT_EQ(LE16(wav, 22), 2);       // channels
  EXPECT_EQ(LE32(wav, 24), 22050u);  // rate
  EXPECT_EQ(LE32(wav, 28), 88200u);  // bytes per second
  EXPECT_EQ(LE16(wav, 32), 4);       // block
  EXPECT_EQ(LE16(wav, 34), 16);      // bits
  EXPECT_EQ(Text(wav, 36, 4), "data");
  EXPECT_EQ(LE32(wav, 40), 12u);
  // The 2 dropped bytes are not carried into the next chunk: the data is 8 ones followed directly
  // by 4 twos.
  EXPECT_EQ(Bytes(wav.begin() + 44, wav.end()), Concat({Bytes(8, 1), Bytes(4, 2)}));
}

}  // namespace
}  // namespace morvalin
