/*
 * Opens results and history pages in the main window's page container. An election button's click
 * finds the election by the button's Tag (or the catalogue's Current(-1) when the sender has no
 * tag), builds a TInfoTableForm through AddLinkedPage and puts the keyboard on its tabs. A history
 * request brings an open page of the same place and office to the front, or builds a THistoryPage
 * on the engine made on first use. Exceptions from either opening are shown in an error box and
 * the window stays up. A show filter on each results page makes its window the active results
 * whenever the page is shown again.
 */
#include "pageopening.h"

#include "core/errors.h"
#include "data/clientdatasetfactory.h"
#include "electionbutton.h"
#include "history/historyengine.h"
#include "imagelists.h"
#include "mainform.h"
#include "results/datamodule.h"
#include "window/historypage.h"
#include "window/infotableform.h"
#include "window/waitcursor.h"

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
        // Returning false never swallows the event, so the page still handles its own Show.
        if (event->type() == QEvent::Show) sTabSheet1Show(static_cast<QWidget*>(watched));
        return false;
    }
};

// The error box of a failed opening waits for the user, as any message box
// does; the atlas goes on afterwards.
void showOpeningError(QWidget* parent, const QString& message) {
    QString text = message;
    // "\r\n" is replaced before lone "\r", so a CR-LF pair becomes one newline rather than two.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    QMessageBox::critical(parent, QStringLiteral("Velmarin"), text);
}

} // namespace

void TTarveloMainForm::CreateElecWindow(QAbstractButton* Sender) {
    // A button whose page is already open only brings that page to the front; no second page
    // opens.
    if (ActivateLinkedPage(Sender, true)) return;
    const auto* button = dynamic_cast<const TElectionButton*>(Sender);
    // A sender that is not an election button gets key -1, which takes the catalogue's Current(-1)
    // instead of a keyed election.
    const int key = button ? button->Tag : -1;
    TTarvDataMod& dm = DataModule();
    const std::optional<TElection> election =
        key == -1 ? std::optional<TElection>(dm.Catalogue().Current(-1)) : dm.Election(key);
    // An unknown key gives no election, and nothing opens and nothing is reported.
    if (!election) return;
    try {
        TInfoTableForm* window = CreateResultsPage(
            *sPageCtlContainer(), dm, *election, Sender,
            [this](const THistoryRequest& request) { OpenHistoryPage(request); }, &HistoryEngine());
        // The keyboard goes on in the new page, at its tabs.
        window->KeyboardRegions().front()->setFocus(Qt::OtherFocusReason);
    } catch (const Exception& e) {
        showOpeningError(this, e.message());
    } catch (const std::exception& e) {
        // Not one of the program's own errors (memory, a library): the page
        // is gone all the same and the atlas stays up.
        showOpeningError(this, QString::fromLocal8Bit(e.what()));
    }
}

TInfoTableForm* CreateResultsPage(TPageContainer& pages, TTarvDataMod& dataModule,
                                  const TElection& election, QAbstractButton* LinkedButton,
                                  const std::function<void(const THistoryRequest&)>& onHistory,
                                  THistoryEngine* historyEngine) {
    TInfoTableForm* window = nullptr;
    TTabSheet* page = pages.AddLinkedPage(
        election.Caption(), LinkedButton, [&](TTabSheet& sheet, QVBoxLayout& layout) {
            window = new TInfoTableForm(dataModule, &sheet);
            window->OnHistoryRequest = onHistory;
            window->SetHistoryEngine(historyEngine);
            window->hide();
            layout.addWidget(window);
            window->InitializeMe(election);
            // The tab takes the title InitializeMe gave the window, replacing the election caption
            // passed to AddLinkedPage.
            pages.setTabText(pages.indexOf(&sheet), window->windowTitle());
            window->SelectAsActiveResults();
            window->show();
        });
    // Installed only after filling succeeded: a failing make frees the page inside AddLinkedPage
    // and the exception skips this line. Parented to the page, the filter is freed with it.
    page->installEventFilter(new TPageShowFilter(page));
    return window;
}

THistoryEngine& TTarveloMainForm::HistoryEngine() {
    // Later calls return this same engine, built from the catalogue's elections in forward order
    // and the module's global definitions.
    if (!historyEngine_)
        historyEngine_ = std::make_unique<THistoryEngine>(
            DataModule().Catalogue().Elections(TElectionCatalogue::kForwardIndex),
            DataModule().colListGlobalDefs(), ClientDatasetFactory());
    return *historyEngine_;
}

void TTarveloMainForm::OpenHistoryPage(const THistoryRequest& request) {
    TPageContainer& pages = *sPageCtlContainer();
    if (THistoryPage* open = FindHistoryPage(pages, request)) {
        pages.setCurrentWidget(open->parentWidget());
        return;
    }
    try {
        CreateHistoryPage(pages, HistoryEngine(), request);
    } catch (const Exception& e) {
        showOpeningError(this, e.message());
    } catch (const std::exception& e) {
        showOpeningError(this, QString::fromLocal8Bit(e.what()));
    }
}

// Pages of the same place and office are one page, whichever view it shows.
THistoryPage* FindHistoryPage(const TPageContainer& pages, const THistoryRequest& request) {
    for (int i = 0; i < pages.count(); ++i) {
        TTabSheet* sheet = pages.Page(i);
        auto* page = sheet ? sheet->findChild<THistoryPage*>(QString(), Qt::FindDirectChildrenOnly)
                           : nullptr;
        if (!page) continue;
        const THistoryRequest& shown = page->Request();
        // Office, level and key must match. The districting counts only for a district-level
        // request that names one: an open district page under another districting does not match,
        // so a new page opens.
        if (shown.office == request.office && shown.level == request.level &&
            shown.key == request.key &&
            (request.level != slDistrital || request.districting.isEmpty() ||
             page->History().districting == request.districting))
            return page;
    }
    return nullptr;
}

THistoryPage* CreateHistoryPage(TPageContainer& pages, THistoryEngine& engine,
                                const THistoryRequest& request) {
    THistoryPage* history = nullptr;
    TTabSheet* page = pages.AddLinkedPage(
        QStringLiteral("Historia"), nullptr, [&](TTabSheet& sheet, QVBoxLayout& layout) {
            {
                // The wait cursor covers only the page's construction; its scope ends before the
                // layout and caption work.
                TWaitCursorScope wait;
                history = new THistoryPage(engine, request, &sheet);
            }
            layout.addWidget(history);
            sheet.Closable = true; // before the caption: the tab's width follows its mark
            pages.setTabText(pages.indexOf(&sheet), history->Caption());
        });
    // The tab index is looked up at each change because closing other pages shifts it. `pages` is
    // captured by reference and must outlive the page.
    history->OnCaptionChanged = [&pages, page, history] {
        pages.setTabText(pages.indexOf(page), history->Caption());
    };
    return history;
}

void sTabSheet1Show(QWidget* page) {
    const QObjectList& children = page ? page->children() : QObjectList();
    for (QObject* child : children) {
        // Only the first widget child is examined; whether or not it is a results window, the loop
        // stops there.
        if (!child->isWidgetType()) continue; // the layout and the show filter
        if (auto* window = dynamic_cast<TInfoTableForm*>(child)) window->SelectAsActiveResults();
        return;
    }
}

} // namespace vm
