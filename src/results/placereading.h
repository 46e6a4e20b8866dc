// What a screen reader says for a place of an election, the same for a row
// of the results table and a place of the map:
// "Municipio 27, Xalitzoyan: primer lugar PAN, 41,2 %" (the first place's
// share of the valid votes, Spanish number format).
//
// PlaceLabel names the place from its level, key and the text the table
// shows for it ("Distrito 3. Tzinacapa" reads "Distrito 3, Tzinacapa").
// PlaceReading reads the place the server stands on: its label and its
// first place; a place without votes reads "sin votos".  Nothing is kept;
// the server's cursor stays where it is; nothing throws beyond what the
// server's own reading throws.
#pragma once

#include "resultsserver.h"
#include "sourcelevel.h"

#include <QString>

namespace vm {

QString PlaceLabel(TSourceLevel level, int key, const QString& shownName);
// shownName: the table's text of the place (the root label for the state).
QString PlaceReading(TRSLVResultadosServer& server, TSourceLevel level, const QString& shownName);

} // namespace vm
