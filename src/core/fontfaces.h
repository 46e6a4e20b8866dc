// The installed family for each face name the data and the windows use.
//
// Map layers, legends, charts and the windows were designed with Windows
// faces (Arial, Tahoma, Verdana, MS Sans Serif, Small Fonts, Times New Roman,
// Courier New, Wingdings).  This table is the one place that says which
// installed family draws each of them: the metric-compatible Liberation
// faces, and DejaVu Sans for the symbol face Wingdings, whose characters the
// map code remaps to Unicode symbols.  Unknown faces pass through unchanged,
// so the font system picks its fall-back; nothing here fails.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace vm {

// Face (as written, any letter case) and installed family, one pair a face.
const QList<QPair<QString, QString>>& FontFaceTable();
// The installed family that draws a face; the face itself when unknown.
QString InstalledFontFamily(const QString& face);

} // namespace vm
