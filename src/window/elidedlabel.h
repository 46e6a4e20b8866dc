// TElidedLabel: a one-line label that never widens its window.
//
// A long text (a source note of the catalogue) is cut with "…" to the width
// the layout gives the label, and the whole text is its hint whenever it
// does not fit.  The label asks for no width of its own, so the window that
// holds it can be narrowed freely.
#pragma once

#include <QLabel>

namespace vm {

class TElidedLabel : public QLabel {
public:
    explicit TElidedLabel(const QString& text, QWidget* parent = nullptr);

    // Hides QLabel's setText so that the hint follows the text.
    void setText(const QString& text);
    // The text as shown, with "…" where it was cut.
    QString ShownText() const;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void UpdateHint();
};

} // namespace vm
