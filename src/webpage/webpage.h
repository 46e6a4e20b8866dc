// TWebPage: an election published as one web page, a single HTML file that
// works opened from disk or inside a frame with no network: the map as an
// inline SVG drawing, its views (first, second and third place,
// participation, margin, classed participation) with their legends, a panel
// that explains the place under the pointer or the keyboard focus, a search
// by name or section number and a results table that sorts by its headers.
//
// The colours, classes and legends come from the thematic map engine
// (TWebElection), the paths from the election's shape layer (TWebGeometry),
// the script and style sheet from the program's resources; numbers are
// written in the given locale, texts in Spanish.  Writing goes through a
// QSaveFile: the file appears only when complete.
//
// Failure: a level the election has no layer for, an empty map size or a
// file that cannot be written raise EWebPageError with a message for the
// user (an older file of that name stays as it was); the engines' errors
// pass through.
#pragma once

#include "webgeometry.h"
#include "webviews.h"

#include "core/errors.h"

#include <QByteArray>
#include <QDate>
#include <QLocale>
#include <QSize>
#include <QString>

namespace vm {

class EWebPageError : public Exception {
public:
    using Exception::Exception;
};

struct TWebPageOptions {
    QString Title;
    QString Fuente; // the source note
    QDate Date;     // written as the page's date
    QSize Size{960, 640};
    QString View = QStringLiteral("primero"); // the view shown first
    QLocale Locale;
    QColor Background = Qt::white;
};

class TWebPage {
public:
    // The page of `level` of the map's election; the map's layers and
    // kind are as they were when it returns.
    static QByteArray Build(TThematicMap& map, TSourceLevel level, const TWebPageOptions& options);
    static void Write(TThematicMap& map, TSourceLevel level, const TWebPageOptions& options,
                      const QString& fileName);
    // The level a page of the map shows: the finest place layer shown.
    static TSourceLevel LevelShown(const TThematicMap& map);
};

} // namespace vm
