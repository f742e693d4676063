#pragma once
// The tags a finished track gets so that a DJ's library software lists it by name: its title and the
// address of the play page it came from. Written with TagLib, only into a file that has no title yet,
// and never touching the audio data (TagLib rewrites the tag area alone).
//
//   MP3        an ID3v2.3 tag: TIT2 (title) in UTF-16 text, WOAS (the play page, "official audio source
//              webpage"); an ID3v1 or APE tag already there is left as it is
//   MP4, M4A   the title atom ©nam, and the play page as the comment atom ©cmt
//
// Other kinds of file are not tagged. Blocking file work: call it off the UI thread for large files.
#include <string>

namespace morvalin {

enum class TagOutcome {
  kWritten,      // the title (and the address, when given) are in the file now
  kHadTitle,     // the file has a title already: left as it is
  kNotTagged,    // a kind of file that gets no tags (not MP3 or MP4/M4A): left as it is
  kUnreadable,   // TagLib cannot read the file as what its name says: left as it is
  kWriteFailed,  // read, but the tags could not be saved (a read-only file or folder, a full disk)
};

struct TrackTags {
  std::string title;     // UTF-8
  std::string page_url;  // the play page's address; empty: none is written
};

// `path` is the file's native (UTF-8) path; the kind of file is told by its extension, in any case.
TagOutcome WriteTrackTags(const std::string& path, const TrackTags& tags);

// The run log's words for an outcome that left the file untagged ("" for kWritten and kHadTitle).
std::string TagOutcomeText(TagOutcome outcome);

}  // namespace morvalin
