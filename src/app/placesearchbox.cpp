/*
 * Each edit the user types runs Search, which asks OnUnavailable for a notice shown as a tool tip,
 * takes the matches from OnSearch, rebuilds the completer's model from them and opens or hides the
 * popup. Choosing a row, by a click or by Enter, goes through ChooseMatch, which hands the stored
 * match to OnChoose. matches_ and the model's rows are filled in the same order, so a popup row
 * number indexes matches_ directly.
 */
#include "placesearchbox.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QStandardItemModel>
#include <QToolTip>

namespace vm {

TPlaceSearchBox::TPlaceSearchBox(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("placeSearch"));
    setPlaceholderText(QStringLiteral("Buscar lugar (Ctrl+F)"));
    setToolTip(QStringLiteral("Nombre de un municipio o distrito, o número de sección,<br/>"
                              "en la elección abierta"));
    setClearButtonEnabled(true);
    setMinimumWidth(200);
    model_ = new QStandardItemModel(this);
    completer_ = new QCompleter(model_, this);
    // The list shows exactly the matches: the index has already chosen them.
    completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer_->setMaxVisibleItems(12);
    completer_->setWidget(this);
    connect(completer_, qOverload<const QModelIndex&>(&QCompleter::activated), this,
            [this](const QModelIndex& index) { ChooseMatch(index.row()); });
    connect(this, &QLineEdit::textEdited, this, &TPlaceSearchBox::Search);
    connect(this, &QLineEdit::returnPressed, this, [this] {
        const QModelIndex current = completer_->popup()->currentIndex();
        // With no highlighted row, Enter takes row 0, the first match; with no matches at all, the
        // range check in ChooseMatch turns this into nothing.
        ChooseMatch(current.isValid() ? current.row() : 0);
    });
}

QString TPlaceSearchBox::MatchText(const TPlaceIndex::TPlace& place) {
    if (place.Level == slMunicipal)
        return QStringLiteral("Municipio %1. %2").arg(place.Key).arg(place.Name);
    if (place.Level == slSeccional) return QStringLiteral("Sección %1").arg(place.Key);
    return place.Name;
}

void TPlaceSearchBox::Search(const QString& text) {
    // The notice is asked for only when the trimmed text is non-empty, so clearing the box or
    // typing only spaces hides an earlier tool tip instead of showing it again.
    notice_ = OnUnavailable && !text.trimmed().isEmpty() ? OnUnavailable() : QString();
    if (!notice_.isEmpty())
        QToolTip::showText(mapToGlobal(rect().bottomLeft()), notice_, this);
    else
        QToolTip::hideText();
    // Without an OnSearch handler the matches are empty, and the popup is hidden below.
    matches_ = OnSearch ? OnSearch(text) : std::vector<TPlaceIndex::TPlace>{};
    model_->clear();
    for (const TPlaceIndex::TPlace& place : matches_)
        model_->appendRow(new QStandardItem(MatchText(place)));
    if (matches_.empty()) {
        completer_->popup()->hide();
        return;
    }
    completer_->complete();
}

void TPlaceSearchBox::ChooseMatch(int row) {
    // Rejects the invalid index -1 and any row beyond the matches of the last search.
    if (row < 0 || size_t(row) >= matches_.size()) return;
    const TPlaceIndex::TPlace place = matches_[size_t(row)];
    completer_->popup()->hide();
    // setText does not emit textEdited, so putting the chosen text in the box does not start a new
    // search.
    setText(MatchText(place));
    if (OnChoose) OnChoose(place);
}

} // namespace vm
