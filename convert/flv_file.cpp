/*
 * Extracts the audio, video and time-code streams of an FLV file into separate output files. Open
 * fixes the absolute input path and the output directory, and must come before ExtractStreams.
 * ExtractStreams runs Walk, which checks the header and then calls ReadTag once per tag. Each
 * audio or video chunk goes, through ReadPieces, to a writer created at the first tag of its kind
 * and kept for the rest of the stream. CloseOutput then finishes every writer and deletes outputs
 * on failure; the destructor calls it again for any writers still held.
 */
#include "convert/flv_file.h"

#include <algorithm>
#include <array>
#include <exception>
#include <system_error>

#include "base/debug_log.h"
#include "convert/flv_format.h"
#include "convert/output_formats.h"

namespace morvalin {

namespace {

// Lowercases only A to Z and passes every other byte through unchanged, so the extension
// comparison does not depend on the locale.
std::string LowerAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

}  // namespace

// CloseOutput(true) deletes the outputs of these writers. Its status is dropped because a
// destructor has no way to report it.
FLVFile::~FLVFile() {
  // Writers still open here belong to an extraction that never completed.
  if (audio_writer_ || video_writer_ || time_code_writer_) (void)CloseOutput(true);
}

Status FLVFile::Open(const std::filesystem::path& input_path,
                     const std::optional<std::filesystem::path>& output_directory,
                     OverwriteDelegate overwrite) {
  std::error_code ec;
  // Making the path absolute means parent_path below names a real directory even for a bare file
  // name such as "clip.flv", whose relative parent would be empty.
  input_path_ = std::filesystem::absolute(input_path, ec);
  if (ec) return Status::Error(input_path.string() + ": " + ec.message());
  if (output_directory) {
    output_directory_ = std::filesystem::absolute(*output_directory, ec);
    if (ec) return Status::Error(output_directory->string() + ": " + ec.message());
  } else {
    output_directory_ = input_path_.parent_path();
  }
  overwrite_ = std::move(overwrite);
  return fs_.Open(input_path_);
}

Status FLVFile::ExtractStreams(bool extract_audio, bool extract_video, bool extract_time_codes) {
  extract_audio_ = extract_audio;
  extract_video_ = extract_video;
  extract_time_codes_ = extract_time_codes;
  Status walked;
  // Exceptions are turned into a Status so that the cleanup below runs on this path too.
  try {
    walked = Walk();
  } catch (const std::exception& e) {  // out of memory, above all
    DebugLogCurrentException("FLVFile::ExtractStreams");
    walked = Status::Error(e.what());
  }
  // On failure the frame rates are not computed, and every output created so far is deleted before
  // the error is returned.
  if (!walked.ok()) {
    (void)CloseOutput(true);
    fs_.Close();
    return walked;
  }
  // The rates must be set before CloseOutput, because the video writer's Finish takes
  // average_frame_rate_.
  average_frame_rate_ = video_time_stamps_.AverageFrameRate();
  true_frame_rate_ = video_time_stamps_.TrueFrameRate();
  return CloseOutput(false);
}

Status FLVFile::Walk() {
  // For example, /videos/clip.flv with no output directory gives /videos/clip; the tests expect
  // outputs such as clip.mp3 beside the input.
  output_path_base_ = output_directory_ / input_path_.stem();

  std::array<uint8_t, flv::kHeaderFixedSize> header{};
  // Only the four signature bytes are read first, so any file shorter than that, or with another
  // signature, gets this message unless a real read error occurred.
  if (!fs_.Read(std::span(header).first(4)) || flv::HeaderSignature(header) != flv::kSignature) {
    MORVALIN_RETURN_IF_ERROR(fs_.ReadError());
    return Status::Error("This isn't a FLV file.");
  }
  const auto& extensions = OutputExtensions();
  std::string extension = LowerAscii(input_path_.extension().string());
  // An input carrying one of the output extensions is refused, because an output named after the
  // same stem could then be the input itself.
  if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end()) {
    return Status::Error("Please change the extension of this FLV file.");
  }
  std::error_code ec;
  // A failed status query counts as a missing directory.
  if (!std::filesystem::is_directory(output_directory_, ec)) {
    return Status::Error("Output directory doesn't exist.");
  }

  // Flags byte, then the header size: the first previous-tag-size field stands there.
  if (!fs_.Read(std::span(header).subspan(4))) return fs_.ReadError();  // cut inside the header
  uint32_t header_size = flv::HeaderSize(header);
  // The header size comes from the file and is used as given. The addition is done in 64 bits so
  // it cannot overflow. A size past the end leaves Position at or beyond Length, the loop never
  // runs, and no output is made.
  fs_.Seek(int64_t{header_size} + flv::kPreviousTagSizeBytes);

  while (fs_.Position() < fs_.Length()) {
    bool more = true;
    MORVALIN_RETURN_IF_ERROR(ReadTag(&more));
    if (!more) break;
    // A trailing previous-tag-size field shorter than four bytes ends the walk rather than being
    // skipped.
    if (fs_.Length() - fs_.Position() < flv::kPreviousTagSizeBytes) break;
    fs_.Skip(flv::kPreviousTagSizeBytes);
  }
  return {};
}

