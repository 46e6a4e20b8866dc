/*
 * Builds a widget whose sunken panel, with a frame three pixels wide, holds a frameless browser
 * that fills it inside a three-pixel margin. Both document methods give the browser an address
 * from ResourceUrl, made from this executable's path, the type HTM and DocName, so a page given as
 * text and a page loaded by name use the same address form.
 */
#include "documentform.h"

#include "resourceurl.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace vm {

TTarvDocumentForm::TTarvDocumentForm(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TarvDocumentForm"));
    panel_ = new QFrame(this);
    panel_->setObjectName(QStringLiteral("pnlDocumento"));
    panel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel_->setLineWidth(3);
    dbrowDocumento_ = new TDecBrowser(panel_);
    dbrowDocumento_->setObjectName(QStringLiteral("dbrowDocumento"));
    dbrowDocumento_->setFrameShape(QFrame::NoFrame);

    auto* inner = new QVBoxLayout(panel_);
    inner->setContentsMargins(3, 3, 3, 3);
    inner->addWidget(dbrowDocumento_);
    auto* outer = new QVBoxLayout(this);
    // With no outer margins, the panel's own frame is the edge of the widget.
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel_);
}

void TTarvDocumentForm::ShowDocument(const QString& DocName, const QString& html) {
    dbrowDocumento_->ShowText(
        ResourceUrl(QCoreApplication::applicationFilePath(), QStringLiteral("HTM"), DocName), html);
}

void TTarvDocumentForm::LoadDocument(const QString& DocName) {
    dbrowDocumento_->Navigate(
        ResourceUrl(QCoreApplication::applicationFilePath(), QStringLiteral("HTM"), DocName));
}

} // namespace vm
