#include "tasks/flv_conversion.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QProcess>
#include <QThread>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/code_page.h"
#include "platform/file_ops.h"
#include "platform/no_replace_move.h"
#include "tasks/run_log.h"

namespace morvalin {

std::string Mp3PathBeside(const std::string& native_path) {
  std::filesystem::path path(native_path);
  path.replace_extension(".mp3");
  return path.string();
}

std::string LastConsoleLine(const std::string& output) {
  std::size_t end = output.size();
  while (end > 0) {
    const std::size_t start = output.find_last_of("\r\n", end - 1);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    const std::string line = output.substr(from, end - from);
    if (line.find_first_not_of(" \t") != std::string::npos) return line;
    if (start == std::string::npos) break;
    end = start;
  }
  return {};
}

ProcessFlvConverter::ProcessFlvConverter(std::string converter_file)
    : converter_file_(std::move(converter_file)), owner_(std::make_unique<QObject>()) {}

// A conversion still running when the program ends is given time to finish, so that it leaves either
// a whole ".mp3" (and no ".flv") or the ".flv" untouched, never a cut-off ".mp3". One that does not end
// in time is killed with its owner; its ".flv" stays.
ProcessFlvConverter::~ProcessFlvConverter() {
  for (QProcess* process : owner_->findChildren<QProcess*>()) {
    if (process->state() != QProcess::NotRunning) process->waitForFinished(kShutdownWaitMs);
  }
}

namespace {

// A folder of the conversion's own beside the ".flv" (same file system, so the finished ".mp3" moves
// out by a rename), private to the user; "" when it cannot be made.
std::string MakeWorkFolder(const std::string& folder) {
  std::string pattern = (folder.empty() ? std::string(".") : folder) + "/.kestrovan-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

void RemoveWorkFolder(const std::string& work) {
  std::error_code ignored;
  std::filesystem::remove_all(work, ignored);  // links inside are removed, never followed
}

}  // namespace

void ProcessFlvConverter::ConvertFlvDownload(std::string_view flv_path) {
  if (flv_path.empty()) return;
  const std::string flv = GbkToUtf8(flv_path);
  const std::filesystem::path flv_file(flv);
  const std::string folder = flv_file.parent_path().string();
  const std::string mp3_name = std::filesystem::path(Mp3PathBeside(flv)).filename().string();

  // The converter writes into a folder of its own, where nothing can be replaced; the ".mp3" then
  // joins the ".flv" under a free name, and only after that does the ".flv" go.
  const std::string work = MakeWorkFolder(folder);
  if (work.empty()) {
    LogEnd(flv, {}, false, -1, {}, "无法建立转换用的文件夹");
    return;
  }
  auto* process = new QProcess(owner_.get());
  process->setProgram(QString::fromStdString(converter_file_));
  process->setArguments({QStringLiteral("-a"), QStringLiteral("-o"), QStringLiteral("-d"),
                         QString::fromStdString(work), QString::fromStdString(flv)});
  process->setStandardInputFile(QProcess::nullDevice());
  // Both channels in one, read as they come; the tail is enough for the last line.
  process->setProcessChannelMode(QProcess::MergedChannels);
  auto output = std::make_shared<std::string>();
  ++running_;

  QObject::connect(process, &QProcess::readyReadStandardOutput, owner_.get(), [process, output] {
    const QByteArray bytes = process->readAllStandardOutput();
    output->append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (output->size() > kOutputTailBytes) output->erase(0, output->size() - kOutputTailBytes);
  });
  QObject::connect(
      process, &QProcess::finished, owner_.get(),
      [this, process, flv, folder, work, mp3_name, output](int exit_code, QProcess::ExitStatus status) {
        const QByteArray rest = process->readAllStandardOutput();
        output->append(rest.constData(), static_cast<std::size_t>(rest.size()));
        const std::string made = work + "/" + mp3_name;
        const bool normal = status == QProcess::NormalExit;
        std::string mp3;
        const char* why = nullptr;
        if (normal && exit_code == 0 && FileExists(made)) {
          mp3 = MoveWithoutReplacing(made, folder, mp3_name);
          if (mp3.empty()) why = "MP3 无法移入下载目录";
        } else if (normal && exit_code == 0) {
          why = "没有生成 MP3";
        }
        if (!mp3.empty()) DeleteFileAt(flv);
        RemoveWorkFolder(work);
        LogEnd(flv, mp3, !mp3.empty(), normal ? exit_code : -1, *output, why);
        --running_;
        if (!mp3.empty() && on_converted_) on_converted_(flv, mp3);
        process->deleteLater();
      });
  QObject::connect(process, &QProcess::errorOccurred, owner_.get(),
                   [this, process, flv, work](QProcess::ProcessError error) {
                     if (error != QProcess::FailedToStart) return;  // finished follows the others
                     RemoveWorkFolder(work);
                     LogEnd(flv, {}, false, -1, process->errorString().toStdString(), nullptr);
                     --running_;
                     process->deleteLater();
                   });
  process->start();
}

// Texts here are native paths and the converter's output, both UTF-8.
void ProcessFlvConverter::LogEnd(const std::string& flv, const std::string& mp3, bool converted,
                                 int exit_code, const std::string& output, const char* why) const {
  if (log_ == nullptr) return;
  if (converted) {
    log_->AddUtf8(LogKind::kConverted, mp3);
    return;
  }
  std::string text = flv + "：退出码 " + std::to_string(exit_code);
  // A converter that exits with 0 and leaves no ".mp3" that can be moved in has failed as well.
  if (why != nullptr) text += std::string("，") + why;
  const std::string last_line = LastConsoleLine(output);
  if (!last_line.empty()) text += "，" + QString::fromUtf8(last_line).left(300).toStdString();
  log_->AddUtf8(LogKind::kConvertFailed, std::move(text));
}

bool ProcessFlvConverter::WaitForAll(int timeout_ms) {
  QDeadlineTimer deadline(timeout_ms);
  while (running_ > 0 && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(5);
  }
  return running_ == 0;
}

}  // namespace morvalin
