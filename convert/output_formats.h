// What the converter makes of each stream format of an FLV file: for every sound format and video codec
// the writer that takes it and the extension of each file it writes, or, for a format it cannot take,
// the name its refusal warning gives. The extensions an input may not have (so that no output is ever
// written over its own input) are made from the same rows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/status.h"
#include "convert/writers.h"

namespace morvalin {

// What a writer is made from.
struct WriterInputs {
  // The output files, one for each extension of the format's row, in the row's order.
  std::span<const std::filesystem::path> paths;
  uint8_t media_info;     // of the stream's first tag
  uint64_t input_length;  // bytes of the FLV file
  Warnings& warnings;     // outlives the writer
};

// Makes the writer and opens its file(s). The writer is handed back even when opening fails (with the
// error in *status), so that the error path removes whatever it created.
using AudioWriterMaker = std::unique_ptr<IAudioWriter> (*)(const WriterInputs& inputs, Status* status);
using VideoWriterMaker = std::unique_ptr<IVideoWriter> (*)(const WriterInputs& inputs, Status* status);

struct AudioOutput {
  int sound_format;            // flv::SoundFormat of the media-info byte
  std::string_view name;       // the format's name, which a refusal warning gives
  std::string_view extension;  // of the output file; empty for a refused format
  AudioWriterMaker make;       // null for a refused format
  std::string_view warning;    // given when a stream of this format is taken; empty for none
};

struct VideoOutput {
  int codec_id;                      // flv::VideoCodecId of the media-info byte
  std::string_view name;             // the codec's name, which a refusal warning gives
  std::string_view extension;        // of the output file; empty for a refused codec
  std::string_view alpha_extension;  // of a second file for the alpha channel; empty for none
  VideoWriterMaker make;             // null for a refused codec
};

// The row of a format; nullptr for one that has no row (it is refused under its number).
const AudioOutput* FindAudioOutput(int sound_format);
const VideoOutput* FindVideoOutput(int codec_id);

// The file of the time codes, beside the video's.
inline constexpr std::string_view kTimeCodeExtension = ".txt";

// The last extension of every file an extraction can write, each once: an input whose extension
// (letter case aside) is among them is refused.
const std::vector<std::string>& OutputExtensions();

}  // namespace morvalin
