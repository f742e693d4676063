/*
 * Keeps the trimmed lines that contain any site's host key, reading at most kMaxClipboardChars
 * characters and keeping at most kMaxClipboardLines lines.
 */
#include "batch/clipboard_lines.h"

#include <QStringList>
#include <QStringView>

namespace morvalin {

QString SupportedSiteLines(const QString& text, const SiteTable& sites) {
  QStringView read(text);
  const bool cut = read.size() > kMaxClipboardChars;
  if (cut) read = read.first(kMaxClipboardChars);
  if (read.contains(QChar(u'\0'))) return {};
  QStringList keys;
  for (const Site& site : sites) keys.push_back(QString::fromStdString(site.host_key));

  QStringList taken;
  qsizetype start = 0;
  while (start < read.size() && taken.size() < kMaxClipboardLines) {
    qsizetype end = read.indexOf(u'\n', start);
    if (end < 0) {
      if (cut) break;  // the rest of this line lies beyond the limit
      end = read.size();
    }
    QStringView line = read.sliced(start, end - start);
    // A CR before the LF is dropped, so CR LF text splits like LF text.
    if (line.endsWith(u'\r')) line.chop(1);
    for (const QString& key : keys) {
      // An empty key would match every line, so it is skipped.
      if (!key.isEmpty() && line.contains(key, Qt::CaseSensitive)) {
        taken.push_back(line.trimmed().toString());
        break;
      }
    }
    // After the last line, end equals read.size(), so start passes it and the loop stops.
    start = end + 1;
  }
  return taken.join(u'\n');
}

}  // namespace morvalin
