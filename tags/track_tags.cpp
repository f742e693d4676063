/*
 * Chooses a tag writer by the lower-cased extension and writes the title, plus the play page when
 * one is given, only into an MP3 or MP4/M4A that TagLib reads as audio and that has no title yet.
 * Both writers check in the same order (readable, already titled, read-only) and return before
 * saving when a check fails. WriteTrackTags turns a thrown standard exception into kUnreadable
 * after logging it, and TagOutcomeText gives the words for the outcomes that carry a message.
 */
#include "tags/track_tags.h"

#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/urllinkframe.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>

#include "base/debug_log.h"

namespace morvalin {
namespace {

// The extension keeps its dot, so "Song.MP3" gives ".mp3"; a name without one gives "", which
// WriteTrackTags treats as kNotTagged.
std::string LowerExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  // The cast to unsigned char keeps tolower defined for the bytes of UTF-8 names above 127.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

// TagLib reads a std::string as Latin-1 unless told otherwise, which would garble any non-ASCII
// title.
TagLib::String Utf8(const std::string& text) { return TagLib::String(text, TagLib::String::UTF8); }

TagOutcome TagMp3(const std::string& path, const TrackTags& tags) {
  // False skips reading audio properties; only the tags and the first frame's position are needed.
  TagLib::MPEG::File file(path.c_str(), false);
  // TagLib opens any file as MPEG; only one with an audio frame is taken for audio, so that a page or
  // other file saved under a track's name is never given a tag.
  if (!file.isValid() || file.firstFrameOffset() < 0) return TagOutcome::kUnreadable;
  // tag() looks across the file's tags, so a title in an ID3v1 or APE tag counts too.
  if (!file.tag()->title().isEmpty()) return TagOutcome::kHadTitle;
  // Checked before ID3v2Tag(true) so that nothing is built for a file that cannot be saved.
  if (file.readOnly()) return TagOutcome::kWriteFailed;
  TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
  // An empty title may still be a TIT2 frame; removing any there leaves exactly one title.
  tag->removeFrames("TIT2");
  // addFrame hands the frame to the tag, which deletes it.
  auto* title = new TagLib::ID3v2::TextIdentificationFrame("TIT2", TagLib::String::UTF16);
  title->setText(Utf8(tags.title));
  tag->addFrame(title);
  if (!tags.page_url.empty()) {
    tag->removeFrames("WOAS");
    auto* page = new TagLib::ID3v2::UrlLinkFrame("WOAS");
    page->setUrl(Utf8(tags.page_url));
    tag->addFrame(page);
  }
  // Only the ID3v2 tag is written, as version 2.3; StripNone keeps ID3v1 and APE tags, and
  // DoNotDuplicate copies nothing into them.
  const bool saved = file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3,
                               TagLib::File::DoNotDuplicate);
  return saved ? TagOutcome::kWritten : TagOutcome::kWriteFailed;
}

TagOutcome TagMp4(const std::string& path, const TrackTags& tags) {
  TagLib::MP4::File file(path.c_str(), false);
  if (!file.isValid() || file.tag() == nullptr) return TagOutcome::kUnreadable;
  if (!file.tag()->title().isEmpty()) return TagOutcome::kHadTitle;
  if (file.readOnly()) return TagOutcome::kWriteFailed;
  file.tag()->setTitle(Utf8(tags.title));
  if (!tags.page_url.empty()) file.tag()->setComment(Utf8(tags.page_url));
  return file.save() ? TagOutcome::kWritten : TagOutcome::kWriteFailed;
}

}  // namespace

TagOutcome WriteTrackTags(const std::string& path, const TrackTags& tags) {
  try {
    const std::string extension = LowerExtension(path);
    if (extension == ".mp3") return TagMp3(path, tags);
    if (extension == ".mp4" || extension == ".m4a") return TagMp4(path, tags);
    return TagOutcome::kNotTagged;
  } catch (const std::exception&) {
    // TagLib reports by results; an allocation failure on a damaged file is the only throw left.
    DebugLogCurrentException("WriteTrackTags");
    return TagOutcome::kUnreadable;
  }
}

std::string TagOutcomeText(TagOutcome outcome) {
  switch (outcome) {
    case TagOutcome::kUnreadable:
      return "不是可读的音频文件，未写入标签";
    case TagOutcome::kWriteFailed:
      return "无法写入标签（文件只读或磁盘已满）";
    // Also covers kNotTagged, which gets no words either.
    default:
      return {};
  }
}

}  // namespace morvalin
