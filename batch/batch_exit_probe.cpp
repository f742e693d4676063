// A program that ends the way morvalin ends, in the middle of a batch: it starts a batch of the given
// text on a batch window whose sites all live at the given "host:port", waits for a line on its
// standard input, then destroys the window, leaves the event loop and returns from main while the
// worker may still be waiting for a page. It exits with 0 when no worker is left running as main
// returns, and with 3 when one still is (it would then outlive the program).
//   batch_exit_probe <host:port> <batch text>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTest>
#include <cstdint>
#include <cstdio>  // fileno
#include <string>

#include "batch/batch_host.h"
#include "batch/batch_window.h"
#include "batch/resolve_worker.h"

namespace {

class SilentHost : public morvalin::BatchHost {
 public:
  std::string DirectoryText() override { return "/tmp/"; }
  void SetSpeedLimit(std::int32_t) override {}
  void RestoreSpeedLimit() override {}
  void CreateResolvedTask(const std::string&, const std::string&, const std::string&,
                          const std::string&) override {}
  void ReportLineOutcome(std::size_t, const std::string&, const morvalin::LineOutcome&) override {}
  void ReportBatchSummary(const morvalin::BatchSummary&) override {}
};

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) return 2;
  QApplication app(argc, argv);
  morvalin::SiteTable sites = morvalin::DefaultSiteTable();
  for (morvalin::Site& site : sites) {
    for (std::string* host : {&site.media_host, &site.web_host, &site.image_host}) {
      if (!host->empty()) *host = argv[1];
    }
  }
  SilentHost host;
  auto* window = new morvalin::BatchWindow(host, sites);
  window->show();
  window->编辑框1->setPlainText(QString::fromLocal8Bit(argv[2]));
  QTest::mouseClick(window->按钮1, Qt::LeftButton);

  QSocketNotifier quit_request(fileno(stdin), QSocketNotifier::Read);
  QObject::connect(&quit_request, &QSocketNotifier::activated, [&] {
    quit_request.setEnabled(false);
    delete window;
    app.quit();
  });
  app.exec();
  return morvalin::RunningResolveWorkers() == 0 ? 0 : 3;
}
