// The opening of results pages: the election buttons of the side menu open
// one page per election (TTarveloMainForm::CreateElecWindow, declared in
// mainform.h), a second press brings that page to the front, and showing a
// results page makes its election the data module's active one.
//
// A page owns its results window through the parent relation.  Failure: a
// results window that cannot be set up (a table missing from db, a damaged
// table) takes its page with it; CreateResultsPage passes the error on and
// CreateElecWindow shows its message in a box that does not wait, so the
// atlas goes on.
#pragma once

#include "mainform.h"

class QAbstractButton;

namespace vm {

class TInfoTableForm;

// A new page, linked to `LinkedButton`, holding a results window bound to
// the election `IdxKey` (its table `TableName`), captioned `Caption`.
TInfoTableForm* CreateResultsPage(TTarveloMainForm& form, int IdxKey, const QString& TableName,
                                  QAbstractButton* LinkedButton, const QString& Caption,
                                  const QString& IndexFields);

// The show handler of every results page: a page whose first child is a
// results window makes that window's election the active one.
void sTabSheet1Show(QWidget* page);

} // namespace vm
