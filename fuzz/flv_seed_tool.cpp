// Makes the converter's seed corpus from FLV files: each file with its audio format and video codec
// swapped for every other id, and cut short at several points, each prefixed with the switch byte the
// converter fuzz target reads first. Without files (no ffmpeg at hand) it builds small FLVs of every
// codec itself.
//
//   flv_seed_tool synth OUT_DIR               writes synthetic FLV files
//   flv_seed_tool corpus OUT_DIR FILE...      writes the corpus entries made from the files
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kTagAudio = 8;
constexpr std::uint8_t kTagVideo = 9;
constexpr std::uint8_t kAllSwitches = 0x0F;  // audio, video, time codes, overwrite; outputs in a folder

void PutBe(Bytes& out, std::uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t GetBe(const Bytes& in, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | in[at + i];
  return value;
}

class Flv {
 public:
  explicit Flv(std::uint8_t flags) : bytes_{'F', 'L', 'V', 1, flags} {
    PutBe(bytes_, 9, 4);
    PutBe(bytes_, 0, 4);
  }
  Flv& Tag(std::uint8_t type, const Bytes& data, std::uint32_t time) {
    const std::size_t start = bytes_.size();
    bytes_.push_back(type);
    PutBe(bytes_, static_cast<std::uint32_t>(data.size()), 3);
    PutBe(bytes_, time & 0xFFFFFF, 3);
    bytes_.push_back(static_cast<std::uint8_t>(time >> 24));
    PutBe(bytes_, 0, 3);
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    PutBe(bytes_, static_cast<std::uint32_t>(bytes_.size() - start), 4);
    return *this;
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Filler(std::size_t size, std::uint8_t seed) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 37);
  return out;
}

void Write(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One small file per audio format and video codec the converter meets.
void Synthesize(const fs::path& out) {
  const Bytes mp3_frame = Join({{0xFF, 0xFB, 0x90, 0x64}, Filler(413, 1)});  // 128 kbit/s, 44.1 kHz
  const Bytes aac_config = {0xAF, 0x00, 0x12, 0x10};
  const Bytes avc_config = {0x17, 0x00, 0,    0,    0,    0x01, 0x64, 0x00, 0x1F, 0xFF, 0xE1, 0x00,
                            0x04, 0x67, 0x64, 0x00, 0x1F, 0x01, 0x00, 0x04, 0x68, 0xEE, 0x3C, 0x80};
  struct Audio {
    const char* name;
    std::uint8_t media;
    Bytes first;
  };
  const Audio audio[] = {
      {"mp3", 0x2F, {}},   {"aac", 0xAF, aac_config}, {"pcm", 0x3E, {}},        {"pcm_platform", 0x0A, {}},
      {"adpcm", 0x1A, {}}, {"speex", 0xB2, {}},       {"nellymoser", 0x6A, {}},
  };
  for (const Audio& a : audio) {
    Flv flv(0x04);
    if (!a.first.empty()) flv.Tag(kTagAudio, a.first, 0);
    for (std::uint32_t i = 0; i < 6; ++i) {
      const bool aac = a.media >> 4 == 10;
      Bytes data = aac ? Bytes{a.media, 0x01} : Bytes{a.media};
      const Bytes payload = a.media >> 4 == 2 ? mp3_frame : Filler(40 + i * 3, static_cast<std::uint8_t>(i));
      data.insert(data.end(), payload.begin(), payload.end());
      flv.Tag(kTagAudio, data, i * 26);
    }
    Write(out / (std::string("synth_") + a.name + ".flv"), flv.bytes());
  }
  struct Video {
    const char* name;
    Bytes prefix;  // media byte and the codec's own header bytes
  };
  const Video video[] = {
      {"h263", {0x12, 0x00, 0x00, 0x84, 0x00}},
      {"screen", {0x13}},
      {"vp6", {0x14, 0x00}},
      {"vp6_alpha", {0x15, 0x00, 0x00, 0x00, 0x08}},
      {"screen2", {0x16}},
      {"h264", {0x17, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10}},
  };
  for (const Video& v : video) {
    Flv flv(0x05);
    if (v.prefix[0] == 0x17) flv.Tag(kTagVideo, avc_config, 0);
    for (std::uint32_t i = 0; i < 6; ++i) {
      Bytes data = v.prefix;
      if (i > 0)
        data[0] = static_cast<std::uint8_t>((data[0] & 0x0F) | 0x20);  // inter frames after a key frame
      const Bytes payload = Filler(16, static_cast<std::uint8_t>(i));
      data.insert(data.end(), payload.begin(), payload.end());
      flv.Tag(kTagVideo, data, i * 40);
      flv.Tag(kTagAudio, Join({{0x2F}, mp3_frame}), i * 40);
    }
    Write(out / (std::string("synth_") + v.name + ".flv"), flv.bytes());
  }
}

// The offsets of the first data byte of every tag of `type`.
std::vector<std::size_t> MediaBytes(const Bytes& flv, std::uint8_t type) {
  std::vector<std::size_t> offsets;
  if (flv.size() < 13) return offsets;
  std::size_t at = GetBe(flv, 5, 4) + 4;
  while (at + 11 < flv.size()) {
    const std::uint32_t size = GetBe(flv, at + 1, 3);
    if (flv[at] == type && size > 0 && at + 11 < flv.size()) offsets.push_back(at + 11);
    at += 11 + size + 4;
  }
  return offsets;
}

void WriteEntry(const fs::path& path, std::uint8_t switches, const Bytes& flv) {
  Bytes entry{switches};
  entry.insert(entry.end(), flv.begin(), flv.end());
  Write(path, entry);
}

void MakeCorpus(const fs::path& out, const std::vector<fs::path>& files) {
  int written = 0;
  for (const fs::path& file : files) {
    const Bytes flv = Read(file);
    if (flv.empty()) continue;
    const std::string stem = file.stem().string();
    WriteEntry(out / (stem + ".flv"), kAllSwitches, flv);
    WriteEntry(out / (stem + "_prompted.flv"), 0x67, flv);  // an output already there, answered "y"
    ++written;
    // Every other audio format, then every other video codec, claimed for the whole stream.
    for (std::uint8_t type : {kTagAudio, kTagVideo}) {
      const std::vector<std::size_t> media = MediaBytes(flv, type);
      if (media.empty()) continue;
      const int ids = type == kTagAudio ? 16 : 8;
      for (int id = 0; id < ids; ++id) {
        Bytes swapped = flv;
        for (std::size_t at : media) {
          swapped[at] = type == kTagAudio ? static_cast<std::uint8_t>((id << 4) | (swapped[at] & 0x0F))
                                          : static_cast<std::uint8_t>((swapped[at] & 0xF0) | id);
        }
        if (swapped == flv) continue;
        WriteEntry(out / (stem + (type == kTagAudio ? "_audio" : "_video") + std::to_string(id) + ".flv"),
                   kAllSwitches, swapped);
        ++written;
      }
    }
    for (int eighth = 1; eighth < 8; ++eighth) {
      const Bytes cut(flv.begin(), flv.begin() + static_cast<std::ptrdiff_t>(flv.size() * eighth / 8));
      WriteEntry(out / (stem + "_cut" + std::to_string(eighth) + ".flv"), kAllSwitches, cut);
      ++written;
    }
  }
  std::printf("%d corpus entries from %zu files\n", written, files.size());
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "synth") {
    fs::create_directories(args[1]);
    Synthesize(args[1]);
    return 0;
  }
  if (args.size() >= 2 && args[0] == "corpus") {
    fs::create_directories(args[1]);
    MakeCorpus(args[1], std::vector<fs::path>(args.begin() + 2, args.end()));
    return 0;
  }
  std::fputs("usage: flv_seed_tool synth OUT_DIR | flv_seed_tool corpus OUT_DIR FILE...\n", stderr);
  return 64;
}
