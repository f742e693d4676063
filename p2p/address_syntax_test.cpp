// The engine's own judgement of which addresses aria2 refuses, held against aria2 itself: for each
// address, aria2 is asked to make a (paused) download of it in a session of this test's own.
#include "p2p/address_syntax.h"

#include <aria2/aria2.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvalin::p2p {
namespace {

bool Aria2MakesDownload(aria2::Session* session, const std::string& url) {
  aria2::A2Gid gid = 0;
  if (aria2::addUri(session, &gid, {url}, {{"pause", "true"}}) != 0) return false;
  aria2::DownloadHandle* handle = aria2::getDownloadHandle(session, gid);
  if (handle == nullptr) return false;
  aria2::deleteDownloadHandle(handle);
  aria2::removeDownload(session, gid, true);
  return true;
}

TEST(AddressSyntax, RefusesWhatAria2RefusesAndTakesWhatItTakes) {
  const std::vector<std::string> urls = {
      // Taken, whether or not they can ever be fetched.
      "http://127.0.0.1:8080/a.mp3", "https://media.example/b.mp3?x=1#t", "ftp://h/x", "HTTP://h/x",
      "http://[::1]/x.mp3", "http://[::1]:8080/x", "http://[zz]/x", "http://u:p@h/x", "http://u@h:81/x",
      "http://u:@h/x", "http://h@@h/x", "http://a:b:c@d/x", "http://u@[::1]/x", "http://u@/x", "http://h?x",
      "http://h#x", "http://h x/y", "http://h/x y", "http://h:0/x", "http://h:65535/x", "http://h:000080/x",
      "http://-/x", "http://h/\xe4\xb8\xad.mp3", "http://h/x%zz", "http://h",
      // Refused.
      "http://", "http:///x", "http://[::1/x.mp3", "http://[]/x", "http://[::1]x/y", "http://[::1]:/x",
      "http://h:/x", "http://h:", "http://h:99999/x", "http://h:65536/x", "http://h:abc/x", "http://h:1:2/x",
      "http://:80/x", "http://@h/x", "http://u@", "http://x[/y", "http://[::1]@h/x", "http://u:/x",
      "http://h:[x]/"};
  aria2::libraryInit();
  aria2::SessionConfig config;
  config.keepRunning = true;
  config.useSignalHandler = false;
  aria2::Session* session = aria2::sessionNew({{"quiet", "true"}, {"dir", "/nonexistent-dir"}}, config);
  ASSERT_NE(session, nullptr);
  for (const std::string& url : urls) {
    EXPECT_EQ(HostPartSplits(url), Aria2MakesDownload(session, url)) << url;
  }
  aria2::sessionFinal(session);
  aria2::libraryDeinit();
}

}  // namespace
}  // namespace morvalin::p2p
