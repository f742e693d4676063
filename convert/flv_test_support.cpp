/*
 * Builds converter test inputs in memory and runs the converter as a child process. Mp3Header
 * packs the header fields of an MPEG audio frame. Mp3Frame sizes a frame from the bitrate and
 * sample rate tables and puts that header at its start. FlvBuilder appends tags, each with its
 * trailing size field, to one growing FLV byte vector. This lets MakeClip and MakeFlvOfMp3 return
 * a file together with the exact audio bytes an extraction should produce. RunKestrovan feeds
 * standard input through a pipe, collects stdout and stderr together within a 60-second limit, and
 * reports the exit code.
 */
#include "convert/flv_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "base/byte_codec.h"

namespace morvalin::test {

namespace {
constexpr int kBitratesMpeg1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int kBitratesMpeg2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
// Rows are indexed by the header's version field (0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1) and columns by
// the sampling index.
constexpr int kRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
}  // namespace

uint32_t Mp3Header(int bitrate_index, int version, int sampling_index, int channel_mode, int padding) {
  // The sync bits 0x7FF fill the top 11 bits, the layer bits are 01 for Layer III, and the
  // protection bit is set (no CRC), so each frame made here starts with a plain 4-byte header.
  return (0x7FFu << 21) | (uint32_t(version) << 19) | (1u << 17) | (1u << 16) |
         (uint32_t(bitrate_index) << 12) | (uint32_t(sampling_index) << 10) | (uint32_t(padding) << 9) |
         (uint32_t(channel_mode) << 6);
}

Bytes Mp3Frame(int bitrate_index, int version, int sampling_index, int channel_mode, int padding,
               uint8_t fill) {
  int kbps = version == 3 ? kBitratesMpeg1[bitrate_index] : kBitratesMpeg2[bitrate_index];
  // The integer frame length truncates: index 9 of MPEG-1 at 44100 Hz gives 144 * 128 * 1000 /
  // 44100 = 417 bytes, plus one when padded.
  int length = (version == 3 ? 144 : 72) * kbps * 1000 / kRates[version][sampling_index] + padding;
  Bytes frame(static_cast<size_t>(length), fill);
  uint32_t h = Mp3Header(bitrate_index, version, sampling_index, channel_mode, padding);
  // Only the first four bytes are overwritten; the body keeps `fill`, which lets tests tell frames
  // apart.
  bytes::StoreBE<uint32_t>(frame, 0, h);
  return frame;
}

Bytes OwnXingFrame() {
  Bytes frame = Mp3Frame(9, 3, 0, 0, 0, 0);
  // The tag sits 36 bytes in, after the 4-byte header and 32 bytes of MPEG-1 stereo side
  // information. The flags take bytes 40 to 43 and the big-endian frame count takes bytes 44 to
  // 47, so the count reads as 42.
  frame[36] = 'X';
  frame[37] = 'i';
  frame[38] = 'n';
  frame[39] = 'g';
  frame[43] = 1;  // flags: frame count only
  frame[47] = 42;
  return frame;
}

// FLV signature, version 1, flags 5 (audio and video present), header size 9, then a first
// previous-tag-size field of zero.
FlvBuilder::FlvBuilder() : bytes_{'F', 'L', 'V', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0} {}

FlvBuilder& FlvBuilder::Tag(uint8_t type, const Bytes& data, uint32_t ts) {
  // type(1) data size(3) time stamp(3) its high byte(1) stream id(3), the data, then the tag's size.
  std::array<uint8_t, 11> header{type};
  // The data size and the low 24 bits of the time stamp are stored big-endian. The stream id bytes
  // stay zero because the array is value-initialised after `type`.
  bytes::StoreBE(header, 1, 3, data.size());
  bytes::StoreBE(header, 4, 3, ts);
  header[7] = static_cast<uint8_t>(ts >> 24);
  std::array<uint8_t, 4> previous{};
  // The trailing field counts the 11-byte header plus the data, for example 11 + 418 = 429 for a
  // tag holding one 417-byte MP3 frame.
  bytes::StoreBE<uint32_t>(previous, 0, static_cast<uint32_t>(header.size() + data.size()));
  bytes_.insert(bytes_.end(), header.begin(), header.end());
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  bytes_.insert(bytes_.end(), previous.begin(), previous.end());
  return *this;
}

FlvBuilder& FlvBuilder::Audio(uint8_t media_info, const Bytes& payload, uint32_t ts) {
  // The media-info byte becomes the first byte of the tag data, ahead of the payload.
  return Tag(8, Concat({{media_info}, payload}), ts);
}

FlvBuilder& FlvBuilder::Video(uint8_t media_info, const Bytes& payload, uint32_t ts) {
  return Tag(9, Concat({{media_info}, payload}), ts);
}

FlvOfMp3 MakeFlvOfMp3(int count) {
  FlvBuilder flv;
  std::vector<Bytes> frames;
  for (int i = 0; i < count; ++i) {
    // Fill byte i makes each frame distinct. Timestamps step by 26 ms, about the length of one
    // 1152-sample frame at 44100 Hz.
    frames.push_back(Mp3Frame(9, 3, 0, 0, 0, static_cast<std::uint8_t>(i)));
    flv.Audio(kMp3Audio, frames.back(), static_cast<std::uint32_t>(i * 26));
  }
  const Bytes all = Concat(frames);
  return {std::string(flv.bytes().begin(), flv.bytes().end()), std::string(all.begin(), all.end())};
}

Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

uint32_t LE32(const Bytes& b, size_t at) { return bytes::LoadLE<uint32_t>(b, at); }
uint16_t LE16(const Bytes& b, size_t at) { return bytes::LoadLE<uint16_t>(b, at); }
std::string Text(const Bytes& b, size_t at, size_t n) {
  return std::string(b.begin() + at, b.begin() + at + n);
}

Clip MakeClip(int audio_tags) {
  FlvBuilder flv;
  // A type 18 script tag comes first, so the converter has to pass over a non-media tag.
  flv.Tag(18, Bytes(30, 0x02));  // script data: skipped
  std::vector<Bytes> payloads;
  for (int i = 0; i < audio_tags; ++i) {
    // Video tags come every 40 ms (25 frames per second), and only the first is a key frame. Each
    // audio tag carries two 417-byte frames and lies 52 ms after the previous one.
    flv.Video(i == 0 ? kSorensonKeyFrame : kSorensonInterFrame, Bytes(50, 0x11),
              static_cast<uint32_t>(i * 40));
    payloads.push_back(Concat({Mp3Frame(9), Mp3Frame(9)}));
    flv.Audio(kMp3Audio, payloads.back(), static_cast<uint32_t>(i * 52));
  }
  // The audio is the payloads without their media-info bytes, which is what an MP3 extraction
  // writes.
  return {flv.bytes(), Concat(payloads)};
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::filesystem::path KestrovanPath() { return std::filesystem::path(MORVALIN_RUN_DIR) / "kestrovan"; }

RunResult RunKestrovan(const std::vector<std::string>& args, const std::string& input) {
  int to_child[2], from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) throw std::runtime_error("pipe");
  std::string program = KestrovanPath().string();
  std::vector<char*> argv{program.data()};
  std::vector<std::string> copies(args);
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // Stdout and stderr share one pipe, so the output holds both in the order they were written.
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    dup2(from_child[1], 2);
    close(to_child[1]);
    close(from_child[0]);
    execv(program.c_str(), argv.data());
    // Exit status 127 is reported when execv fails.
    _exit(127);
  }
  // The parent closes the child's ends so that read returns end of file once the child's side of
  // the output pipe is closed.
  close(to_child[0]);
  close(from_child[1]);
  // With SIGPIPE ignored, writing to a child that has already exited returns an error instead of
  // ending the test process.
  signal(SIGPIPE, SIG_IGN);
  if (!input.empty()) (void)!write(to_child[1], input.data(), input.size());
  // Closing the write end gives the child end of file on its standard input right after `input`.
  close(to_child[1]);

  RunResult result;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  char buffer[4096];
  for (;;) {
    pollfd pfd{from_child[0], POLLIN, 0};
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count());
    // On time-out or a poll failure the child is killed; waitpid below still reaps it.
    if (left <= 0 || poll(&pfd, 1, left) <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    ssize_t n = read(from_child[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.output.append(buffer, static_cast<size_t>(n));
  }
  close(from_child[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal, including the kill above, reports -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace morvalin::test
