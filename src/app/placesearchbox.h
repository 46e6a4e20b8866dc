// TPlaceSearchBox: the place search of the main window's page strip
// (Ctrl+F).  Typing lists the matches of the active election in a drop-down
// list, each with its level and number ("Municipio 12. Tlaxcoapan",
// "Sección 12"); choosing one (a click, or Enter for the highlighted or
// first match) hands it to OnChoose.
//
// The box only shows: the matches come from OnSearch (the active election's
// place index) and choosing is the window's business.  Without an active
// election OnSearch gives nothing and the list stays closed; OnUnavailable
// then names why, and the box says so under itself rather than stay mute.
#pragma once

#include "results/placesearch.h"

#include <QLineEdit>

#include <functional>
#include <vector>

class QCompleter;
class QStandardItemModel;

namespace vm {

class TPlaceSearchBox : public QLineEdit {
public:
    using TSearch = std::function<std::vector<TPlaceIndex::TPlace>(const QString& text)>;
    using TChoose = std::function<void(const TPlaceIndex::TPlace& place)>;

    explicit TPlaceSearchBox(QWidget* parent = nullptr);

    TSearch OnSearch;
    TChoose OnChoose;
    // Why no search can run now (no election open), or empty when one can.
    std::function<QString()> OnUnavailable;

    // The matches of the text last typed, as listed.
    const std::vector<TPlaceIndex::TPlace>& Matches() const { return matches_; }
    QCompleter* List() const { return completer_; }
    // What the box last told the user instead of listing matches.
    const QString& Notice() const { return notice_; }
    void ChooseMatch(int row);
    // "Distrito 1. Quenvaro", "Municipio 12. Tlaxcoapan", "Sección 12".
    static QString MatchText(const TPlaceIndex::TPlace& place);

private:
    void Search(const QString& text);

    QCompleter* completer_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    std::vector<TPlaceIndex::TPlace> matches_;
    QString notice_;
};

} // namespace vm
