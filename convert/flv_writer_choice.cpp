// The choice of writer for each stream of an FLV file, from its first tag's media-info byte.
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "convert/flv_file.h"
#include "convert/flv_format.h"
#include "convert/output_formats.h"

namespace morvalin {

namespace {

// The converter prints this text as a warning, for example "Unable to extract audio (Nellymoser is
// unsupported)."
std::string AudioRefused(const std::string& name) {
  return "Unable to extract audio (" + name + " is unsupported).";
}
std::string VideoRefused(const std::string& name) {
  return "Unable to extract video (" + name + " is unsupported).";
}

// Appends to the whole path string instead of replacing an extension, so base "dir/clip" with
// ".mp3" gives "dir/clip.mp3".
std::filesystem::path WithSuffix(const std::filesystem::path& base, std::string_view suffix) {
  return std::filesystem::path(base.string() + std::string(suffix));
}

}  // namespace

bool FLVFile::CanWriteTo(const std::filesystem::path& path) {
  std::error_code ec;
  // A missing file, or one whose existence cannot be checked, is written without asking. Otherwise
  // overwrite_ decides, and an empty overwrite_ refuses.
  if (!std::filesystem::exists(path, ec)) return true;
  return overwrite_ && overwrite_(path);
}

Status FLVFile::CreateAudioWriter(uint8_t media_info) {
  Status status;
  // After this, audio_writer_ is never null, so later calls always have a writer; extracted_audio_
  // tells a real writer from the dummy.
  if (extract_audio_) audio_writer_ = GetAudioWriter(media_info, &status);
  extracted_audio_ = audio_writer_ != nullptr;
  if (!audio_writer_) audio_writer_ = std::make_unique<DummyAudioWriter>();
  return status;
}

Status FLVFile::CreateVideoWriter(uint8_t media_info) {
  Status status;
  if (extract_video_) video_writer_ = GetVideoWriter(media_info, &status);
  extracted_video_ = video_writer_ != nullptr;
  if (!video_writer_) video_writer_ = std::make_unique<DummyVideoWriter>();
  // Unlike the audio path, a video writer error returns here, before any time code writer is made.
  MORVALIN_RETURN_IF_ERROR(status);

  std::filesystem::path path = WithSuffix(output_path_base_, kTimeCodeExtension);
  if (extract_time_codes_ && CanWriteTo(path)) {
    time_code_writer_ = std::make_unique<TimeCodeWriter>(path);
    extracted_time_codes_ = true;
  } else {
    // A writer without a path stands in when time codes are not wanted or the overwrite was
    // declined; Open is called on either kind.
    time_code_writer_ = std::make_unique<TimeCodeWriter>();
  }
  return time_code_writer_->Open();
}

// Creates and opens the writer of the stream's format. A refused format or a declined overwrite gives
// no writer; a writer whose file cannot be created is returned all the same with the error, so that
// the error path cleans up after it.
std::unique_ptr<IAudioWriter> FLVFile::GetAudioWriter(uint8_t media_info, Status* status) {
  const int format = flv::SoundFormat(media_info);
  const AudioOutput* output = FindAudioOutput(format);
  // An unknown format number and a known format without a maker both end in a warning, not an
  // error.
  if (output == nullptr || output->make == nullptr) {
    warnings_.push_back(
        AudioRefused(output != nullptr ? std::string(output->name) : "format=" + std::to_string(format)));
    return nullptr;
  }
  const std::filesystem::path path = WithSuffix(output_path_base_, output->extension);
  // A declined overwrite gives no writer and adds no warning.
  if (!CanWriteTo(path)) return nullptr;
  if (!output->warning.empty()) warnings_.emplace_back(output->warning);
  return output->make({std::span(&path, 1), media_info, static_cast<uint64_t>(fs_.Length()), warnings_},
                      status);
}

std::unique_ptr<IVideoWriter> FLVFile::GetVideoWriter(uint8_t media_info, Status* status) {
  const int codec_id = flv::VideoCodecId(media_info);
  const VideoOutput* output = FindVideoOutput(codec_id);
  if (output == nullptr || output->make == nullptr) {
    warnings_.push_back(
        VideoRefused(output != nullptr ? std::string(output->name) : "codecID=" + std::to_string(codec_id)));
    return nullptr;
  }
  std::vector<std::filesystem::path> paths;
  // Each non-empty extension is asked about in turn, and the first declined path refuses the whole
  // stream.
  for (std::string_view extension : {output->extension, output->alpha_extension}) {
    if (extension.empty()) continue;
    paths.push_back(WithSuffix(output_path_base_, extension));
    if (!CanWriteTo(paths.back())) return nullptr;
  }
  return output->make({paths, media_info, static_cast<uint64_t>(fs_.Length()), warnings_}, status);
}

}  // namespace morvalin
