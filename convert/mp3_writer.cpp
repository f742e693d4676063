/*
 * Writes an FLV MP3 stream to a file, one tag at a time, through calls to Open, then BeginChunk,
 * WritePiece and EndChunk for each tag, and finally Finish. While copying each piece, it walks the
 * Layer III frame headers, using a window of up to 40 bytes that can span piece boundaries. The
 * walk records the first frame's fields, frame offsets and any bitrate change. If the bitrate
 * changes while fewer than 65536 bytes have been written and the stream brought no Xing frame of
 * its own, the writer shifts the file to make room for a zeroed Xing frame at the start. Finish
 * then fills in that frame with the frame count, total length and a seek table.
 */
#include "convert/mp3_writer.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/byte_codec.h"
#include "convert/flv_format.h"

namespace morvalin {

namespace {

// Once this many chunk bytes have been written, EndChunk clears delay_write_, and a later bitrate
// change can only produce a warning.
constexpr uint32_t kHoldBackBytes = 65536;
constexpr size_t kWindowSize = 40;  // header(4) + the largest side-information offset (32) + tag(4)
constexpr const char kLateVbrWarning[] = "Detected VBR too late, cannot add VBR header.";

struct FrameHeader {
  uint32_t sync, version, layer, protection, bit_rate_index, sampling_index, padding, channel_mode;

