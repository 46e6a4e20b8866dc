/*
 * Builds rich-text hints that end with an italic line naming a keyboard shortcut, and gives
 * buttons both the shortcut and that hint.
 */
#include "shortcuthint.h"

#include <QAbstractButton>

namespace vm {

QString HintWithShortcut(const QString& hint, const QKeySequence& key) {
    const QString line =
        QStringLiteral("Atajo: %1").arg(key.toString(QKeySequence::NativeText).toHtmlEscaped());
    if (hint.isEmpty()) return line;
    return hint + QStringLiteral("<br>\r\n<i>") + line + QStringLiteral("</i>");
}

void SetButtonShortcut(QAbstractButton& button, const QKeySequence& key) {
    button.setShortcut(key);
    // A button without a hint takes its own trimmed text as the first line.
    const QString hint = button.toolTip().isEmpty() ? button.text().trimmed() : button.toolTip();
    button.setToolTip(HintWithShortcut(hint, key));
}

} // namespace vm
