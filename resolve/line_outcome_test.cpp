/*
 * Checks that ResolveLineOutcomes reports exactly one outcome for each site a line names, or one
 * skip, and that each outcome has the expected kind, failure, status and address. It runs against
 * a local fixture server that stands in for every site's hosts. Each parameterized case lists the
 * replies to serve, the line to resolve and the outcomes expected in order. Further tests check
 * the log texts built from outcomes and summaries, and the character-counting cut of code-page-936
 * text.
 */
#include "resolve/line_outcome.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/code_page.h"
#include "resolve/resolvers.h"
#include "testsupport/fixture_server.h"
#include "testsupport/unreachable_ports.h"
#include "text/text_ops.h"
#include "web/http_request.h"

namespace morvalin {
namespace {

using Kind = LineOutcome::Kind;
using F = ResolveFailure;

// A reply of the fixture server; the body is UTF-8 (served in code page 936, or as it is for the
// sites with UTF-8 pages) with "{host}" for the server. "<stall>" and "<endless>" stand for a reply
// that never comes and one that never ends.
struct Reply {
  // The server path this reply is served at, matched by the fixture server.
  std::string path;
  std::string body;
  int status = 200;
};

// Only kind and host key are always given, so a case with no failure can be written as
// {Kind::kTrack, "key"}.
struct Expected {
  Expected(Kind kind, std::string host_key, F failure = F::kNone, int http_status = 0,
           std::string address = {})
      : kind(kind),
        host_key(std::move(host_key)),
        failure(failure),
        http_status(http_status),
        address(std::move(address)) {}
  Kind kind;
  std::string host_key;
  F failure;
  int http_status;
  std::string address;  // checked when not empty; "{host}" for the server
};

// One test run: what the server holds, the line resolved, and the outcomes expected in report
// order.
struct OutcomeCase {
  const char* label;
  std::vector<Reply> replies;
  // A path on the server, or a whole line ("{refused}" for a closed port, "{server}" for the server's
  // address without a path).
  std::string line;
  std::vector<Expected> outcomes;
};

// gtest prints a failing parameter with this, so a failure shows the case's label instead of the
// raw bytes of the struct.
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.label; }

// A page holding none of any resolver's markers.
const std::string kEmptyPage = "<html></html>";
// SiteE's two title markers with "T" between them, so a SiteE play page built on it has a title.
const std::string kTitleE = R"(</TITLE><meta name="keywords" content="T" /><meta name="description")";

class LineOutcomeTest : public ::testing::TestWithParam<OutcomeCase> {
 protected:
  LineOutcomeTest() {
    // A stalled page ends quickly, an endless one at 64 KiB.
    SetHttpLimitsForTesting({2'000, 300, 64 * 1024});
    // Every non-empty host of every site points at the fixture server, so media, web and image
    // requests all reach it; a site's empty host stays empty.
    sites_ = DefaultSiteTable();
    for (Site& site : sites_) {
      for (std::string* host : {&site.media_host, &site.web_host, &site.image_host}) {
        if (!host->empty()) *host = server_.HostPort();
      }
    }
  }
  // Restores the default limits, so the short test limits do not carry over into other tests.
  ~LineOutcomeTest() override { SetHttpLimitsForTesting(HttpLimits{}); }

  // Fills "{host}" in reply bodies and expected addresses with the server's host:port.
  std::string WithHost(const std::string& text) const {
    return ReplaceAll(text, "{host}", server_.HostPort());
  }

  test::FixtureServer server_;
  SiteTable sites_;
};

TEST_P(LineOutcomeTest, EveryRunEndsInOneOutcome) {
  const OutcomeCase& c = GetParam();
  for (const Reply& reply : c.replies) {
    if (reply.body == "<stall>") {
      server_.ServeStall(reply.path);
    } else if (reply.body == "<endless>") {
      server_.ServeEndless(reply.path);
    } else {
      // Pages of siteb and sited are served as UTF-8 and all others as code page 936, matching how
      // those sites' resolvers read their pages.
      const bool utf8 = reply.path.find("siteb.example") != std::string::npos ||
                        reply.path.find("sited.example") != std::string::npos;
      const std::string text = WithHost(reply.body);
      server_.ServeBody(reply.path, utf8 ? text : Gbk(text), "text/html", reply.status);
    }
  }
  std::string line = c.line;
  // A line starting with "/" is a path on the server and becomes the full URL; other lines are
  // only filled at their placeholders.
  if (line.rfind("/", 0) == 0) line = server_.Url(line);
  line = ReplaceAll(line, "{refused}", "http://127.0.0.1:" + std::to_string(test::RefusedPort()));
  line = ReplaceAll(line, "{server}", server_.Url(""));

  std::vector<LineOutcome> got;
  // Every reported outcome is collected in report order.
  ResolveLineOutcomes(line, sites_, [&got](const LineOutcome& outcome) { got.push_back(outcome); });

  // ASSERT stops the run when the counts differ, so the indexed checks below never read past
  // either vector.
  ASSERT_EQ(got.size(), c.outcomes.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    const Expected& want = c.outcomes[i];
    EXPECT_EQ(got[i].kind, want.kind) << i;
    EXPECT_EQ(got[i].host_key, want.host_key) << i;
    EXPECT_EQ(got[i].failure, want.failure) << i;
    EXPECT_EQ(got[i].http_status, want.http_status) << i;
    // An expected address is compared only when the case gives one.
    if (!want.address.empty()) {
      EXPECT_EQ(got[i].address, WithHost(want.address)) << i;
    }
    // Only a track carries an item, and its file name is never just the extension.
    EXPECT_EQ(got[i].item.empty(), want.kind != Kind::kTrack) << i;
    if (want.kind == Kind::kTrack) {
      // The item's file name is the title followed by the extension, so a leading "." would mean
      // an empty title got through.
      EXPECT_FALSE(SplitResolvedItem(got[i].item).file_name.starts_with("."));
    }
  }
}

// With nothing served at the path, the server answers 404, and the outcome names the full page
// address.
INSTANTIATE_TEST_SUITE_P(
    Fetch, LineOutcomeTest,
    ::testing::Values(
        OutcomeCase{
            "not found",
            {},
            "/sitec.example/gone.html",
            {{Kind::kFailed, "sitec.example", F::kHttpStatus, 404, "http://{host}/sitec.example/gone.html"}}},
        // An error page is not cut, even when it holds the markers.
        OutcomeCase{"error page with markers",
                    {{"/sitec.example/1.html", R"(player("a.mp3");get x.html', 'T' ,')", 503}},
                    "/sitec.example/1.html",
                    {{Kind::kFailed, "sitec.example", F::kHttpStatus, 503}}},
        OutcomeCase{
            "refused", {}, "{refused}/sitec.example/1.html", {{Kind::kFailed, "sitec.example", F::kRefused}}},
        OutcomeCase{"stalled",
                    {{"/sitec.example/1.html", "<stall>"}},
                    "/sitec.example/1.html",
                    {{Kind::kFailed, "sitec.example", F::kNoAnswer}}},
        OutcomeCase{"endless",
                    {{"/sitec.example/1.html", "<endless>"}},
                    "/sitec.example/1.html",
                    {{Kind::kFailed, "sitec.example", F::kNoTitleNorMediaPath}}},
        // A later page of the site fails: no further page is asked for, and the outcome names it.
        OutcomeCase{
            "second page of a site",
            {{"/i/c.php", R"(var ik123="dj/"; var ikdj="{host}";)"},
             {"/sitee.example/1.html", kTitleE + R"(;var furl="x.flv";)"},
             {"/_sys_vw.vhtml", "", 500}},
            "/sitee.example/1.html",
            {{Kind::kFailed, "sitee.example", F::kHttpStatus, 500, "http://{host}/_sys_vw.vhtml?js=yes"}}},
        OutcomeCase{"download page of SiteH missing",
                    {{"/siteh.example/1.html",
                      R"(<li class="down"><a href="javascript:;" onClick="window.open('/down/9.html');">)"}},
                    "/siteh.example/1.html",
                    {{Kind::kFailed, "siteh.example", F::kHttpStatus, 404, "http://{host}/down/9.html"}}}));

// On a page without markers, every site reports that both title and path are missing.
INSTANTIATE_TEST_SUITE_P(
    MarkersMissing, LineOutcomeTest,
    ::testing::Values(OutcomeCase{"SiteA",
                                  {{"/sitea.example/1.html", kEmptyPage}},
                                  "/sitea.example/1.html",
                                  {{Kind::kFailed, "sitea.example", F::kNoTitleNorMediaPath}}},
                      OutcomeCase{"SiteB",
                                  {{"/siteb.example/1.html", kEmptyPage}},
                                  "/siteb.example/1.html",
                                  {{Kind::kFailed, "siteb.example", F::kNoTitleNorMediaPath}}},
                      OutcomeCase{"SiteC",
                                  {{"/sitec.example/1.html", ""}},
                                  "/sitec.example/1.html",
                                  {{Kind::kFailed, "sitec.example", F::kNoTitleNorMediaPath}}},
                      OutcomeCase{"SiteD",
                                  {{"/sited.example/1.html", kEmptyPage}},
                                  "/sited.example/1.html",
                                  {{Kind::kFailed, "sited.example", F::kNoTitleNorMediaPath}}},
                      OutcomeCase{"SiteE",
                                  {{"/i/c.php", kEmptyPage}, {"/sitee.example/1.html", kEmptyPage}},
                                  "/sitee.example/1.html",
                                  {{Kind::kFailed, "sitee.example", F::kNoTitleNorMediaPath}}},
                      OutcomeCase{"SiteF",
                                  {{"/sitef.example/1.html", kEmptyPage}},
                                  "/sitef.example/1.html",
                                  {{Kind::kFailed, "sitef.example", F::kNoTitleNorMediaPath}}},
                      OutcomeCase{"SiteG",
                                  {{"/uc.php", "{}"}},
                                  "/siteg.example/play/song_1.html",
                                  {{Kind::kFailed, "siteg.example", F::kNoTitleNorMediaPath}}},
                      OutcomeCase{"SiteH",
                                  {{"/siteh.example/1.html", kEmptyPage}},
                                  "/siteh.example/1.html",
                                  {{Kind::kFailed, "siteh.example", F::kNoTitleNorMediaPath}}},
                      // The right marker stands before the left one: nothing lies between them.
                      OutcomeCase{"markers out of order",
                                  {{"/sitec.example/1.html", R"(x.html', 'T' ,' ");get player("a.mp3")"}},
                                  "/sitec.example/1.html",
                                  {{Kind::kFailed, "sitec.example", F::kNoMediaPath}}},
                      // Markers twice: the first pair counts, as for any page.
                      OutcomeCase{
                          "markers twice",
                          {{"/sitec.example/1.html",
                            R"(player("a.mp3");get player("b.mp3");get x.html', 'T' ,' x.html', 'U' ,')"}},
                          "/sitec.example/1.html",
                          {{Kind::kTrack, "sitec.example"}}}));

// Cases where the markers are found but what lies between them is empty or unusable.
INSTANTIATE_TEST_SUITE_P(
    EmptyPieces, LineOutcomeTest,
    ::testing::Values(
        OutcomeCase{"empty title of a listed track",
                    {{"/sitea.example/1.html", R"(var list=[{title:"",artist:"-",m4a: s_str+"/a.m4a"}];)"}},
                    "/sitea.example/1.html",
                    {{Kind::kFailed, "sitea.example", F::kNoTitle}}},
        OutcomeCase{"blank title",
                    {{"/sited.example/1.html",
                      R"(<div class="tie"><h2>  </h2></div>var url = "http://m.example/a.mp3";)"}},
                    "/sited.example/1.html",
                    {{Kind::kFailed, "sited.example", F::kNoTitle}}},
        OutcomeCase{"empty path",
                    {{"/sitec.example/1.html", R"(player("");get x.html', 'T' ,')"}},
                    "/sitec.example/1.html",
                    {{Kind::kFailed, "sitec.example", F::kNoMediaPath}}},
        OutcomeCase{"media address without a path",
                    {{"/sited.example/1.html",
                      R"(<div class="tie"><h2>T</h2></div>var url = "http://m.example:8080/";)"}},
                    "/sited.example/1.html",
                    {{Kind::kFailed, "sited.example", F::kNoMediaPath}}},
        OutcomeCase{
            "media address without a host",
            {{"/sited.example/1.html", R"(<div class="tie"><h2>T</h2></div>var url = "http:///a.mp3";)"}},
            "/sited.example/1.html",
            {{Kind::kFailed, "sited.example", F::kNoMediaPath}}},
        OutcomeCase{
            "path lost to bare line feeds",
            {{"/sitef.example/1.html", "var list=[{title:\"S\",artist:\"D\"}];\nvar righturl=\"f.m4a\";\n"}},
            "/sitef.example/1.html",
            {{Kind::kFailed, "sitef.example", F::kNoMediaPath}}}));

// Cases decided by the line itself rather than by a page.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineOutcomeTest,
    ::testing::Values(
        OutcomeCase{"empty line", {}, "", {{Kind::kSkipped, ""}}},
        OutcomeCase{"port out of range",
                    {},
                    "http://127.0.0.1:99999/sitec.example/1.html",
                    {{Kind::kFailed, "sitec.example", F::kBadAddress}}},
        // The page is asked for as "/" with the query.
        OutcomeCase{"no path after the host",
                    {},
                    "{server}?sitec.example",
                    {{Kind::kFailed, "sitec.example", F::kHttpStatus, 404}}},
        OutcomeCase{"address of 10,000 characters",
                    {},
                    "/sitec.example/" + std::string(10'000, 'a'),
                    {{Kind::kFailed, "sitec.example", F::kHttpStatus, 414}}},
        OutcomeCase{"no supported site", {}, "http://www.other.example/play/1.html", {{Kind::kSkipped, ""}}},
        OutcomeCase{"key in the wrong case", {}, "/SITEC.EXAMPLE/1.html", {{Kind::kSkipped, ""}}},
        // One outcome per site the line names, in site order.
        OutcomeCase{
            "two sites, one failing",
            {{"/sitec.example/sited.example/1.html", R"(player("c.mp3");get x.html', 'T' ,')"}},
            "/sitec.example/sited.example/1.html",
            {{Kind::kTrack, "sitec.example"}, {Kind::kFailed, "sited.example", F::kNoTitleNorMediaPath}}}));

TEST(LineOutcomeTextTest, SaysLineAndReason) {
  // Builds a failed outcome from its site, reason and, optionally, status and page.
  const auto failed = [](std::string site, F failure, int status = 0, std::string address = {}) {
    LineOutcome outcome;
    outcome.kind = Kind::kFailed;
    outcome.host_key = std::move(site);
    outcome.failure = failure;
    outcome.http_status = status;
    outcome.address = std::move(address);
    return outcome;
  };
  // A default LineOutcome is kSkipped with an empty host key.
  const LineOutcome skipped;
  const LineOutcome not_found = failed("sitec.example", F::kHttpStatus, 404, "http://h/sitec.example/1");
  const LineOutcome vw = failed("sitee.example", F::kRefused, 0, "http://s/_sys_vw.vhtml?js=yes");
  const LineOutcome no_title = failed("sitea.example", F::kNoTitle);
  struct Case {
    std::size_t number;
    std::string line;
    LineOutcome outcome;
    std::string text;  // UTF-8
  };
  // Expected texts are UTF-8; the GBK result is converted before comparing. An empty line and a
  // non-empty skipped line have different wordings.
  const std::vector<Case> cases = {
      {1, "", skipped, "第1行：空行"},
      {2, "hello", skipped, "第2行 hello：没有支持的站点"},
      {3, "http://h/sitec.example/1", not_found,
       "第3行 http://h/sitec.example/1：sitec.example 页面无法获取：HTTP 404"},
      {4, "http://h/sitee.example/1", vw,
       "第4行 http://h/sitee.example/1：sitee.example "
       "页面无法获取：连接被拒绝（http://s/_sys_vw.vhtml?js=yes）"},
      {5, Gbk("舞曲 sitea.example"), no_title, "第5行 舞曲 sitea.example：sitea.example 页面缺少标题"},
  };
  for (const Case& c : cases) EXPECT_EQ(GbkToUtf8(LineOutcomeText(c.number, c.line, c.outcome)), c.text);

  // A monstrous line is cut, and the cut never splits a double-byte character.
  std::string long_line = "x";
  long_line += Gbk("舞");
  long_line.append(10'000, 'b');
  const std::string text = GbkToUtf8(LineOutcomeText(7, long_line, skipped));
  EXPECT_LT(text.size(), 400u);
  EXPECT_NE(text.find("x舞bbb"), std::string::npos);
  // The ellipsis must stand directly before the separator that leads into the reason.
  EXPECT_NE(text.find("...："), std::string::npos);

  // The fields in order are lines, tracks, skipped and failed.
  EXPECT_EQ(GbkToUtf8(BatchSummaryText({5, 3, 1, 2})), "共 5 行，3 首舞曲，跳过 1 行，失败 2 行");
}

TEST(CutGbkTextTest, CountsCharactersNotBytes) {
  // Four characters in six bytes.
  const std::string mixed = Gbk("a舞曲b");
  // Exactly four characters fit, so nothing is cut and no "..." is added.
  EXPECT_EQ(CutGbkText(mixed, 4), mixed);
  EXPECT_EQ(CutGbkText(mixed, 2), Gbk("a舞..."));
  // A limit of 0 keeps nothing but still marks the cut; empty text has nothing to cut, so it gets
  // no "...".
  EXPECT_EQ(CutGbkText(mixed, 0), "...");
  EXPECT_EQ(CutGbkText("", 3), "");
  // A lone lead byte at the end is one character.
  EXPECT_EQ(CutGbkText("ab\x81", 3), "ab\x81");
}

}  // namespace
}  // namespace morvalin
