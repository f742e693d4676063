/*
 * Maps each FLV sound format and video codec to its output name, file extensions and writer maker,
 * then answers lookups and lists output extensions from those tables. Each maker builds its writer
 * from the WriterInputs, reading the media-info byte where the writer needs codec or sample
 * details. Each maker then passes the writer through Opened, so the open status comes back with
 * it. The two Find functions scan their table in order. OutputExtensions builds its list from
 * every row's extensions plus the time-code extension.
 */
#include "convert/output_formats.h"

#include <algorithm>
#include <array>

#include "convert/aac_writer.h"
#include "convert/avi_writer.h"
#include "convert/flv_format.h"
#include "convert/mp3_writer.h"
#include "convert/raw_h264_writer.h"
#include "convert/speex_writer.h"
#include "convert/wav_writer.h"

namespace morvalin {

namespace {

// The writer is returned even when Open fails, so a caller that sees an error in *status still
// owns it and can remove what it created.
template <typename Writer>
std::unique_ptr<Writer> Opened(std::unique_ptr<Writer> writer, Status* status) {
  *status = writer->Open();
  return writer;
}

std::unique_ptr<IAudioWriter> MakeMp3Writer(const WriterInputs& in, Status* status) {
  return Opened(std::make_unique<MP3Writer>(in.paths[0], in.warnings), status);
}

std::unique_ptr<IAudioWriter> MakeWavWriter(const WriterInputs& in, Status* status) {
  // The sound-rate index in the media-info byte selects the sample rate from flv::kPcmSampleRates;
  // sample bits and channel count come from the same byte.
  const uint32_t rate = flv::kPcmSampleRates[static_cast<size_t>(flv::SoundRateIndex(in.media_info))];
  return Opened(std::make_unique<WAVWriter>(in.paths[0], flv::SoundSampleBits(in.media_info),
                                            flv::SoundChannels(in.media_info), rate),
                status);
}

std::unique_ptr<IAudioWriter> MakeAacWriter(const WriterInputs& in, Status* status) {
  return Opened(std::make_unique<AACWriter>(in.paths[0]), status);
}

// The Ogg stream's serial number only has to differ between streams; the input's length will do.
std::unique_ptr<IAudioWriter> MakeSpeexWriter(const WriterInputs& in, Status* status) {
  return Opened(std::make_unique<SpeexWriter>(in.paths[0], static_cast<uint32_t>(in.input_length)), status);
}

std::unique_ptr<IVideoWriter> MakeAviWriter(const WriterInputs& in, Status* status) {
  // paths holds one entry per extension of the row, so a second path exists only for the alpha
  // row; every other row passes an empty path.
  std::filesystem::path alpha = in.paths.size() > 1 ? in.paths[1] : std::filesystem::path();
  return Opened(std::make_unique<AVIWriter>(in.paths[0], std::move(alpha), flv::VideoCodecId(in.media_info),
                                            in.warnings),
                status);
}

std::unique_ptr<IVideoWriter> MakeH264Writer(const WriterInputs& in, Status* status) {
  return Opened(std::make_unique<RawH264Writer>(in.paths[0]), status);
}

// Attached only to the platform-order PCM row, whose byte order the stream leaves open; the
// little-endian PCM row writes the same file without it.
constexpr std::string_view kPcmOrderWarning = "PCM byte order unspecified, assuming little endian.";

// clang-format off
constexpr std::array kAudioOutputs = {
    //          sound format                    name          extension  writer           warning
    AudioOutput{flv::kSoundFormatPcmPlatform,   "PCM",        ".wav",    MakeWavWriter,   kPcmOrderWarning},
    AudioOutput{flv::kSoundFormatAdpcm,         "ADPCM",      "",        nullptr,         ""},
    AudioOutput{flv::kSoundFormatMp3,           "MP3",        ".mp3",    MakeMp3Writer,   ""},
    AudioOutput{flv::kSoundFormatPcmLittle,     "PCM",        ".wav",    MakeWavWriter,   ""},
    AudioOutput{flv::kSoundFormatNellymoser16k, "Nellymoser", "",        nullptr,         ""},
    AudioOutput{flv::kSoundFormatNellymoser8k,  "Nellymoser", "",        nullptr,         ""},
    AudioOutput{flv::kSoundFormatNellymoser,    "Nellymoser", "",        nullptr,         ""},
    AudioOutput{flv::kSoundFormatAac,           "AAC",        ".aac",    MakeAacWriter,   ""},
    AudioOutput{flv::kSoundFormatSpeex,         "Speex",      ".spx",    MakeSpeexWriter, ""},
    AudioOutput{flv::kSoundFormatMp38k,         "MP3",        ".mp3",    MakeMp3Writer,   ""},
};

// As in the audio table, a null maker and empty extension mark a codec refused under its name;
// only the VP6-with-alpha row names a second file.
constexpr std::array kVideoOutputs = {
    //          codec id                 name              extension  alpha extension  writer
    VideoOutput{flv::kCodecSorensonH263, "Sorenson H.263", ".avi",    "",              MakeAviWriter},
    VideoOutput{flv::kCodecScreen,       "Screen",         "",        "",              nullptr},
    VideoOutput{flv::kCodecVp6,          "VP6",            ".avi",    "",              MakeAviWriter},
    VideoOutput{flv::kCodecVp6Alpha,     "VP6 with alpha", ".avi",    ".alpha.avi",    MakeAviWriter},
    VideoOutput{flv::kCodecScreen2,      "Screen2",        "",        "",              nullptr},
    VideoOutput{flv::kCodecH264,         "H.264",          ".264",    "",              MakeH264Writer},
};
// clang-format on

// The part from the last dot on: ".alpha.avi" is refused as ".avi".
std::string LastExtension(std::string_view extension) {
  // rfind gives npos when there is no dot, and min clamps it to the size so substr yields an empty
  // string instead of throwing.
  return std::string(extension.substr(std::min(extension.rfind('.'), extension.size())));
}

void AddOnce(std::vector<std::string>& list, std::string_view extension) {
  // Refused formats have empty extensions and contribute nothing.
  if (extension.empty()) return;
  std::string last = LastExtension(extension);
  // Keeps first-seen order, so the shared ".mp3" and ".wav" of several rows, and ".avi" from both
  // extensions, each appear once.
  if (std::find(list.begin(), list.end(), last) == list.end()) list.push_back(std::move(last));
}

}  // namespace

const AudioOutput* FindAudioOutput(int sound_format) {
  for (const AudioOutput& row : kAudioOutputs) {
    // The first row carrying the number is returned; an unknown number gives nullptr.
    if (row.sound_format == sound_format) return &row;
  }
  return nullptr;
}

const VideoOutput* FindVideoOutput(int codec_id) {
  for (const VideoOutput& row : kVideoOutputs) {
    if (row.codec_id == codec_id) return &row;
  }
  return nullptr;
}

const std::vector<std::string>& OutputExtensions() {
  // The static is initialized once, on the first call, and every later call returns the same
  // vector.
  static const std::vector<std::string> extensions = [] {
    std::vector<std::string> list;
    for (const AudioOutput& row : kAudioOutputs) AddOnce(list, row.extension);
    for (const VideoOutput& row : kVideoOutputs) {
      AddOnce(list, row.extension);
      AddOnce(list, row.alpha_extension);
    }
    // Time codes have no table row, so their extension is added separately.
    AddOnce(list, kTimeCodeExtension);
    return list;
  }();
  return extensions;
}

}  // namespace morvalin
