/*
 * Fits a caption to a width and a line count. A plain greedy wrap is returned as is when it fits.
 * Otherwise the optional last word is set aside and the rest is rewrapped. The first maxLines − 1
 * lines are kept, each elided to the width, and everything after them is joined and elided into
 * the last line beside the kept word. The elided flag compares the result with the simplified
 * caption.
 */
#include "captionfit.h"

#include <algorithm>

namespace vm {

namespace {

const QString kEllipsis = QStringLiteral("…");

// Greedy wrap at blanks; a word wider than the box gets a line of its own.
QStringList wrapAtBlanks(const QFontMetrics& metrics, const QStringList& words, int width) {
    QStringList lines;
    QString line;
    for (const QString& word : words) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // A line's first word is always taken, even when wider than the box, so no word is split
        // or lost. Such a line can exceed the width, which fitsWidth then catches.
        if (line.isEmpty() || metrics.horizontalAdvance(longer) <= width) {
            line = longer;
            continue;
        }
        lines << line;
        line = word;
    }
    if (!line.isEmpty()) lines << line;
    return lines;
}

bool fitsWidth(const QFontMetrics& metrics, const QStringList& lines, int width) {
    return std::all_of(lines.begin(), lines.end(),
                       [&](const QString& l) { return metrics.horizontalAdvance(l) <= width; });
}

} // namespace

int LinesThatFit(const QFontMetrics& metrics, int height) {
    // Line spacing is clamped to at least 1 against division by zero. For example, height 32 with
    // spacing 15 gives 2.
    return std::max(1, height / std::max(1, metrics.lineSpacing()));
}

TFittedCaption FitCaption(const QFontMetrics& metrics, const QString& caption, int width,
                          int maxLines, bool keepLastWord) {
    maxLines = std::max(1, maxLines);
    // simplified collapses runs of whitespace, so splitting on single spaces yields the words. An
    // empty caption gives no words and no lines.
    QStringList words = caption.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    TFittedCaption fitted;
    fitted.lines = wrapAtBlanks(metrics, words, width);
    if (fitted.lines.size() <= maxLines && fitsWidth(metrics, fitted.lines, width)) return fitted;

    // The last word is kept only when there are at least two words; a single word is elided like
    // any other.
    const QString tail = keepLastWord && words.size() > 1 ? words.takeLast() : QString();
    const int tailWidth = tail.isEmpty() ? 0 : metrics.horizontalAdvance(QLatin1Char(' ') + tail);
    const QStringList lines = wrapAtBlanks(metrics, words, width);
    // The first lines stay as wrapped; everything after them is cut into the
    // last line, beside the kept word.
    QStringList shown = lines.mid(0, maxLines - 1);
    for (QString& line : shown)
        line = metrics.elidedText(line, Qt::ElideRight, width);
    // For example, with maxLines 2 and lines [a, b, c], shown is [a] and "b c" is elided into
    // width − tailWidth.
    const QString rest = lines.mid(maxLines - 1).join(QLatin1Char(' '));
    QString last = metrics.elidedText(rest, Qt::ElideRight, std::max(0, width - tailWidth));
    // When the rest elides to nothing, the kept word stands alone.
    if (!tail.isEmpty()) last = last.isEmpty() ? tail : last + QLatin1Char(' ') + tail;
    shown << last;
    fitted.lines = shown;
    // The joined result is compared whole, so eliding any line sets the flag.
    fitted.elided = fitted.lines.join(QLatin1Char(' ')) != caption.simplified();
    return fitted;
}

} // namespace vm
