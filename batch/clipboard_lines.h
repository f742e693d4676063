#pragma once
// The lines of a clipboard text that name a supported site (a site's host key somewhere in the line,
// letter case counting, as the batch recognises them), in order, joined with "\n". Only the first
// kMaxClipboardChars characters are read, and at most kMaxClipboardLines lines are taken, so a huge
// clipboard costs little; a line cut at that limit is left out. Text with NUL characters (binary data
// offered as text) gives nothing.
#include <QString>

#include "resolve/site_table.h"

namespace morvalin {

inline constexpr int kMaxClipboardChars = 1 << 20;
inline constexpr int kMaxClipboardLines = 2000;

QString SupportedSiteLines(const QString& text, const SiteTable& sites);

}  // namespace morvalin
