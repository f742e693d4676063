#pragma once
// The pages each of the eight sites serves for one track, as tests and benchmarks put them on a fixture
// server. Bodies are written in UTF-8 with "{host}" standing for the server's host and port; a site
// whose pages are not in UTF-8 has them served in code page 936.
#include <string>
#include <utility>
#include <vector>

namespace morvalin::test {

// The play-page paths; the line pasted for a site is the fixture server's URL of its path.
inline const std::string kPageA = "/sitea.example/play/1.html";
inline const std::string kPageB = "/siteb.example/play/1.html";
inline const std::string kPageC = "/sitec.example/play/1.html";
inline const std::string kPageD = "/sited.example/play/1.html";
inline const std::string kPageE = "/sitee.example/play/1.html";
inline const std::string kPageF = "/sitef.example/play/1.html";
inline const std::string kPageG = "/siteg.example/play/song_1024.html";
inline const std::string kPageH = "/siteh.example/play/1.html";

struct SitePages {
  std::vector<std::pair<std::string, std::string>> pages;  // path, body
  bool in_utf8 = false;                                    // else served in code page 936
  std::string line_path;                                   // the play page's path
};

// SiteA: the track list; the media is "http://<media host>/mp3" + `media_path` + ".mp3".
inline SitePages SiteAPages(const std::string& title, const std::string& media_path) {
  return {{{kPageA, "<script>var list=[{title:\"" + title + "\",artist:\"-\",m4a: s_str+\"" + media_path +
                        ".m4a\"}];</script>"}},
          false,
          kPageA};
}

// SiteB: the media is "http://<media host>/djmusic/" + `file` + ".mp4".
inline SitePages SiteBPages(const std::string& title, const std::string& file) {
  return {{{kPageB, "{ name: '" + title + "', file: '" + file + "', good: 1 }"}}, true, kPageB};
}

// SiteC: the media is "http://<media host>:88/" + `media_path`.
inline SitePages SiteCPages(const std::string& title, const std::string& media_path) {
  return {{{kPageC, "player(\"" + media_path + "\");get(); x.html', '" + title + "' ,'y'; "}}, false, kPageC};
}

// SiteD: the page holds the whole media URL.
inline SitePages SiteDPages(const std::string& title, const std::string& media_url) {
  return {{{kPageD, "<div class=\"tie\"><h2>" + title + "</h2></div><script>var url = \"" + media_url +
                        "\";</script>"}},
          true,
          kPageD};
}

// SiteE: the configuration script on the image host names the stream prefix "dj/" and the stream host
// (the fixture server); the VW script gives the session "abc123". The media is
// "http://{host}/dj/" + `flv_path` with ".flv" turned into ".ik", asked with the session and web host.
inline SitePages SiteEPages(const std::string& title, const std::string& flv_path) {
  return {{{"/i/c.php", R"(var ik123="dj/"; var ikdj="{host}";)"},
           {kPageE, "<TITLE>t</TITLE><meta name=\"keywords\" content=\"" + title +
                        "\" /><meta name=\"description\" content=\"d\"><script>var a=1;var furl=\"" +
                        flv_path + "\";</script>"},
           {"/_sys_vw.vhtml", R"(var VW_VSID="abc123";)"}},
          false,
          kPageE};
}

// SiteF: lines end in CR LF; the media is "http://<media host>:8181/" + `m4a_path` with ".m4a" turned
// into ".mp3".
inline SitePages SiteFPages(const std::string& title, const std::string& m4a_path) {
  return {{{kPageF, "var list=[{title:\"" + title + "\",artist:\"DJ\"}];\r\nvar righturl=\"" + m4a_path +
                        "\";\r\nplay();"}},
          false,
          kPageF};
}

// SiteG: the web host's reply for song 1024, with `title` and `dj_url` as script literals (escapes
// allowed); the media is "http://<media host>/dj5202014" + `dj_url` with ".m4a" turned into ".mp3".
inline SitePages SiteGPages(const std::string& title, const std::string& dj_url) {
  return {
      {{"/uc.php", "{\"songname\":\"" + title + "\",\"Dj_Url\":\"" + dj_url + "\",\"n\":1}"}}, false, kPageG};
}

// SiteH: the play page links the download page "/down/77.html" on the web host, which holds the whole
// media URL and the title.
inline SitePages SiteHPages(const std::string& title, const std::string& media_url) {
  return {
      {{kPageH,
        R"(<li class="down"><a href="javascript:;" onClick="window.open('/down/77.html');">下载</a></li>)"},
       {"/down/77.html", "var url = \"" + media_url + "\";\nvar djname = \"" + title + "\";"}},
      false,
      kPageH};
}

}  // namespace morvalin::test
