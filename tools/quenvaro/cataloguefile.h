// The election catalogue config.xml: an XML data packet with the
// catalogue's fields and sizes, one record per election in key order, and
// its two index definitions ("BackwardsIndex": newest year first;
// "ForwardIndex": oldest first; both on Anio;Precedencia, primary and
// unique).  The default order of the packet is BackwardsIndex, its primary
// and unique key ForwardIndex's fields; both definitions are also named in
// the packet's parameters.  Throws what the table engine throws when the
// file cannot be written.
#pragma once

#include "calendar.h"

#include <QString>

namespace vm::gen {

void WriteCatalogue(const std::vector<TElection>& elections, const QString& fileName);

} // namespace vm::gen
