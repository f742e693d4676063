// The main window's controls: captions, texts, places and sizes.
#include "app/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QThreadPool>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <tuple>
#include <vector>

#include "app/click_label.h"
#include "app/folder_chooser.h"
#include "app/global_objects.h"
#include "app/progress_bar_delegate.h"
#include "app/qt_text.h"
#include "app/run_log_view.h"
#include "app/site_notes.h"
#include "app/state_images.h"
#include "app/task_table_batch_host.h"
#include "batch/batch_window.h"
#include "platform/code_page.h"
#include "resolve/site_table.h"
#include "tasks/number_format.h"

namespace morvalin {

namespace {

// The designed size: MakeResizable makes it the smallest the window may take, and the status bar
// at 392 with its 20 pixels ends at 412, inside the 413.
constexpr int kWindowWidth = 777;
constexpr int kWindowHeight = 413;
// Set in pixels, not points, so that texts keep fitting the fixed pixel geometries below on every
// screen.
constexpr int kFontPixels = 12;
// The tabs end at 57 + 300; the status bar starts at 392.
constexpr int kFooterTop = 359;
// Two footer lines of 16 pixels: 359 and 375, the second ending at 391, one pixel above the status
// bar.
constexpr int kFooterLineHeight = 16;
// Used by BuildSiteNotes both as the gap between site lines and as the top margin under the group
// box title.
constexpr int kSiteNoteHeight = 18;
constexpr int kSiteNoteSpacing = 4;

// The label is owned by `parent` and deleted with it; callers keep the returned pointer only when
// they need the control later.
QLabel* MakeLabel(QWidget* parent, const char* text, int x, int y, int width, int height) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setGeometry(x, y, width, height);
  return label;
}

}  // namespace

// Ends with a slash, as a folder picked through BrowseDownloadDirectory does.
std::string DefaultDownloadDirectory() { return QDir::homePath().toStdString() + "/DJ舞曲/"; }

// The run directory becomes ProgramPaths through PathsBesideProgram, so both constructors share
// one body.
MainWindow::MainWindow(GlobalObjects& globals, DownloadEngine& engine, const std::string& run_directory,
                       QWidget* parent)
    : MainWindow(globals, engine, PathsBesideProgram(run_directory), parent) {}

