#include "pageopening.h"

#include <QMessageBox>

namespace vm {

// Until results pages exist, an election button brings its page to the
// front if there is one and otherwise says that results pages are not part
// of this version.  The note is not modal, so nothing waits on it.
void TTarveloMainForm::CreateElecWindow(QAbstractButton* Sender) {
    if (ActivateLinkedPage(Sender, true)) return;
    auto* box =
        new QMessageBox(QMessageBox::Information, windowTitle(),
                        QStringLiteral("Las páginas de resultados de cada elección llegarán "
                                       "en una versión posterior del atlas."),
                        QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

} // namespace vm
