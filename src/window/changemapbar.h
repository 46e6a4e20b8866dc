// TChangeMapBar: the change-map controls of the map tool bar: " Cambio ",
// which paints the change of the chosen party's share since the previous
// election of the office (history/changemap.h), the party list (acronyms,
// each with its field name in the hint, since acronyms repeat) and
// " Agrupar coaliciones ", which compares the years a party ran inside a
// coalition through its leading party.
//
// A change map shows the municipal layer (districts stay as outlines until
// the municipalities are turned off).  The first election of an office has
// no change map: " Cambio " stays
// disabled and its hint says why.  Changing the party or the grouping
// repaints a change map that is showing.  References the map and the
// history engine; owns its widgets.  Building a change map that fails shows
// the message in a box; the map keeps what it showed.
#pragma once

#include "data/catalogue.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QToolButton;

namespace vm {

class THistoryEngine;
class TThematicMap;

class TChangeMapBar : public QWidget {
public:
    TChangeMapBar(TThematicMap& map, THistoryEngine& engine, const TElection& election,
                  QWidget* parent = nullptr);

    // Paints the change of `party` (a field name); false when the map could
    // not be made.
    bool ShowChange(const QString& party, bool folded);
    // Told after every change map painted.
    std::function<void()> OnRepaint;

    QToolButton* btnCambio = nullptr;
    QComboBox* cbPartido = nullptr;
    QToolButton* btnAgrupar = nullptr;

private:
    void Apply();

    TThematicMap& map_;
    THistoryEngine& engine_;
    TElection election_;
};

} // namespace vm