// Members are made in declaration order, so run_log_, store_ and converter_ exist before table_
// takes them by reference; with an empty log directory the run log gets no file.
MainWindow::MainWindow(GlobalObjects& globals, DownloadEngine& engine, ProgramPaths paths, QWidget* parent)
    : QWidget(parent),
      engine_(engine),
      paths_(std::move(paths)),
      run_log_(paths_.log_directory.empty()
                   ? nullptr
                   : std::make_unique<RunLogFile>(paths_.log_directory + "/morvalin.log")),
      converter_(paths_.converter_file),
      table_(engine, globals.task_param_block, globals.task_info_block, globals.task_handle_list, store_,
             *this, converter_) {
  // The run log is handed over by pointer; as a member declared before the converter and the
  // table, it outlives both.
  converter_.SetRunLog(&run_log_);
  table_.SetTrackReadyHandler(
      [this](const std::string& path, const std::string& page_url) { TagTrack(path, page_url); });
  // The converter reports both paths in UTF-8 while the table works in code page 936, so each is
  // converted back before TrackConverted.
  converter_.SetConvertedHandler([this](const std::string& flv, const std::string& mp3) {
    table_.TrackConverted(Utf8ToGbk(flv), Utf8ToGbk(mp3));
  });
  table_.SetRunLog(&run_log_);
  setWindowTitle(QStringLiteral("Morvalin V201605101553"));
  QFont font(QStringLiteral("Noto Sans CJK SC"));
  font.setPixelSize(kFontPixels);
  // Children created afterwards inherit this font unless they set their own.
  setFont(font);
  move(50, 50);

  // The order matters: BuildFinishedCommands inserts into the 日志 menu that BuildMenus makes and
  // connects to 完成列表框 from BuildTabs; Connect needs 时钟1 and every control.
  BuildSettingsPanel();
  按钮1 = new QPushButton(QString::fromUtf8("下 载\n\n舞 曲"), this);
  按钮1->setGeometry(688, 7, 80, 48);
  // Three lines in 48 pixels: a smaller font and no padding.
  QFont button_font = font;
  button_font.setPixelSize(11);
  按钮1->setFont(button_font);
  按钮1->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
  BuildTabs();
  BuildLinesAndStatus();
  BuildMenus();
  BuildFinishedCommands();
  时钟1 = new QTimer(this);
  // After every control exists, since it records their designed places.
  MakeResizable(QSize(kWindowWidth, kWindowHeight));
  Connect();
  // Reads the field's text at each call, so the chooser opens at whatever folder is typed then;
  // SetDirectoryChooser replaces it.
  choose_directory_ = [this] { return ChooseDownloadFolder(this, 编辑框_储存路径->text()); };
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildSettingsPanel() {
  分组框1 = new QGroupBox(this);
  分组框1->setGeometry(2, 1, 678, 53);
  MakeLabel(分组框1, "下载限速：", 8, 20, 52, 19);
  // Shows kDefaultSpeedText until restored settings replace it.
  编辑框_下载速度 = new QLineEdit(ToQString(kDefaultSpeedText), 分组框1);
  编辑框_下载速度->setGeometry(65, 22, 71, 16);
  MakeLabel(分组框1, "KB/s", 140, 20, 32, 19);
  选择框1 = new QCheckBox(QString::fromUtf8("启动自动开始下载"), 分组框1);
  选择框1->setGeometry(178, 17, 132, 24);
  MakeLabel(分组框1, "下载目录：", 314, 20, 52, 19);
  编辑框_储存路径 = new QLineEdit(QString::fromStdString(DefaultDownloadDirectory()), 分组框1);
  编辑框_储存路径->setGeometry(373, 20, 153, 18);
  auto* browse = new ClickLabel(QString::fromUtf8("浏览"), 分组框1);
  browse->setGeometry(536, 19, 26, 20);
  browse->setCursor(Qt::PointingHandCursor);
  browse->setStyleSheet(
      QStringLiteral("QLabel { color: #0645ad; text-decoration: underline; }"
                     "QLabel:focus { border: 1px dotted #0645ad; }"));
  // Reachable with Tab between the directory field and the Apply button.
  browse->setFocusPolicy(Qt::TabFocus);
  // Acts on release of the click, not on press.
  browse->on_release = [this] { BrowseDownloadDirectory(); };
  透明标签_浏览 = browse;
  按钮2 = new QPushButton(QString::fromUtf8("应 用"), 分组框1);
  按钮2->setGeometry(583, 12, 75, 32);
  // Zero margins and a 1 pixel horizontal padding let the text fit the 16 and 18 pixel heights of
  // these fields.
  for (QLineEdit* edit : {编辑框_下载速度, 编辑框_储存路径}) {
    edit->setTextMargins(0, 0, 0, 0);
    edit->setStyleSheet(QStringLiteral("QLineEdit { padding: 0px 1px; border: 1px solid #7a7a7a; }"));
  }
}

void MainWindow::BuildTabs() {
  高级选择夹1 = new QTabWidget(this);
  高级选择夹1->setGeometry(2, 57, 766, 300);
  // The pages are made without a parent; addTab reparents them to the tab widget, which then owns
  // them.
  auto* running = new QWidget();
  auto* finished = new QWidget();
  auto* notes = new QWidget();
  auto* log = new QWidget();
  高级选择夹1->addTab(running, QString::fromUtf8("正在下载"));
  高级选择夹1->addTab(finished, QString::fromUtf8("完成下载"));
  高级选择夹1->addTab(notes, QString::fromUtf8("站点说明"));
  高级选择夹1->addTab(log, QString::fromUtf8("运行日志"));

  下载列表框 = download_view_.Create(running, {{"舞曲名称", 350, Qt::AlignLeft},
                                               {"下载速度", 80, Qt::AlignHCenter},
                                               {"下载进度", 70, Qt::AlignHCenter},
                                               {"下载大小", 70, Qt::AlignHCenter},
                                               {"文件大小", 70, Qt::AlignHCenter},
                                               {"舞曲来源", 80, Qt::AlignLeft}});
  // The delegate draws column kColPercent as a progress bar instead of text; it is owned by the
  // list.
  下载列表框->setItemDelegateForColumn(kColPercent, new ProgressBarDelegate(下载列表框));
  // OpenFinishedTrack reads a row's name and folder through kDoneColName and kDoneColDirectory.
  完成列表框 = finished_view_.Create(finished, {{"舞曲名称", 300, Qt::AlignLeft},
                                                {"完成时间", 180, Qt::AlignLeft},
                                                {"歌曲来源", 100, Qt::AlignLeft},
                                                {"下载目录", 150, Qt::AlignLeft}});
  BuildSiteNotes(notes);
  // The view shows the entries of run_log_, which lives as long as the window.
  运行日志列表 = new RunLogView(run_log_, log);
  运行日志列表->setGeometry(5, 5, 755, 255);
}

void MainWindow::BuildSiteNotes(QWidget* page) {
  分组框3 = new QGroupBox(QString::fromUtf8("舞曲下载说明"), page);
  分组框3->setGeometry(5, 5, 750, 205);
  // A layout puts the lines inside the frame, below the title however the style draws it, and spaces
  // them evenly.
  auto* lines = new QVBoxLayout(分组框3);
  lines->setContentsMargins(10, kSiteNoteSpacing, 10, 0);
  lines->setSpacing(kSiteNoteSpacing);
  const SiteTable& sites = DefaultSiteTable();
  // Each line is named site_note_0, site_note_1 and so on by its index, which also goes to
  // SiteNoteLine.
  for (int i = 0; i < static_cast<int>(sites.size()); ++i) {
    auto* line =
        new ClickLabel(QString::fromStdString(SiteNoteLine(sites[static_cast<std::size_t>(i)], i)), 分组框3);
    line->setFixedSize(720, kSiteNoteHeight);
    line->setObjectName(QStringLiteral("site_note_%1").arg(i));
    lines->addWidget(line);
    // Only a site whose name equals kSiteGName gets a press action, clearing the finished list;
    // without such a site 透明标签10 stays null.
    if (sites[static_cast<std::size_t>(i)].name == kSiteGName) {
      line->on_press = [this] { table_.ClearFinishedList(); };
      透明标签10 = line;
    }
  }
  // The stretch keeps the lines at the top of the frame instead of spreading them over its 205
  // pixels.
  lines->addStretch(1);
}

void MainWindow::BuildLinesAndStatus() {
  // The two lines sit between the tabs and the status bar, each tall enough for its whole text, so
  // that they never cover a row of the lists nor meet the tabs' frame.
  标签1 = MakeLabel(
      this, "特别声明：本工具下载的歌曲部分站点为试听音源，并非全无损。本软件仅提供学习，请勿使用商业用途。",
      188, kFooterTop, 564, kFooterLineHeight);
  // 188 + 412 ends at 600, leaving 8 pixels before the link at 608, which ends at 744.
  标签2 = MakeLabel(this, "软件说明：如软件问题请联系 聊天号 dj-help@chat.example  软件更新 ------->", 188,
                    kFooterTop + kFooterLineHeight, 412, kFooterLineHeight);
  超级链接框2 = new QLabel(
      QString::fromUtf8("<a href=\"http://www.morvalin.example/download/\">新版本下载 &gt;&gt;</a>"), this);
  超级链接框2->setGeometry(608, kFooterTop + kFooterLineHeight, 136, kFooterLineHeight);
  // With rich text the anchor becomes a link, and a click opens it through the desktop rather than
  // emitting linkActivated.
  超级链接框2->setOpenExternalLinks(true);
  超级链接框2->setTextFormat(Qt::RichText);
  for (QLabel* line : {标签1, 标签2, 超级链接框2}) {
    QFont small = font();
    small.setPixelSize(11);
    line->setFont(small);
    // Raised above siblings made earlier, such as the tab widget, which they could otherwise lie
    // under.
    line->raise();
  }

  状态条1 = new QStatusBar(this);
  // Placed by hand, since the window is a plain QWidget with no main window layout; no size grip
  // is wanted.
  状态条1->setGeometry(0, 392, 763, 20);
  状态条1->setSizeGripEnabled(false);
  status_part_ = new QLabel(状态条1);
  // Stretch 1 against 2: room beyond the parts' minimum widths is shared one third to the status
  // text, two thirds to the notice.
  状态条1->addWidget(status_part_, 1);
  notice_part_ = new QLabel(状态条1);
  状态条1->addWidget(notice_part_, 2);
}

void MainWindow::BuildMenus() {
  // Both menus are only ever shown as popups; the window has no menu bar.
  操作 = new QMenu(QString::fromUtf8("操作"), this);
  删除任务 = 操作->addAction(QString::fromUtf8("删除任务"));
  全部开始 = 操作->addAction(QString::fromUtf8("全部开始"));
  全部暂停 = 操作->addAction(QString::fromUtf8("全部暂停"));
  日志 = new QMenu(QString::fromUtf8("日志"), this);
  清空日志 = 日志->addAction(QString::fromUtf8("清空日志"));
}

}  // namespace morvalin
