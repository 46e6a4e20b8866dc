// TTarvDocumentForm: the window that shows one document of the atlas inside
// a page of the main window.
//
// It holds a lowered panel and, filling it, the browser `dbrowDocumento`,
// both owned through the parent relation.  LoadDocument navigates to the
// document's res:// address inside this executable; a name that is not a
// document shows the browser's error page and throws nothing.
#pragma once

#include "decbrowser.h"

#include <QFrame>
#include <QWidget>

namespace vm {

class TTarvDocumentForm : public QWidget {
    Q_OBJECT
public:
    explicit TTarvDocumentForm(QWidget* parent = nullptr);

    // Shows the resource page DocName of type HTM.
    void LoadDocument(const QString& DocName);
    // Shows `html`, a page the program made, under the address of DocName.
    void ShowDocument(const QString& DocName, const QString& html);
    TDecBrowser* dbrowDocumento() const { return dbrowDocumento_; }

private:
    QFrame* panel_;
    TDecBrowser* dbrowDocumento_;
};

} // namespace vm
