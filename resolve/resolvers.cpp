#include "resolve/resolvers.h"

#include <array>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/debug_log.h"
#include "platform/code_page.h"
#include "resolve/fetch_cancel.h"
#include "resolve/page_fetch.h"
#include "resolve/script_unescape.h"
#include "text/text_ops.h"
#include "web/http_request.h"
#include "web/url.h"

namespace morvalin {
namespace {

using Resolver = LineOutcome (*)(const std::string& line, const Site& site);

std::string Join(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (std::string_view piece : pieces) out += piece;
  return out;
}

LineOutcome Failed(const Site& site, ResolveFailure failure) {
  LineOutcome outcome;
  outcome.kind = LineOutcome::Kind::kFailed;
  outcome.host_key = site.host_key;
  outcome.failure = failure;
  return outcome;
}

// Why a request gave no page to cut, or nothing when it did. A body cut at the size limit is a page
// like any other: what the resolver needs usually stands near its top.
std::optional<ResolveFailure> FetchFailure(const HttpOutcome& outcome) {
  switch (outcome.end) {
    case TransferEnd::kComplete:
    case TransferEnd::kBodyLimit:
      return std::nullopt;
    case TransferEnd::kHttpStatus:
      return ResolveFailure::kHttpStatus;
    case TransferEnd::kNoData:
      return ResolveFailure::kNoAnswer;
    case TransferEnd::kNoConnection:
      return ResolveFailure::kNoConnection;
    case TransferEnd::kRefused:
      return ResolveFailure::kRefused;
    case TransferEnd::kBadAddress:
      return ResolveFailure::kBadAddress;
    case TransferEnd::kTransportError:
    case TransferEnd::kCancelled:
      break;
  }
  return ResolveFailure::kTransportError;
}

// A page of the site as text in code page 936; nothing, with `failed` saying why, when it could not
// be fetched.
std::optional<std::string> SitePage(const Site& site, const std::string& address, LineOutcome& failed) {
  FetchedPage fetched = FetchPage(address);
  if (const std::optional<ResolveFailure> failure = FetchFailure(fetched.outcome)) {
    failed = Failed(site, *failure);
    failed.http_status = fetched.outcome.status;
    failed.address = address;
    return std::nullopt;
  }
  std::string page = std::move(fetched.body);
  const std::size_t zero = page.find('\0');
  if (zero != std::string::npos) page.resize(zero);
  return site.utf8_page ? Utf8ToGbk(page) : page;
}

// The file name's and source label's end of every item: "|" title + extension "|" host key.
std::string NameAndKey(const Site& site, std::string_view title) {
  return Join({"|", title, site.extension, "|", site.host_key});
}

// A media address without a host, or with nothing after it, leads to no file.
bool HasMediaPath(const std::string& media_url) {
  return !media_url.empty() && !UrlHost(media_url).empty() && UrlPath(media_url) != "/";
}

// The track cut from a page, or the part it lacks: a title that is empty (or blank) would give a
// nameless file, and an empty media path an address that leads nowhere.
LineOutcome Track(const Site& site, std::string_view title, std::string_view media_path,
                  const std::string& media_url) {
  const bool no_title = Trim(title).empty();
  const bool no_path = media_path.empty() || !HasMediaPath(media_url);
  if (no_title && no_path) return Failed(site, ResolveFailure::kNoTitleNorMediaPath);
  if (no_title) return Failed(site, ResolveFailure::kNoTitle);
  if (no_path) return Failed(site, ResolveFailure::kNoMediaPath);
  LineOutcome outcome;
  outcome.kind = LineOutcome::Kind::kTrack;
  outcome.host_key = site.host_key;
  outcome.item = media_url + NameAndKey(site, title);
  return outcome;
}

// SiteA and SiteB list the track as one text, "title<separator>media path", between two markers.
struct ListedTrack {
  std::string_view left, right;
  std::string_view separator;  // matched whatever its letter case
  std::string_view media_dir, media_extension;
};

// A text that splits into fewer than two parts (markers or separator missing) lacks its media path.
LineOutcome ResolveListedTrack(const std::string& line, const Site& site, const ListedTrack& form) {
  LineOutcome failed;
  const std::optional<std::string> page = SitePage(site, line, failed);
  if (!page) return failed;
  const std::string listed = TextBetween(*page, form.left, form.right);
  const std::vector<std::string> parts =
      Split(ReplaceAll(listed, form.separator, "|", /*ignore_case=*/true), "|");
  const std::string title = parts.size() > 0 ? parts[0] : std::string();
  const std::string media_path = parts.size() > 1 ? parts[1] : std::string();
  return Track(site, title, media_path,
               Join({"http://", site.media_host, form.media_dir, media_path, form.media_extension}));
}

// List-script pages offering an ".m4a"; the item asks for the MP3 version.
LineOutcome ResolveSiteA(const std::string& line, const Site& site) {
  static constexpr ListedTrack kForm{"var list=[{title:\"", ".m4a\"}];", "\",artist:\"-\",m4a: s_str+\"",
                                     "/mp3", ".mp3"};
  return ResolveListedTrack(line, site, kForm);
}

LineOutcome ResolveSiteB(const std::string& line, const Site& site) {
  static constexpr ListedTrack kForm{"name: '", "', good", "', file: '", "/djmusic/", ".mp4"};
  return ResolveListedTrack(line, site, kForm);
}

// The media server listens on port 88; the path keeps its own extension.
LineOutcome ResolveSiteC(const std::string& line, const Site& site) {
  LineOutcome failed;
  const std::optional<std::string> page = SitePage(site, line, failed);
  if (!page) return failed;
  const std::string path = TextBetween(*page, "player(\"", "\");get");
  const std::string title = TextBetween(*page, "html', '", "' ,'");
  return Track(site, title, path, Join({"http://", site.media_host, ":88/", path}));
}

// The page gives the whole media URL.
LineOutcome ResolveSiteD(const std::string& line, const Site& site) {
  LineOutcome failed;
  const std::optional<std::string> page = SitePage(site, line, failed);
  if (!page) return failed;
  const std::string url = TextBetween(*page, "var url = \"", "\";");
  const std::string title = TextBetween(*page, "<div class=\"tie\"><h2>", "</h2></div>");
  return Track(site, title, url, url);
}

// Flash video: the configuration script names the stream host, the play page the file, and the
// stream host's VW script the session id the stream server asks for.
LineOutcome ResolveSiteE(const std::string& line, const Site& site) {
  LineOutcome failed;
  const std::optional<std::string> script = SitePage(site, "http://" + site.image_host + "/i/c.php", failed);
  if (!script) return failed;
  const std::string stream_host_name = TextBetween(*script, "var ikdj=\"", "\";");
  const std::string stream_host = stream_host_name + "/";
  const std::string stream_prefix = TextBetween(*script, "var ik123=\"", "\"; var ikdj");
  const std::optional<std::string> page = SitePage(site, line, failed);
  if (!page) return failed;
  const std::string file_path = TextBetween(*page, ";var furl=\"", ".flv\";");
  const std::string title =
      TextBetween(*page, "</TITLE><meta name=\"keywords\" content=\"", "\" /><meta name=\"description");
  // Without a stream host there is no VW script to ask and no server to download from.
  if (stream_host_name.empty() || file_path.empty()) return Track(site, title, "", "");
  const std::optional<std::string> vw_script =
      SitePage(site, "http://" + stream_host + "_sys_vw.vhtml?js=yes", failed);
  if (!vw_script) return failed;
  const std::string vsid = TextBetween(*vw_script, "VW_VSID=\"", "\";");
  return Track(
      site, title, file_path,
      Join({"http://", stream_host, stream_prefix, file_path, ".ik?vsid=", vsid, "&name=", site.web_host}));
}

// The media server listens on port 8181 and serves ".mp3" where the page says ".m4a". The path's
// right marker ends with a carriage return, so a page with bare line feeds lacks the path.
LineOutcome ResolveSiteF(const std::string& line, const Site& site) {
  LineOutcome failed;
  const std::optional<std::string> page = SitePage(site, line, failed);
  if (!page) return failed;
  const std::string path = TextBetween(*page, "var righturl=\"", "m4a\";\r");
  const std::string title = TextBetween(*page, "var list=[{title:\"", "\",artist:");
  return Track(site, title, path, Join({"http://", site.media_host, ":8181/", path, "mp3"}));
}

// The song is asked for through the playlist script, by the id after the first "_" of the line; the
// reply carries its texts escaped.
LineOutcome ResolveSiteG(const std::string& line, const Site& site) {
  const std::string song_id = TextBetween(line, "_", ".html");
  LineOutcome failed;
  const std::optional<std::string> reply =
      SitePage(site, "http://" + site.web_host + "/uc.php?m=uc&a=playlistadd&songid=" + song_id, failed);
  if (!reply) return failed;
  const std::string text = ScriptUnescape(*reply);
  const std::string path = TextBetween(text, "Dj_Url\":\"", "m4a\"");
  const std::string title = TextBetween(text, "\"songname\":\"", "\",\"Dj_Url");
  return Track(site, title, path, Join({"http://", site.media_host, "/dj5202014", path, "mp3"}));
}

// The play page links a download page on the web host, which gives the media URL and the title.
LineOutcome ResolveSiteH(const std::string& line, const Site& site) {
  LineOutcome failed;
  const std::optional<std::string> page = SitePage(site, line, failed);
  if (!page) return failed;
  const std::string link =
      TextBetween(*page, "<li class=\"down\"><a href=\"javascript:;\" onClick=\"window.open('", "');\">");
  // Without the link there is no download page, and so neither media address nor title.
  if (link.empty()) return Failed(site, ResolveFailure::kNoTitleNorMediaPath);
  const std::optional<std::string> download_page = SitePage(site, "http://" + site.web_host + link, failed);
  if (!download_page) return failed;
  const std::string url = TextBetween(*download_page, "var url = \"", "\";");
  const std::string title = TextBetween(*download_page, "var djname = \"", "\";");
  return Track(site, title, url, url);
}

// In site order, matching SiteTable.
constexpr std::array<Resolver, 8> kResolvers = {ResolveSiteA, ResolveSiteB, ResolveSiteC, ResolveSiteD,
                                                ResolveSiteE, ResolveSiteF, ResolveSiteG, ResolveSiteH};

}  // namespace

std::string FetchPageText(const std::string& address) {
  std::string body = HttpRequest(HttpControl{.cancel = CurrentFetchCancel()}, address);
  const std::size_t zero = body.find('\0');
  if (zero != std::string::npos) body.resize(zero);
  return body;
}

void ResolveLineOutcomes(const std::string& line, const SiteTable& sites,
                         const std::function<void(const LineOutcome& outcome)>& report) {
  bool any_site = false;
  for (std::size_t i = 0; i < sites.size(); ++i) {
    const Site& site = sites[i];
    // An empty key would match every line; such a site is not configured.
    if (site.host_key.empty() || Find(line, site.host_key) < 1) continue;
    any_site = true;
    LineOutcome outcome;
    try {
      outcome = kResolvers[i](line, site);
    } catch (const std::exception&) {
      // Out of memory on a monstrous page: the line yields nothing for this site.
      DebugLogCurrentException("ResolveLine");
      outcome = Failed(site, ResolveFailure::kNone);
    }
    report(outcome);
  }
  if (!any_site) report(LineOutcome{});
}

void ResolveLine(const std::string& line, const SiteTable& sites,
                 const std::function<void(const std::string& item)>& append) {
  ResolveLineOutcomes(line, sites, [&append](const LineOutcome& outcome) {
    if (outcome.kind == LineOutcome::Kind::kTrack) append(outcome.item);
  });
}

ResolvedItemFields SplitResolvedItem(const std::string& item) {
  const std::vector<std::string> parts = Split(item, "|");
  ResolvedItemFields fields;
  if (parts.size() > 0) fields.media_url = parts[0];
  if (parts.size() > 1) fields.file_name = parts[1];
  if (parts.size() > 2) fields.host_key = parts[2];
  return fields;
}

}  // namespace morvalin
