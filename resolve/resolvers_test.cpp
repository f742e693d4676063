/*
 * Drives the site resolvers against a local fixture server. Each parameterized case serves its
 * pages, either as UTF-8 or recoded to code page 936, and points every host of the default site
 * table at that server. It then resolves the server's address for the case's path and compares
 * both the items produced and the request targets the server recorded, in order. Expected items
 * are recoded to code page 936 before the comparison, since that is what the resolvers hand out.
 * Further tests check that sites run in site order, that lines without an exact key fetch nothing,
 * and how SplitResolvedItem cuts at every bar.
 */
#include "resolve/resolvers.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/code_page.h"
#include "resolve/site_pages_test_support.h"
#include "testsupport/fixture_server.h"
#include "text/text_ops.h"
#include "web/http_request.h"

namespace morvalin {
namespace {

using namespace std::string_literals;

// Pages and items are written here in UTF-8 with "{host}" for the fixture server's host and port.
struct SiteCase {
  // Printed by PrintTo, so a failing parameterized case is named by this label in the test output.
  const char* label;
  // Bodies may hold "{host}", which is replaced before serving; an empty list serves nothing, as
  // in the missing-page case.
  std::vector<std::pair<std::string, std::string>> pages;  // path, body
  bool pages_in_utf8;  // else they are served in code page 936, as most sites do
  // The server address for this path becomes the pasted line, so the path must contain a site's
  // host key for any site to run.
  std::string line_path;
  // Written in UTF-8 with "{host}"; after substitution each one is recoded with Gbk before it is
  // compared.
  std::vector<std::string> items;
  std::vector<std::string> targets;  // the requests the server saw, in order
};

// Found by googletest through argument-dependent lookup, so parameter values print as their label
// rather than as raw bytes.
void PrintTo(const SiteCase& c, std::ostream* os) { *os << c.label; }

// Takes the pages, encoding flag and line path from a SitePages helper; only the expected items
// and targets are given here.
SiteCase FromPages(const char* label, const test::SitePages& site, std::vector<std::string> items,
                   std::vector<std::string> targets) {
  return {label, site.pages, site.in_utf8, site.line_path, std::move(items), std::move(targets)};
}

// The default table with every host pointed at the fixture server.
SiteTable FixtureSites(const test::FixtureServer& server) {
  // Starts from the default table, so site order and host keys stay those of the real table.
  SiteTable sites = DefaultSiteTable();
  for (Site& site : sites) {
    // Only non-empty hosts are replaced, so a site without an image host keeps none. A site that
    // adds its own port after the host then yields a doubled port, as the ":88" and ":8181" items
    // below show.
    for (std::string* host : {&site.media_host, &site.web_host, &site.image_host}) {
      if (!host->empty()) *host = server.HostPort();
    }
  }
  return sites;
}

// Collects the items in the order the resolver reports them.
std::vector<std::string> ResolveAll(const std::string& line, const SiteTable& sites) {
  std::vector<std::string> items;
  ResolveLine(line, sites, [&items](const std::string& item) { items.push_back(item); });
  return items;
}

// Request targets (path plus query) in the order the server received them. They show which pages a
// site fetched and that a failing site stopped fetching.
std::vector<std::string> Targets(const test::FixtureServer& server) {
  std::vector<std::string> targets;
  for (const auto& request : server.Requests()) targets.push_back(request.target);
  return targets;
}

// googletest builds a new fixture for each test, so Requests() holds only the current test's
// fetches.
class SiteResolverTest : public ::testing::TestWithParam<SiteCase> {
 protected:
  std::string WithHost(const std::string& text) const {
    return ReplaceAll(text, "{host}", server_.HostPort());
  }
  test::FixtureServer server_;
};

TEST_P(SiteResolverTest, ResolvesTheLine) {
  const SiteCase& c = GetParam();
  for (const auto& [path, body] : c.pages) {
    const std::string text = WithHost(body);
    // Pages are served in code page 936 unless the case says UTF-8; the SiteB UTF-8 case checks
    // that the resolver recodes such a page.
    server_.ServeBody(path, c.pages_in_utf8 ? text : Gbk(text));
  }
  std::vector<std::string> expected;
  for (const std::string& item : c.items) expected.push_back(Gbk(WithHost(item)));

  // Both the items and the exact fetch sequence must match: an extra or missing request fails the
  // case even when the items agree.
  EXPECT_EQ(ResolveAll(server_.Url(c.line_path), FixtureSites(server_)), expected);
  EXPECT_EQ(Targets(server_), c.targets);
}

// The separator is matched in either case. A page with a title but no path, one without markers,
// and an unserved page each give no item after a single fetch.
INSTANTIATE_TEST_SUITE_P(
    SiteA, SiteResolverTest,
    ::testing::Values(
        FromPages("one track", test::SiteAPages("夜曲", "/2024/01/night"),
                  {"http://{host}/mp3/2024/01/night.mp3|夜曲.mp3|sitea.example"}, {test::kPageA}),
        SiteCase{"separator in capitals",
                 {{test::kPageA, R"(var list=[{title:"Night",ARTIST:"-",M4A: S_STR+"/n.m4a"}];)"}},
                 false,
                 test::kPageA,
                 {"http://{host}/mp3/n.mp3|Night.mp3|sitea.example"},
                 {test::kPageA}},
        // The right marker stands only after the last track: the path runs on into the second one.
        SiteCase{"two tracks",
                 {{test::kPageA, R"(var list=[{title:"One",artist:"-",m4a: s_str+"/a/one.m4a"},)"
                                 R"({title:"Two",artist:"-",m4a: s_str+"/b/two.m4a"}];)"}},
                 false,
                 test::kPageA,
                 {R"(http://{host}/mp3/a/one.m4a"},{title:"Two.mp3|One.mp3|sitea.example)"},
                 {test::kPageA}},
        SiteCase{"without markers",
                 {{test::kPageA, "<html>gone</html>"}},
                 false,
                 test::kPageA,
                 {},
                 {test::kPageA}},
        SiteCase{"without separator",
                 {{test::kPageA, R"(var list=[{title:"Lonely.m4a"}];)"}},
                 false,
                 test::kPageA,
                 {},
                 {test::kPageA}},
        SiteCase{"missing page", {}, false, test::kPageA, {}, {test::kPageA}}));

// One case serves its pages in UTF-8 and still expects the code-page-936 item, so the resolver
// recodes the page itself.
INSTANTIATE_TEST_SUITE_P(
    SiteB, SiteResolverTest,
    ::testing::Values(
        FromPages("page recoded from UTF-8", test::SiteBPages("夜曲", "2024/yequ"),
                  {"http://{host}/djmusic/2024/yequ.mp4|夜曲.mp4|siteb.example"}, {test::kPageB}),
        SiteCase{"separator in capitals",
                 {{test::kPageB, "name: 'Mix', FILE: 'm/1', good"}},
                 true,
                 test::kPageB,
                 {"http://{host}/djmusic/m/1.mp4|Mix.mp4|siteb.example"},
                 {test::kPageB}},
        SiteCase{
            "without markers", {{test::kPageB, "name: 'Mix'"}}, true, test::kPageB, {}, {test::kPageB}}));

// Appending a second player call and title after the first leaves the item unchanged: only the
// first occurrence of each marker is used.
INSTANTIATE_TEST_SUITE_P(
    SiteC, SiteResolverTest,
    ::testing::Values(
        FromPages("first marker wins",
                  [] {
                    test::SitePages site = test::SiteCPages("舞曲 C", "music/a.mp3");
                    site.pages[0].second += R"(player("music/b.mp3");get(); z.html', 'Other' ,'w')";
                    return site;
                  }(),
                  {"http://{host}:88/music/a.mp3|舞曲 C.mp3|sitec.example"}, {test::kPageC}),
        SiteCase{"without markers", {{test::kPageC, "nothing"}}, false, test::kPageC, {}, {test::kPageC}}));

INSTANTIATE_TEST_SUITE_P(
    SiteD, SiteResolverTest,
    ::testing::Values(
        // The URL is taken verbatim; a "|" in the title shifts the item's fields.
        FromPages("url verbatim and title with bar",
                  test::SiteDPages("舞曲|混音", "http://cdn.example/d 1.mp3"),
                  {"http://cdn.example/d 1.mp3|舞曲|混音.mp3|sited.example"}, {test::kPageD}),
        // The title stands after the zero byte, so the page has none and gives no item.
        SiteCase{
            "binary page read to its first zero byte",
            {{test::kPageD, "var url = \"http://cdn.example/d.mp3\";\0<div class=\"tie\"><h2>T</h2></div>"s}},
            true,
            test::kPageD,
            {},
            {test::kPageD}}));

// The targets fix the order of the fetches: configuration script, play page, then VW script, and
// each failure stops the sequence at the point shown.
INSTANTIATE_TEST_SUITE_P(
    SiteE, SiteResolverTest,
    ::testing::Values(
        FromPages("configuration, page and VW script", test::SiteEPages("闪客 Mix", "2024/01/x.flv"),
                  {"http://{host}/dj/2024/01/x.ik?vsid=abc123&name={host}|闪客 Mix.flv|sitee.example"},
                  {"/i/c.php", test::kPageE, "/_sys_vw.vhtml?js=yes"}),
        // Without the configuration script the site fetches nothing further.
        SiteCase{"configuration missing",
                 {{test::kPageE, R"(var furl="x.flv";)"}},
                 false,
                 test::kPageE,
                 {},
                 {"/i/c.php"}},
        // Without the stream host there is no VW script to ask.
        SiteCase{
            "stream host missing",
            {{"/i/c.php", R"(var ik123="dj/";)"},
             {test::kPageE,
              R"(</TITLE><meta name="keywords" content="T" /><meta name="description";var furl="x.flv";)"}},
            false,
            test::kPageE,
            {},
            {"/i/c.php", test::kPageE}}));

// The same content with lines ending in LF alone gives no item, so this site's cuts depend on CR
// LF line ends.
INSTANTIATE_TEST_SUITE_P(
    SiteF, SiteResolverTest,
    ::testing::Values(
        FromPages("lines ending in CR LF", test::SiteFPages("Song F", "2024/f.m4a"),
                  {"http://{host}:8181/2024/f.mp3|Song F.mp3|sitef.example"}, {test::kPageF}),
        SiteCase{"lines ending in LF alone",
                 {{test::kPageF,
                   "var list=[{title:\"Song F\",artist:\"DJ\"}];\nvar righturl=\"2024/f.m4a\";\nplay();"}},
                 false,
                 test::kPageF,
                 {},
                 {test::kPageF}}));

// The fetch goes to the playlist endpoint with a song id rather than to the line's page. For
// "/siteg.example/a_b/c_12.html" the id runs from after the first underscore to before ".html",
// giving "b/c_12".
INSTANTIATE_TEST_SUITE_P(
    SiteG, SiteResolverTest,
    ::testing::Values(FromPages("escaped reply", test::SiteGPages(R"(\u591c\u66f2 mix)", R"(\/2024\/g.m4a)"),
                                {"http://{host}/dj5202014/2024/g.mp3|夜曲 mix.mp3|siteg.example"},
                                {"/uc.php?m=uc&a=playlistadd&songid=1024"}),
                      SiteCase{"song id from the first underscore",
                               {{"/uc.php", R"({"songname":"S","Dj_Url":"/s.m4a"})"}},
                               false,
                               "/siteg.example/a_b/c_12.html",
                               {"http://{host}/dj5202014/s.mp3|S.mp3|siteg.example"},
                               {"/uc.php?m=uc&a=playlistadd&songid=b/c_12"}},
                      // A bare line feed breaks the script literal: only the decoded escapes are left.
                      SiteCase{"reply breaking the literal",
                               {{"/uc.php", "{\"songname\":\"S\",\n\"Dj_Url\":\"\\/a.m4a\"}"}},
                               false,
                               test::kPageG,
                               {},
                               {"/uc.php?m=uc&a=playlistadd&songid=1024"}}));

// Two fetches per line: the play page yields the download page's path, and the media URL comes
// from that second page. Without the link only the play page is fetched.
INSTANTIATE_TEST_SUITE_P(
    SiteH, SiteResolverTest,
    ::testing::Values(
        FromPages("play page then download page", test::SiteHPages("舞曲 H", "http://cdn.example/77.mp3"),
                  {"http://cdn.example/77.mp3|舞曲 H.mp3|siteh.example"}, {test::kPageH, "/down/77.html"}),
        SiteCase{
            "no download link", {{test::kPageH, "<html></html>"}}, false, test::kPageH, {}, {test::kPageH}}));

// server_ is declared before sites_, so it is constructed first and FixtureSites can read its host
// and port.
class ResolveLineTest : public ::testing::Test {
 protected:
  std::vector<std::string> Resolve(const std::string& path) { return ResolveAll(server_.Url(path), sites_); }
  test::FixtureServer server_;
  SiteTable sites_ = FixtureSites(server_);
};

// The path holds both the sited.example and sitec.example keys, sitec second; both sites run on
// the same page.
TEST_F(ResolveLineTest, EverySiteWhoseKeyOccursRunsInSiteOrder) {
  const std::string page =
      R"(player("c.mp3");get x.html', 'T' ,'  var url = "http://cdn.example/d.mp3";<div class="tie"><h2>D</h2></div>)";
  server_.ServeBody("/sited.example/sitec.example/1.html", page);
  const std::string host = server_.HostPort();
  // The SiteC item comes first although its key stands later in the line: results follow site
  // order, not position in the line.
  EXPECT_EQ(Resolve("/sited.example/sitec.example/1.html"),
            (std::vector<std::string>{"http://" + host + ":88/c.mp3|T.mp3|sitec.example",
                                      "http://cdn.example/d.mp3|D.mp3|sited.example"}));
  // Each site fetches the page for itself, so two sites mean two requests for the same path.
  EXPECT_EQ(server_.Requests().size(), 2u);
}

// An empty line, a foreign host and capitalized or mixed-case keys all miss, because key matching
// is exact and case-sensitive.
TEST_F(ResolveLineTest, LinesWithoutAnExactKeyYieldNothing) {
  for (const std::string& line :
       {""s, "http://www.other.example/play/1.html"s, server_.Url("/SITEC.EXAMPLE/play/1.html"),
        server_.Url("/SiteC.example/1.html")}) {
    std::vector<std::string> items;
    ResolveLine(line, sites_, [&items](const std::string& item) { items.push_back(item); });
    EXPECT_TRUE(items.empty()) << line;
  }
  // No site ran for any of these lines, so the server saw no request at all.
  EXPECT_TRUE(server_.Requests().empty());
}

TEST(SplitResolvedItemTest, CutsAtEveryBar) {
  struct Case {
    std::string item;
    ResolvedItemFields fields;
  };
  const std::vector<Case> cases = {
      {"http://m/1.mp3|one.mp3|sited.example", {"http://m/1.mp3", "one.mp3", "sited.example"}},
      // A title holding "|" shortens the file name; its next piece becomes the source label.
      {"http://m/1.mp3|a|b.mp3|sited.example", {"http://m/1.mp3", "a", "b.mp3"}},
      {"|.mp3|sitec.example", {"", ".mp3", "sitec.example"}},
      {"http://m/1.mp3||sited.example", {"http://m/1.mp3", "", "sited.example"}},
      {"only-a-url", {"only-a-url", "", ""}},
  };
  // page_url is not compared, since it is not part of the item's text.
  for (const Case& c : cases) {
    const ResolvedItemFields got = SplitResolvedItem(c.item);
    EXPECT_EQ(got.media_url, c.fields.media_url) << c.item;
    EXPECT_EQ(got.file_name, c.fields.file_name) << c.item;
    EXPECT_EQ(got.host_key, c.fields.host_key) << c.item;
  }
}

}  // namespace
}  // namespace morvalin