// A view can be shorter than `left`, so the loop subtracts the length actually received. A tag
// larger than the read buffer therefore reaches `take` as several pieces, in file order.
Status FLVFile::ReadPieces(uint32_t size, const std::function<Status(std::span<const uint8_t>)>& take) {
  for (uint32_t left = size; left > 0;) {
    std::span<const uint8_t> piece = fs_.ReadView(left);
    if (piece.empty()) {  // the file shrank under us
      MORVALIN_RETURN_IF_ERROR(fs_.ReadError());
      return Status::Error(input_path_.string() + ": unexpected end of file");
    }
    MORVALIN_RETURN_IF_ERROR(take(piece));
    left -= static_cast<uint32_t>(piece.size());
  }
  return {};
}

Status FLVFile::ReadTag(bool* more) {
  *more = false;
  if (fs_.Length() - fs_.Position() < flv::kTagHeaderSize) return {};
  std::array<uint8_t, flv::kTagHeaderSize> tag;
  if (!fs_.Read(tag)) return fs_.ReadError();
  uint8_t tag_type = flv::TagType(tag);
  uint32_t data_size = flv::TagDataSize(tag);
  uint32_t time_stamp = flv::TagTimeStamp(tag);
  // A zero-size tag carries no media-info byte; the walk goes on to the next previous-tag-size
  // field.
  if (data_size == 0) {
    *more = true;
    return {};
  }
  // The whole data must be in the file before any writer is created or fed, so a truncated tag
  // contributes nothing and leaves no output of its own.
  if (data_size > fs_.Length() - fs_.Position()) return {};
  *more = true;

  if (tag_type != flv::kTagAudio && tag_type != flv::kTagVideo) {
    fs_.Skip(data_size);
    return {};
  }
  uint8_t media_info = 0;
  if (!fs_.Read({&media_info, 1})) return fs_.ReadError();
  // The media-info byte counts toward data_size, which is at least 1 here, so this subtraction
  // cannot wrap.
  uint32_t chunk_size = data_size - 1;

  if (tag_type == flv::kTagAudio) {
    // The writer is chosen from the first audio tag's media info only. Later tags with another
    // format are still handed to it.
    if (!audio_writer_) MORVALIN_RETURN_IF_ERROR(CreateAudioWriter(media_info));
    // A writer that discards data still exists, so later tags are skipped here without being read.
    if (audio_writer_->Discards()) {
      fs_.Skip(chunk_size);
      return {};
    }
    IAudioWriter& writer = *audio_writer_;
    MORVALIN_RETURN_IF_ERROR(writer.BeginChunk(chunk_size, time_stamp));
    MORVALIN_RETURN_IF_ERROR(ReadPieces(chunk_size, [&](auto piece) { return writer.WritePiece(piece); }));
    return writer.EndChunk();
  }

  int frame_type = flv::VideoFrameType(media_info);
  // Info frames are skipped before their time stamp is recorded, so they count neither as frames
  // nor as time codes.
  if (frame_type == flv::kFrameTypeInfo) {
    fs_.Skip(chunk_size);
    return {};
  }
  if (!video_writer_) MORVALIN_RETURN_IF_ERROR(CreateVideoWriter(media_info));
  // Recorded even when the video writer discards data, so frame rates and time codes cover every
  // picture tag.
  video_time_stamps_.Add(time_stamp);
  if (video_writer_->Discards()) {
    fs_.Skip(chunk_size);
  } else {
    IVideoWriter& writer = *video_writer_;
    MORVALIN_RETURN_IF_ERROR(writer.BeginChunk(chunk_size, time_stamp, frame_type));
    MORVALIN_RETURN_IF_ERROR(ReadPieces(chunk_size, [&](auto piece) { return writer.WritePiece(piece); }));
    MORVALIN_RETURN_IF_ERROR(writer.EndChunk());
  }
  return time_code_writer_->Write(time_stamp);
}

Status FLVFile::CloseOutput(bool failed) {
  Status result;
  // Records the first failing Finish as the result. From that point on, this writer's outputs and
  // those of every writer finished after it are deleted. Writers that finished successfully before
  // the failure keep their files.
  auto settle = [&](Status finished, std::initializer_list<std::optional<std::filesystem::path>> paths) {
    if (!finished.ok() && !failed) {
      failed = true;
      result = finished;
    }
    if (!failed) return;
    for (const auto& path : paths) {
      std::error_code ignored;
      // Only files: a directory or a symbolic link standing where an output should go is the user's, not
      // ours (the output is never written through a link).
      if (path && std::filesystem::is_regular_file(std::filesystem::symlink_status(*path, ignored))) {
        std::filesystem::remove(*path, ignored);
      }
    }
  };
  if (video_writer_) {
    // Moved out before Finish so the member is already empty, and a later call from the destructor
    // skips this writer.
    auto writer = std::move(video_writer_);
    // The 25/1 fallback applies whenever no average rate was computed. On the failure path of
    // ExtractStreams that is always the case, because the rates are set only after a successful
    // walk.
    settle(writer->Finish(average_frame_rate_.value_or(FractionUInt32{25, 1})),
           {writer->Path(), writer->AlphaPath()});
  }
  if (audio_writer_) {
    auto writer = std::move(audio_writer_);
    settle(writer->Finish(), {writer->Path()});
  }
  if (time_code_writer_) {
    auto writer = std::move(time_code_writer_);
    settle(writer->Finish(), {writer->Path()});
  }
  return result;
}

}  // namespace morvalin
