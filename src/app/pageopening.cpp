#include "pageopening.h"

#include "core/errors.h"
#include "electionbutton.h"
#include "imagelists.h"
#include "results/datamodule.h"
#include "window/infotableform.h"

#include <QEvent>
#include <QMessageBox>
#include <QVBoxLayout>

namespace vm {

namespace {

// Runs the page's show handler whenever the page is shown.
class TPageShowFilter : public QObject {
public:
    explicit TPageShowFilter(QObject* parent) : QObject(parent) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) sTabSheet1Show(static_cast<QWidget*>(watched));
        return false;
    }
};

// The error box of a failed opening waits for the user, as any message box
// does; the atlas goes on afterwards.
void ShowOpeningError(QWidget* parent, const QString& message) {
    QString text = message;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    QMessageBox::critical(parent, QStringLiteral("Velmarin"), text);
}

} // namespace

void TTarveloMainForm::CreateElecWindow(QAbstractButton* Sender) {
    if (ActivateLinkedPage(Sender, true)) return;
    const auto* button = dynamic_cast<const TElectionButton*>(Sender);
    const int key = button ? button->Tag : -1;
    TTarvDataMod& dm = DataModule();
    if (key != -1 && !dm.LocateTableIndexRecord(key)) return;
    const QString caption = dm.GetDescripcion(-1) + QStringLiteral(", ") + dm.GetAnio(-1);
    try {
        CreateResultsPage(*this, key, dm.GetNombreTabla(-1), Sender, caption,
                          dm.GetIndexFields(-1));
    } catch (const Exception& e) {
        ShowOpeningError(this, e.message());
    } catch (const std::exception& e) {
        // Not one of the program's own errors (memory, a library): the page
        // is gone all the same and the atlas stays up.
        ShowOpeningError(this, QString::fromLocal8Bit(e.what()));
    }
}

TInfoTableForm* CreateResultsPage(TTarveloMainForm& form, int IdxKey, const QString& TableName,
                                  QAbstractButton* LinkedButton, const QString& Caption,
                                  const QString& /*IndexFields: the window finds its keys*/) {
    TPageContainer& container = *form.sPageCtlContainer();
    auto* page = new TTabSheet;
    page->ImageIndex = TAppImages::kCloseMark;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    const int index = container.addTab(page, Caption);
    container.setCurrentIndex(index);
    form.SetLinkedMenuItem(index, LinkedButton);
    TInfoTableForm* window = nullptr;
    try {
        window = new TInfoTableForm(form.DataModule(), page);
        window->hide();
        layout->addWidget(window);
        window->InitializeMe(TableName, IdxKey, Caption);
        container.setTabText(container.indexOf(page), window->windowTitle());
        window->SelectAsActiveResults();
        window->show();
    } catch (...) {
        delete window;
        container.removeTab(container.indexOf(page));
        delete page;
        throw;
    }
    page->installEventFilter(new TPageShowFilter(page));
    return window;
}

void sTabSheet1Show(QWidget* page) {
    const QObjectList& children = page ? page->children() : QObjectList();
    for (QObject* child : children) {
        if (!child->isWidgetType()) continue; // the layout and the show filter
        if (auto* window = dynamic_cast<TInfoTableForm*>(child)) window->SelectAsActiveResults();
        return;
    }
}

} // namespace vm
