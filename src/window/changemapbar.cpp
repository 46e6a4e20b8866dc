/*
 * Builds the change-map controls. Unless the office has no earlier election, it fills the party
 * list from the history engine and wires each control to ShowChange. ShowChange builds a
 * TChangeMap under a wait cursor, brings the list and the grouping button in line with it, shows
 * the municipal layer and hands the map over. Party and grouping changes repaint only while a
 * change map is already showing.
 */
#include "changemapbar.h"

#include "carto/render/thematicmap.h"
#include "history/changemap.h"
#include "waitcursor.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QToolButton>

namespace vm {

namespace {

const char* const kHintCambio =
    "<b><font size=\"+1\">Cambio</font></b><br>\r\nEl cambio del porcentaje del partido elegido, "
    "en puntos,<br/>\r\ndesde la elección anterior del mismo cargo.";

} // namespace

TChangeMapBar::TChangeMapBar(TThematicMap& map, THistoryEngine& engine, const TElection& election,
                             QWidget* parent)
    : QWidget(parent), map_(map), engine_(engine), election_(election) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    btnCambio = new QToolButton(this);
    btnCambio->setText(QStringLiteral(" Cambio "));
    btnCambio->setToolButtonStyle(Qt::ToolButtonTextOnly);
    cbPartido = new QComboBox(this);
    btnAgrupar = new QToolButton(this);
    btnAgrupar->setText(QStringLiteral(" Agrupar coaliciones "));
    btnAgrupar->setCheckable(true);
    btnAgrupar->setToolTip(QStringLiteral(
        "Los votos de cada coalición en su partido líder: compara los años en que el partido\n"
        "compitió dentro de una coalición"));
    layout->addWidget(btnCambio);
    layout->addWidget(cbPartido);
    layout->addWidget(btnAgrupar);

    // Returning here leaves the disabled controls without any connection.
    if (const std::optional<QString> reason = TChangeMap::FirstElectionReason(engine_, election_)) {
        for (QWidget* w : {static_cast<QWidget*>(btnCambio), static_cast<QWidget*>(cbPartido),
                           static_cast<QWidget*>(btnAgrupar)}) {
            w->setEnabled(false);
            w->setToolTip(*reason);
        }
        return;
    }
    btnCambio->setToolTip(QString::fromUtf8(kHintCambio));
    try {
        for (const auto& [field, acronym] : TChangeMap::Parties(engine_, election_)) {
            cbPartido->addItem(acronym, field);
            // The field name serves as the item's data, which Apply passes on as the party, and
            // also as its tool tip.
            cbPartido->setItemData(cbPartido->count() - 1, field, Qt::ToolTipRole);
        }
    } catch (const std::exception&) {
        // The table cannot be read: no party to choose; the button reports it.
    }
    connect(btnCambio, &QToolButton::clicked, this, [this] { Apply(); });
    connect(cbPartido, &QComboBox::activated, this, [this] {
        // Otherwise a new choice only changes the selection, which the next click on the Cambio
        // button uses.
        if (map_.MapType() == TMapInfoType::miCambio) Apply();
    });
    connect(btnAgrupar, &QToolButton::toggled, this, [this] {
        if (map_.MapType() == TMapInfoType::miCambio) Apply();
    });
}

void TChangeMapBar::Apply() {
    ShowChange(cbPartido->currentData().toString(), btnAgrupar->isChecked());
}

bool TChangeMapBar::ShowChange(const QString& party, bool folded) {
    std::shared_ptr<const TChangeMap> change;
    try {
        TWaitCursorScope wait;
        // The map is built before anything on screen changes, so a failure leaves the map and the
        // controls as they were.
        change = std::make_shared<const TChangeMap>(engine_, election_, party, folded);
    } catch (const std::exception& e) {
        QMessageBox::warning(this, QStringLiteral("Velmarin"), QString::fromUtf8(e.what()));
        return false;
    }
    const int index = cbPartido->findData(change->Party());
    // The list follows the party the map reports; a party with no item leaves the selection as it
    // is.
    if (index >= 0) cbPartido->setCurrentIndex(index);
    btnAgrupar->setChecked(folded);
    // Municipalities first: every change map has them, districts only where
    // the districting stayed.
    if (map_.HasLevel(slMunicipal)) map_.SetShapeVisible(slMunicipal, true);
    map_.SetMapCambio(std::move(change));
    if (OnRepaint) OnRepaint();
    return true;
}

} // namespace vm
