#include "elidedlabel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace vm {

TElidedLabel::TElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setWordWrap(false);
}

void TElidedLabel::setText(const QString& text) {
    QLabel::setText(text);
    UpdateHint();
}

QString TElidedLabel::ShownText() const {
    // A note may hold line breaks; on one line they read as blanks.
    QString line = text();
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(u'\r', u' ');
    line.replace(u'\n', u' ');
    return fontMetrics().elidedText(line, Qt::ElideRight, contentsRect().width());
}

QSize TElidedLabel::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

QSize TElidedLabel::sizeHint() const {
    return {0, fontMetrics().height()};
}

void TElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(),
                          ShownText(), foregroundRole());
}

void TElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    UpdateHint();
}

void TElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) UpdateHint();
}

// The hint holds the whole text only when the label shows less of it.
void TElidedLabel::UpdateHint() {
    const QString whole = text().trimmed();
    // Marked up so that a note holding "<" is still shown as text.
    setToolTip(ShownText().trimmed() == whole
                   ? QString()
                   : QStringLiteral("<p>%1</p>").arg(whole.toHtmlEscaped()));
}

} // namespace vm
