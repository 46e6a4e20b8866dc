/*
 * Builds the About dialog with fixed pixel positions: a frameless 550×104 box styled by a
 * stylesheet tied to its object name, a centred title, the credit lines, a right-aligned version
 * label kept in version_, and a close button that accepts the dialog. CreditsText reads the
 * current atlas. VersionText formats the compiled-in version string and accepts only three or four
 * dot-separated numbers.
 */
#include "aboutbox.h"

#include "data/atlas.h"

#include <QLabel>
#include <QPushButton>

namespace vm {

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Acerca de..."));
    setFixedSize(550, 104);
    setAttribute(Qt::WA_StyledBackground);
    // The selectors match the object name set above, so these colours reach only this dialog and
    // its labels. WA_StyledBackground is what lets the QDialog paint the background rule.
    setStyleSheet(QStringLiteral("#AboutBox { background-color: rgb(210, 183, 125); "
                                 "border: 1px solid rgb(112, 66, 34); }"
                                 "#AboutBox QLabel { background: transparent; color: #3e2210; }"));

    auto* title = new QLabel(QStringLiteral("Velmarin"), this);
    QFont font(QStringLiteral("Times New Roman"), 20, QFont::Bold);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    title->setGeometry(0, 8, 550, 38);

    auto* credits = new QLabel(CreditsText(), this);
    credits->setAlignment(Qt::AlignCenter);
    credits->setGeometry(0, 48, 550, 34);

    version_ = new QLabel(VersionText(QStringLiteral(VELMARIN_VERSION)), this);
    version_->setObjectName(QStringLiteral("lblVersion"));
    version_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    version_->setGeometry(250, 84, 292, 16);

    auto* close = new QPushButton(QStringLiteral("Cerrar"), this);
    close->setObjectName(QStringLiteral("btnCerrar"));
    close->setGeometry(486, 6, 58, 22);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

// The atlas's own credit line (the first of its credits), then the program's.
QString TAboutBox::CreditsText() {
    const TAtlas& atlas = TAtlas::Current();
    // Leading blank lines are trimmed first, so the first line with text is taken. For example,
    // "\n  Mapa norte\nFuente" gives "Mapa norte". An empty result falls back to a line built from
    // the atlas name.
    const QString first = atlas.Credits().trimmed().section(u'\n', 0, 0).trimmed();
    return (first.isEmpty() ? QStringLiteral("Atlas electoral de %1").arg(atlas.Name()) : first) +
           QStringLiteral("\nProgramación: equipo Velmarin");
}

QString TAboutBox::VersionText(const QString& version) {
    const QStringList parts = version.split(u'.');
    // A count other than three or four gives "."; for example, "1.2" or "1.2.3.4.5".
    if (parts.size() < 3 || parts.size() > 4) return QStringLiteral(".");
    int numbers[4] = {0, 0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        // An empty or non-numeric part, as in "1..3", or a value outside 0..65535 makes the whole
        // text ".".
        if (!ok || numbers[i] < 0 || numbers[i] > 0xFFFF) return QStringLiteral(".");
    }
    return QStringLiteral(" Ver %1.%2.%3 build %4")
        .arg(numbers[0])
        .arg(numbers[1])
        .arg(numbers[2])
        .arg(numbers[3]);
}

} // namespace vm
