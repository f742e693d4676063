#include "tasks/flv_conversion.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QProcess>
#include <QThread>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/code_page.h"
#include "platform/file_ops.h"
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

void ProcessFlvConverter::ConvertFlvDownload(std::string_view flv_path) {
  if (flv_path.empty()) return;
  const std::string flv = GbkToUtf8(flv_path);
  const std::string mp3 = Mp3PathBeside(flv);

  auto* process = new QProcess(owner_.get());
  process->setProgram(QString::fromStdString(converter_file_));
  process->setArguments({QStringLiteral("-a"), QStringLiteral("-o"), QString::fromStdString(flv)});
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
  QObject::connect(process, &QProcess::finished, owner_.get(),
                   [this, process, flv, mp3, output](int exit_code, QProcess::ExitStatus status) {
                     const QByteArray rest = process->readAllStandardOutput();
                     output->append(rest.constData(), static_cast<std::size_t>(rest.size()));
                     const bool converted =
                         status == QProcess::NormalExit && exit_code == 0 && FileExists(mp3);
                     if (converted) DeleteFileAt(flv);
                     LogEnd(flv, mp3, converted, status == QProcess::NormalExit ? exit_code : -1, *output);
                     --running_;
                     if (converted && on_converted_) on_converted_(flv, mp3);
                     process->deleteLater();
                   });
  QObject::connect(process, &QProcess::errorOccurred, owner_.get(),
                   [this, process, flv, mp3](QProcess::ProcessError error) {
                     if (error != QProcess::FailedToStart) return;  // finished follows the others
                     LogEnd(flv, mp3, false, -1, process->errorString().toStdString());
                     --running_;
                     process->deleteLater();
                   });
  process->start();
}

// Texts here are native paths and the converter's output, both UTF-8.
void ProcessFlvConverter::LogEnd(const std::string& flv, const std::string& mp3, bool converted,
                                 int exit_code, const std::string& output) const {
  if (log_ == nullptr) return;
  if (converted) {
    log_->AddUtf8(LogKind::kConverted, mp3);
    return;
  }
  std::string text = flv + "：退出码 " + std::to_string(exit_code);
  // A converter that exits with 0 and writes no ".mp3" has failed as well.
  if (exit_code == 0) text += "，没有生成 MP3";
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
