#include "pageopening.h"

#include "core/errors.h"
#include "electionbutton.h"
#include "imagelists.h"
#include "mainform.h"
#include "results/datamodule.h"
#include "window/infotableform.h"

#include <QEvent>
#include <QMessageBox>
#include <QVBoxLayout>

#include <optional>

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
void showOpeningError(QWidget* parent, const QString& message) {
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
    const std::optional<TElection> election =
        key == -1 ? std::optional<TElection>(dm.Catalogue().Current(-1)) : dm.Election(key);
    if (!election) return;
    try {
        CreateResultsPage(*sPageCtlContainer(), dm, *election, Sender);
    } catch (const Exception& e) {
        showOpeningError(this, e.message());
    } catch (const std::exception& e) {
        // Not one of the program's own errors (memory, a library): the page
        // is gone all the same and the atlas stays up.
        showOpeningError(this, QString::fromLocal8Bit(e.what()));
    }
}

TInfoTableForm* CreateResultsPage(TPageContainer& pages, TTarvDataMod& dataModule,
                                  const TElection& election, QAbstractButton* LinkedButton) {
    TInfoTableForm* window = nullptr;
    TTabSheet* page = pages.AddLinkedPage(
        election.Caption(), LinkedButton, [&](TTabSheet& sheet, QVBoxLayout& layout) {
            window = new TInfoTableForm(dataModule, &sheet);
            window->hide();
            layout.addWidget(window);
            window->InitializeMe(election);
            pages.setTabText(pages.indexOf(&sheet), window->windowTitle());
            window->SelectAsActiveResults();
            window->show();
        });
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