  // Splits the big-endian header into 11 sync bits, version, layer, protection, bitrate index,
  // sampling index and padding. One bit is skipped before the channel mode.
  static FrameHeader Split(uint32_t h) {
    return {h >> 21,        (h >> 19) & 3, (h >> 17) & 3, (h >> 16) & 1,
            (h >> 12) & 15, (h >> 10) & 3, (h >> 9) & 1,  (h >> 6) & 3};
  }
  bool IsLayer3() const {
    // Bitrate indexes 0 and 15 and sampling index 3 are refused, since no frame length is computed
    // for them.
    return sync == 0x7FF && version != mp3::kVersionReserved && layer == mp3::kLayer3 &&
           bit_rate_index != 0 && bit_rate_index != 15 && sampling_index != 3;
  }
  int BitRate() const {
    const auto& table = version == mp3::kVersionMpeg1 ? mp3::kBitratesMpeg1 : mp3::kBitratesMpeg2;
    return table[bit_rate_index] * 1000;
  }
  int SampleRate() const {
    if (version == mp3::kVersionMpeg1) return mp3::kSampleRatesMpeg1[sampling_index];
    if (version == mp3::kVersionMpeg2) return mp3::kSampleRatesMpeg2[sampling_index];
    return mp3::kSampleRatesMpeg25[sampling_index];
  }
};

}  // namespace

MP3Writer::MP3Writer(std::filesystem::path path, Warnings& warnings)
    : path_(std::move(path)), warnings_(warnings) {}

Status MP3Writer::Open() { return fs_.Create(path_); }

// Integer division truncates: MPEG-1 at 128000 bit/s and 44100 Hz without padding gives 417 bytes.
int MP3Writer::GetFrameLength(int mpeg_version, int bit_rate, int sample_rate, int padding) {
  int factor = mpeg_version == mp3::kVersionMpeg1 ? 144 : 72;
  return factor * bit_rate / sample_rate + padding;
}

// Returns the end of the side information, where a Xing tag sits: 36 for MPEG-1 stereo, 21 for
// MPEG-1 mono and for MPEG-2 stereo, 13 for MPEG-2 mono.
int MP3Writer::GetFrameDataOffset(int mpeg_version, int channel_mode) {
  bool mono = channel_mode == mp3::kChannelModeMono;
  if (mpeg_version == mp3::kVersionMpeg1) return 4 + (mono ? 17 : 32);
  return 4 + (mono ? 9 : 17);
}

// Each tag's data is taken to start on a frame boundary, so the walk restarts at offset 0 with an
// empty window.
Status MP3Writer::BeginChunk(uint32_t size, uint32_t /*time_stamp*/) {
  chunk_size_ = size;
  chunk_received_ = 0;
  next_frame_ = 0;
  walking_ = true;
  window_.clear();
  return {};
}

Status MP3Writer::WritePiece(std::span<const uint8_t> piece) {
  // Parsing comes before chunk_received_ grows, so during ParseMP3Frames it still holds the chunk
  // offset of the piece's first byte. A parse error leaves the piece unwritten.
  MORVALIN_RETURN_IF_ERROR(ParseMP3Frames(piece));
  chunk_received_ += static_cast<uint32_t>(piece.size());
  return fs_.Write(piece);
}

Status MP3Writer::EndChunk() {
  // Counts the whole chunk, including bytes after the point where the walk stopped.
  total_frame_length_ += chunk_size_;
  if (delay_write_ && total_frame_length_ >= kHoldBackBytes) delay_write_ = false;
  if (!KeepsFrameOffsets() && frame_offsets_.size() > 0) frame_offsets_.Clear();
  return {};
}

Status MP3Writer::ParseMP3Frames(std::span<const uint8_t> piece) {
  const uint32_t piece_end = chunk_received_ + static_cast<uint32_t>(piece.size());
  while (walking_) {
    // Fewer than 4 remaining bytes cannot hold a header. Those bytes are still written, just not
    // parsed.
    if (chunk_size_ - next_frame_ < 4) {
      walking_ = false;
      break;
    }
    // A header and, for the first frame, a Xing tag at most 36 bytes behind it.
    size_t want = std::min<size_t>(kWindowSize, chunk_size_ - next_frame_);
    uint32_t from = next_frame_ + static_cast<uint32_t>(window_.size());
    if (from >= piece_end) break;  // the rest comes with the next piece
    size_t take = std::min<size_t>(want - window_.size(), piece_end - from);
    const uint8_t* source = piece.data() + (from - chunk_received_);
    window_.insert(window_.end(), source, source + take);
    // For example, a 20-byte first piece of an 834-byte chunk fills 20 of 40 bytes and breaks
    // here. The next piece supplies bytes 20 to 39, and then the frame is taken.
    if (window_.size() < want) break;
    MORVALIN_RETURN_IF_ERROR(TakeFrame());
  }
  return {};
}

// Looks at the frame whose first bytes are in window_: stops the walk at anything that is not a whole
// Layer III frame inside the chunk, otherwise records it and moves on to the next.
Status MP3Writer::TakeFrame() {
  uint32_t header = bytes::LoadBE<uint32_t>(window_);
  FrameHeader f = FrameHeader::Split(header);
  if (!f.IsLayer3()) {
    walking_ = false;
    return {};
  }
  int bit_rate = f.BitRate();
  int sample_rate = f.SampleRate();
  uint32_t frame_length = static_cast<uint32_t>(
      GetFrameLength(static_cast<int>(f.version), bit_rate, sample_rate, static_cast<int>(f.padding)));
  // A frame that runs past the chunk's end stops the walk for this chunk.
  if (frame_length > chunk_size_ - next_frame_) {
    walking_ = false;
    return {};
  }

  bool is_xing_frame = false;
  // Only the stream's very first frame is checked for its own Xing tag. Finding one rules out a
  // placeholder and marks the stream as already having a VBR header.
  if (frame_count_ == 0) {
    size_t o = static_cast<size_t>(
        GetFrameDataOffset(static_cast<int>(f.version), static_cast<int>(f.channel_mode)));
    if (o + 4 <= frame_length && bytes::LoadBE<uint32_t>(window_, o) == mp3::kXingTag) {
      is_xing_frame = true;
      delay_write_ = false;
      has_vbr_header_ = true;
    }
  }
  if (!is_xing_frame) {
    // The first ordinary frame sets the bitrate to compare against and the header fields that
    // WriteVBRHeader copies.
    if (first_bit_rate_ == 0) {
      first_bit_rate_ = bit_rate;
      mpeg_version_ = static_cast<int>(f.version);
      sample_rate_ = sample_rate;
      channel_mode_ = static_cast<int>(f.channel_mode);
      first_frame_header_ = header;
    } else if (bit_rate != first_bit_rate_ && !is_vbr_) {
      is_vbr_ = true;
      if (!has_vbr_header_) {
        if (delay_write_) {
          MORVALIN_RETURN_IF_ERROR(InsertPlaceholder());
          write_vbr_header_ = true;
          delay_write_ = false;
        } else {
          warnings_.push_back(kLateVbrWarning);
        }
      }
    }
  }
  if (KeepsFrameOffsets()) {
    std::array<uint8_t, 4> offset;
    // The frame's offset in the audio written so far: the bytes of earlier chunks plus its place
    // in this chunk, not counting any placeholder.
    bytes::StoreBE<uint32_t>(offset, 0, total_frame_length_ + next_frame_);
    MORVALIN_RETURN_IF_ERROR(frame_offsets_.Append(offset));
  }
  ++frame_count_;
  next_frame_ += frame_length;
  // A frame shorter than the window leaves the start of the next frame in it.
  if (frame_length < window_.size()) {
    window_.erase(window_.begin(), window_.begin() + frame_length);
  } else {
    window_.clear();
  }
  return {};
}

// Uses the same formula as GetFrameLength at the Xing bitrate without padding; for MPEG-1 at 44100
// Hz the tests expect 208 bytes.
int MP3Writer::XingFrameSize() const {
  int factor = mpeg_version_ == mp3::kVersionMpeg1 ? 144 : 72;
  return factor * mp3::kXingBitrate / sample_rate_;
}

// Moves everything written so far up by the Xing frame's size and writes the zero placeholder in
// front, copying backwards through one bounded buffer.
Status MP3Writer::InsertPlaceholder() {
  // Blocks are copied from the end backwards, each moving shift bytes later, so no block is
  // overwritten before it has been read.
  const int64_t shift = XingFrameSize();
  const int64_t written = fs_.Position();
  // When nothing has been written, the buffer is empty and the loop does not run.
  std::vector<uint8_t> block(static_cast<size_t>(std::min<int64_t>(written, kFileBufferSize)));
  for (int64_t end = written; end > 0;) {
    int64_t start = std::max<int64_t>(0, end - static_cast<int64_t>(block.size()));
    std::span<uint8_t> part(block.data(), static_cast<size_t>(end - start));
    MORVALIN_RETURN_IF_ERROR(fs_.ReadAt(start, part));
    MORVALIN_RETURN_IF_ERROR(fs_.SeekTo(start + shift));
    MORVALIN_RETURN_IF_ERROR(fs_.Write(part));
    end = start;
  }
  MORVALIN_RETURN_IF_ERROR(fs_.SeekTo(0));
  MORVALIN_RETURN_IF_ERROR(WriteVBRHeader(true));
  // Writing resumes after the moved data, so the next piece follows on directly.
  return fs_.SeekTo(written + shift);
}

Status MP3Writer::WriteVBRHeader(bool placeholder) {
  // The placeholder is zeros of the final frame's size, so Finish can overwrite it in place.
  std::vector<uint8_t> frame(static_cast<size_t>(XingFrameSize()), 0);
  if (!placeholder) {
    uint32_t bit_rate_index =
        mpeg_version_ == mp3::kVersionMpeg1 ? mp3::kXingBitrateIndexMpeg1 : mp3::kXingBitrateIndexMpeg2;
    // The first ordinary frame's header, masked, with the bitrate index replaced by the Xing
    // bitrate's, so the frame is XingFrameSize bytes long.
    uint32_t header = (first_frame_header_ & mp3::kXingHeaderMask) | (bit_rate_index << 12);
    bytes::StoreBE<uint32_t>(frame, 0, header);
    const size_t xing = static_cast<size_t>(GetFrameDataOffset(mpeg_version_, channel_mode_));
    bytes::StoreBE<uint32_t>(frame, xing, mp3::kXingTag);
    bytes::StoreBE<uint32_t>(frame, xing + 4, mp3::kXingFlags);
    bytes::StoreBE<uint32_t>(frame, xing + 8, frame_count_);
    bytes::StoreBE<uint32_t>(frame, xing + 12, total_frame_length_);
    for (int i = 0; i < mp3::kXingTocEntries; ++i) {
      // Entry i takes the frame at i percent of the count; with 170 frames, entry 50 uses frame
      // 85. Entries without a stored offset use 0.
      uint64_t entry = uint64_t{frame_count_} * static_cast<uint64_t>(i) / 100;
      uint64_t offset = 0;
      if (entry < frame_offsets_.size()) {
        std::array<uint8_t, 4> stored;
        MORVALIN_RETURN_IF_ERROR(frame_offsets_.Get(entry, stored));
        offset = bytes::LoadBE<uint32_t>(stored);
      }
      // The offset is scaled to 0 to 255 of the total length, and a zero total gives 0 instead of
      // dividing.
      uint64_t scaled = total_frame_length_ == 0 ? 0 : offset * 256 / total_frame_length_;
      frame[xing + 16 + i] = static_cast<uint8_t>(scaled);
    }
  }
  return fs_.Write(frame);
}

Status MP3Writer::Finish() {
  // Only a placeholder is rewritten; a stream's own Xing frame stays as it came.
  if (write_vbr_header_) {
    MORVALIN_RETURN_IF_ERROR(fs_.SeekTo(0));
    MORVALIN_RETURN_IF_ERROR(WriteVBRHeader(false));
  }
  return fs_.Close();
}

}  // namespace morvalin
