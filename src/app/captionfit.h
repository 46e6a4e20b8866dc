// Fitting a caption into a small box of the side menu: the caption is
// wrapped at blanks onto as many lines as the box holds, and what still does
// not fit is cut with "…" on the last line.  Optionally the caption's last
// word (the year of a section title) is kept whole at the end of the last
// line, so the part of the caption that tells sections apart always shows.
#pragma once

#include <QFontMetrics>
#include <QString>
#include <QStringList>

namespace vm {

struct TFittedCaption {
    QStringList lines;
    bool elided = false; // some of the caption is not shown
};

TFittedCaption FitCaption(const QFontMetrics& metrics, const QString& caption, int width,
                          int maxLines, bool keepLastWord);

// How many lines of `metrics`' font a box `height` pixels high holds (at
// least one).
int LinesThatFit(const QFontMetrics& metrics, int height);

} // namespace vm
