/*
 * Writes PCM audio as a RIFF WAVE file. Open writes the header while the data size is still zero,
 * and each chunk passes only its whole sample blocks through WritePiece. Finish pads an odd data
 * length, seeks back to offset 0 and rewrites the header with the counted size. Open must come
 * first and Finish last, because the header is rewritten in place over the same bytes.
 */
#include "convert/wav_writer.h"

#include <algorithm>
#include <vector>

#include "convert/byte_append.h"
#include "convert/flv_format.h"

namespace morvalin {

namespace {
using wav::kHeaderSize;
void AppendTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }
}  // namespace

Status WAVWriter::Open() {
  MORVALIN_RETURN_IF_ERROR(fs_.Create(path_));
  return WriteHeader();
}

Status WAVWriter::WriteHeader() {
  // RIFF sizes are 32-bit: a longer stream keeps the largest size that fits.
  uint32_t data_size = static_cast<uint32_t>(std::min<uint64_t>(data_size_, UINT32_MAX - kHeaderSize));
  std::vector<uint8_t> h;
  AppendTag(h, "RIFF");
  AppendLE<uint32_t>(h, kHeaderSize - 8 + data_size);
  AppendTag(h, "WAVE");
  AppendTag(h, "fmt ");
  AppendLE<uint32_t>(h, 16);
  AppendLE<uint16_t>(h, 1);  // PCM
  AppendLE<uint16_t>(h, static_cast<uint16_t>(channels_));
  AppendLE<uint32_t>(h, sample_rate_);
  // Byte rate: e.g. 44100 Hz with 16-bit stereo gives BlockAlign 4 and 176400.
  AppendLE<uint32_t>(h, sample_rate_ * static_cast<uint32_t>(BlockAlign()));
  AppendLE<uint16_t>(h, static_cast<uint16_t>(BlockAlign()));
  AppendLE<uint16_t>(h, static_cast<uint16_t>(bits_per_sample_));
  AppendTag(h, "data");
  AppendLE<uint32_t>(h, data_size);
  return fs_.Write(h);
}

Status WAVWriter::BeginChunk(uint32_t size, uint32_t /*time_stamp*/) {
  uint64_t block = static_cast<uint64_t>(BlockAlign());
  // e.g. size 10 with 4-byte blocks gives 8, so WritePiece writes only those 8 bytes and drops the
  // rest of the chunk.
  chunk_left_ = size / block * block;  // a part block at the end is dropped
  return {};
}

Status WAVWriter::WritePiece(std::span<const uint8_t> piece) {
  size_t take = static_cast<size_t>(std::min<uint64_t>(chunk_left_, piece.size()));
  chunk_left_ -= take;
  data_size_ += take;
  return fs_.Write(piece.first(take));
}

Status WAVWriter::Finish() {
  if (data_size_ % 2 != 0) {  // RIFF chunks are padded to an even size
    const uint8_t pad = 0;
    MORVALIN_RETURN_IF_ERROR(fs_.Write({&pad, 1}));
  }
  // Rewrites the header over the zero-size one; data_size_ does not count the pad byte.
  MORVALIN_RETURN_IF_ERROR(fs_.SeekTo(0));
  MORVALIN_RETURN_IF_ERROR(WriteHeader());
  return fs_.Close();
}

}  // namespace morvalin
