// Display texts of the geographic keys and the participation rule: the
// handlers that the stored column definitions name.
//
// A booth key is a 16-bit number: high byte 0 basic and contiguous booths, 1
// special booths, 2 to 254 extraordinary booths, 255 counting tables.  A key
// that fits none of these forms (including values outside 16 bits) reads
// "Indefinida".  A section key of -1 is a row of the constituency that
// belongs to no section.  The handlers give the same texts for display and
// for editing, and never fail.
#pragma once

#include "columnasitem.h"

#include <QString>

#include <cstdint>

namespace vm {

// The booth text shown in tables, maps and exports ("Contígua 3",
// "Especial RP1", "Mesa de escrutinio y cómputo 2", ...).
QString CasillaText(int64_t cveCasilla);

// The plain booth text of the results server, long ("Extraordinaria 2 -
// Contígua 1") or compact ("X2C1"); it knows no proportional or majority
// special booths and no numbered counting tables.
QString CveCasillaAsString(int64_t cveCasilla, bool compact);

// Seccion: "Sección 1203", or "Circunscripción uninominal" for -1.
void colListGlobalDefsRSLVColumnas2GetText(TRSLVColumnasItem& column, const TRSLVFieldValue& field,
                                           QString& text, bool displayText);
// CveCasilla: CasillaText of the key.
void colListGlobalDefsRSLVColumnas3GetText(TRSLVColumnasItem& column, const TRSLVFieldValue& field,
                                           QString& text, bool displayText);
// Instalada: "Sí" for any value but 0, "No" for 0.
void colListGlobalDefsRSLVColumnas4GetText(TRSLVColumnasItem& column, const TRSLVFieldValue& field,
                                           QString& text, bool displayText);
// VotTot: participation, total votes over the nominal list (or the electoral
// roll where the table has no nominal list).
void colListGlobalDefsRSLVColumnas46GetRelativeValue(TRSLVValueSource& server, int groupLevel,
                                                     double& value);

} // namespace vm
