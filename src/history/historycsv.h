// A history as CSV, as velmarin-cli history prints it and the history page
// exports it: one row per election with year, catalogue key, every party's
// votes and share of the valid votes (by field name), participation and the
// party with most votes.  Nothing here fails.
#pragma once

#include "history.h"

#include <QString>

namespace vm {

// The whole text, lines ended by "\n".
QString HistoryCsv(const THistory& history);

} // namespace vm
