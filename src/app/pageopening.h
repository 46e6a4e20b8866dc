// The opening of results pages: the election buttons of the side menu open
// one page per election (TTarveloMainForm::CreateElecWindow, declared in
// mainform.h), a second press brings that page to the front, and showing a
// results page makes its election the data module's active one.
//
// A page owns its results window through the parent relation.  Failure: a
// results window that cannot be set up (a table missing from db, a damaged
// table) takes its page with it; CreateResultsPage passes the error on and
// CreateElecWindow shows its message in a box, and the atlas goes on.
#pragma once

#include "data/catalogue.h"
#include "history/history.h"

#include <functional>

class QAbstractButton;
class QWidget;

namespace vm {

class TInfoTableForm;
class TPageContainer;
class TTarvDataMod;

// A new page of `pages`, linked to `LinkedButton`, holding a results window
// bound to `election` and captioned after it ("Gobernador, 2011").
class THistoryEngine;

// `onHistory` opens the history pages its " Historia " command asks for;
// `historyEngine` makes its map's change maps (none without).
TInfoTableForm* CreateResultsPage(TPageContainer& pages, TTarvDataMod& dataModule,
                                  const TElection& election, QAbstractButton* LinkedButton,
                                  const std::function<void(const THistoryRequest&)>& onHistory = {},
                                  THistoryEngine* historyEngine = nullptr);

class THistoryPage;
// A new closable page of `pages` with the history `request` asks for; the
// engine's error (no such place for the office) passes on.
THistoryPage* CreateHistoryPage(TPageContainer& pages, THistoryEngine& engine,
                                const THistoryRequest& request);
// The open history page of the same place and office, or null.
THistoryPage* FindHistoryPage(const TPageContainer& pages, const THistoryRequest& request);

// The show handler of every results page: a page whose first child is a
// results window makes that window's election the active one.
void sTabSheet1Show(QWidget* page);

} // namespace vm
