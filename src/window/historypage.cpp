/*
 * A history page: it asks the history engine for one place's results across elections and shows
 * them as a line chart above a table of years and a note. The constructor builds once from the
 * request, creates the controls and shows the result. After that, the office box and the fold
 * buttons send a new request through SetRequest. If the engine throws, SetRequest keeps the shown
 * history and puts the controls back. The chart view asks the page for point hints, and the export
 * menu writes the table as CSV or the chart as an image.
 */
#include "historypage.h"

#include "chart/chartlayout.h"
#include "chart/chartrender.h"
#include "chart/history/historylines.h"
#include "chartview.h"
#include "core/errors.h"
#include "history/historycsv.h"
#include "history/historyengine.h"
#include "waitcursor.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vm {

namespace {

// The chart view with the hints of the line points.
class THistoryChartView : public TChartView {
public:
    THistoryChartView(THistoryPage& page, QWidget* parent) : TChartView(parent), page_(page) {
        setMouseTracking(true);
        setMinimumHeight(220);
    }

protected:
    // Tooltip events are fully handled here. A non-empty ChartHint is shown at the cursor, an
    // empty one hides any open tip, and returning true keeps the base class from handling the
    // event.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(e);
            const QString hint = page_.ChartHint(help->pos());
            if (hint.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), hint, this);
            return true;
        }
        return TChartView::event(e);
    }

private:
    THistoryPage& page_;
};

QString percentText(double share, const QLocale& locale) {
    // NaN means there is no figure and prints as "-". A share is a fraction and is scaled by 100
    // before formatting, so 0.4123 is passed as 41.23.
    if (std::isnan(share)) return QStringLiteral("-");
    return GroupedNumber(share * 100, locale, 2) + QStringLiteral(" %");
}

QString votesText(double votes, const QLocale& locale) {
    return std::isnan(votes) ? QStringLiteral("-") : GroupedNumber(votes, locale);
}

QStandardItem* cell(const QString& text, Qt::Alignment alignment = Qt::AlignRight) {
    auto* item = new QStandardItem(text);
    // Every table cell is read-only.
    item->setEditable(false);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    return item;
}

// Districtings are local or federal: a district's history switched to an
// office of the other kind takes that office's latest districting.
bool districtingFits(const QString& districting, TTipoEleccion office) {
    // Governor counts as local along with local deputies, and every other office as federal. A
    // districting that starts with "LOC" fits only those two offices.
    const bool local = office == teDiputadosLocal || office == teGobernador;
    return districting.startsWith(QLatin1String(local ? "LOC" : "FED"));
}

} // namespace

THistoryPage::THistoryPage(THistoryEngine& engine, const THistoryRequest& request, QWidget* parent)
    : QWidget(parent), engine_(engine) {
    // Build runs outside any try block here, so an engine exception reaches whoever creates the
    // page.
    history_ = engine_.Build(request);
    CreateControls();
    ShowHistory();
}

void THistoryPage::CreateControls() {
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 4, 4, 4);
    bar->addWidget(new QLabel(QStringLiteral("Elección:"), this));
    cbOffice = new QComboBox(this);
    for (TTipoEleccion office : engine_.Offices()) {
        // Municipal councils are not offered for a district-level history.
        if (office == teAyuntamiento && history_.request.level == slDistrital) continue;
        cbOffice->addItem(THistoryEngine::OfficeName(office), int(office));
    }
    // findData gives -1 when the request's office is not in the box, which leaves the box with no
    // current entry.
    cbOffice->setCurrentIndex(cbOffice->findData(int(history_.request.office)));
    cbOffice->setToolTip(QStringLiteral("El cargo cuya historia se muestra"));
    // activated fires only when the user picks an entry, so SetRequest setting the index in code
    // does not start a new request.
    connect(cbOffice, &QComboBox::activated, this, [this](int index) { OfficeChosen(index); });
    bar->addWidget(cbOffice);
    bar->addSpacing(12);
    btnOwn = new QToolButton(this);
    btnOwn->setText(QStringLiteral(" Votos propios "));
    btnOwn->setToolTip(QStringLiteral("Cada partido, coalición y candidatura común con sus "
                                      "propios votos"));
    btnFolded = new QToolButton(this);
    btnFolded->setText(QStringLiteral(" Agrupar coaliciones "));
    btnFolded->setToolTip(QStringLiteral(
        "Los votos de cada coalición y candidatura común en su partido líder, para seguir\n"
        "a un partido en los años en que compitió dentro de una coalición"));
    // The group makes the two buttons exclusive. Only btnFolded's toggle is connected, because
    // checking btnOwn unchecks btnFolded and so fires that toggle.
    auto* group = new QButtonGroup(this);
    for (QToolButton* b : {btnOwn, btnFolded}) {
        b->setCheckable(true);
        b->setAutoRaise(true);
        group->addButton(b);
        bar->addWidget(b);
    }
    connect(btnFolded, &QToolButton::toggled, this, [this](bool folded) {
        // ShowHistory and SetRequest's recovery set the checks in code, which fires toggled. When
        // the value already matches the request, nothing is rebuilt.
        if (folded == history_.request.folded) return;
        THistoryRequest next = history_.request;
        next.folded = folded;
        SetRequest(next);
    });
    bar->addStretch(1);
    btnExportar = new QToolButton(this);
    btnExportar->setText(QStringLiteral(" Exportar "));
    btnExportar->setToolTip(QStringLiteral("Guarda la tabla como CSV o la gráfica como imagen"));
    btnExportar->setPopupMode(QToolButton::InstantPopup);
    auto* exportMenu = new QMenu(btnExportar);
    connect(exportMenu->addAction(QStringLiteral("Tabla (CSV)...")), &QAction::triggered, this,
            [this] { ExportClick(false); });
    connect(exportMenu->addAction(QStringLiteral("Gráfica (imagen)...")), &QAction::triggered, this,
            [this] { ExportClick(true); });
    btnExportar->setMenu(exportMenu);
    bar->addWidget(btnExportar);
    lblError = new QLabel(this);
    // The label stays hidden until a build fails.
    lblError->setStyleSheet(QStringLiteral("color: #800000"));
    lblError->hide();

    chartView = new THistoryChartView(*this, this);
    model = new QStandardItemModel(this);
    tblElections = new QTableView(this);
    tblElections->setModel(model);
    tblElections->setFont(QFont(QStringLiteral("Tahoma"), 8));
    tblElections->verticalHeader()->hide();
    tblElections->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblElections->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    lblNote = new QLabel(this);
    lblNote->setWordWrap(true);
    QFont note(QStringLiteral("Tahoma"), 8);
    note.setItalic(true);
    lblNote->setFont(note);

    auto* lower = new QWidget(this);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(tblElections, 1);
    lowerLayout->addWidget(lblNote);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(chartView);
    splitter->addWidget(lower);
    // Spare height is split 3 to 2 between the chart and the table with its note.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(lblError);
    layout->addWidget(splitter, 1);
}

QString THistoryPage::Caption() const {
    return QStringLiteral("Historia: %1 (%2)").arg(history_.placeName, history_.officeName);
}

bool THistoryPage::SetRequest(const THistoryRequest& request) {
    // The caption is taken before the build so that a change can be reported afterwards.
    const QString caption = Caption();
    try {
        // The wait cursor lasts only while the try block runs the build.
        TWaitCursorScope wait;
        history_ = engine_.Build(request);
    } catch (const Exception& e) {
        lblError->setText(e.message());
        lblError->show();
        // A failed Build never reaches the assignment, so history_ still holds the shown request
        // and the controls are set back to it.
        cbOffice->setCurrentIndex(cbOffice->findData(int(history_.request.office)));
        btnFolded->setChecked(history_.request.folded);
        btnOwn->setChecked(!history_.request.folded);
        return false;
    }
    lblError->hide();
    ShowHistory();
    // OnCaptionChanged runs only when the place or office name changed; switching the fold alone
    // keeps the caption.
    if (Caption() != caption && OnCaptionChanged) OnCaptionChanged();
    return true;
}

void THistoryPage::OfficeChosen(int index) {
    THistoryRequest next = history_.request;
    next.office = TTipoEleccion(cbOffice->itemData(index).toInt());
    // Choosing the office already shown does nothing.
    if (next.office == history_.request.office) return;
    if (next.level == slDistrital && !districtingFits(next.districting, next.office))
        next.districting.clear();
    SetRequest(next);
}

void THistoryPage::ExportCsv(const QString& fileName) const {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves an existing file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFOpenError(QStringLiteral("No se pudo crear el archivo %1").arg(fileName));
    // Either a failed write (-1) or a failed commit raises EWriteError. The CSV text is written as
    // UTF-8.
    if (file.write(HistoryCsv(history_).toUtf8()) < 0 || !file.commit())
        throw EWriteError(QStringLiteral("No se pudo escribir el archivo %1").arg(fileName));
}

void THistoryPage::ExportChart(const QString& fileName) const {
    // A view with no size yet, one never shown, is rendered at 1200 by 700.
    const QSize size = chartView->size().isEmpty() ? QSize(1200, 700) : chartView->size();
    QSaveFile file(fileName);
    const QByteArray format = QFileInfo(fileName).suffix().toLower().toLatin1();
    if (!file.open(QIODevice::WriteOnly))
        throw EFOpenError(QStringLiteral("No se pudo crear el archivo %1").arg(fileName));
    // The chart is rendered again at that size, not copied from the screen. The format comes from
    // the suffix, or "png" when there is none. A suffix with no image writer makes save fail and
    // raises EWriteError.
    if (!RenderChart(chartView->Chart(), size)
             .save(&file, format.isEmpty() ? "png" : format.constData()) ||
        !file.commit())
        throw EWriteError(QStringLiteral("No se pudo escribir el archivo %1").arg(fileName));
}

void THistoryPage::ExportClick(bool chart) {
    // The proposed name is the place and office, so place "X" and office "Y" give "X Y.png" or "X
    // Y.csv".
    const QString name = QStringLiteral("%1 %2").arg(history_.placeName, history_.officeName);
    const QString fileName = QFileDialog::getSaveFileName(
        this, QStringLiteral("Exportar"),
        name + (chart ? QStringLiteral(".png") : QStringLiteral(".csv")),
        chart ? QStringLiteral("Imágenes (*.png *.jpg *.bmp)") : QStringLiteral("CSV (*.csv)"));
    // A cancelled dialog returns an empty name.
    if (fileName.isEmpty()) return;
    try {
        // Only the program's Exception is caught; its message is shown and the page stays as it
        // was.
        chart ? ExportChart(fileName) : ExportCsv(fileName);
    } catch (const Exception& e) {
        QMessageBox::critical(this, QStringLiteral("Velmarin"), e.message());
    }
}

void THistoryPage::ShowHistory() {
    // Both checks follow the request, so the folded toggle handler sees no change and returns.
    btnFolded->setChecked(history_.request.folded);
    btnOwn->setChecked(!history_.request.folded);
    FillHistoryChart(chartView->Chart(), history_);
    chartView->update();
    FillTable();
}

QString THistoryPage::ChartHint(QPoint position) const {
    const TChart& chart = chartView->Chart();
    // The layout is worked out again from the view's current rect on each call, so hints follow
    // resizes.
    const TChartLayout layout = LayoutChart(chart, chartView->rect(), chartView);
    const auto hit = LinePointAt(layout, position, 6);
    if (!hit) return {};
    const TLineSeries& line = chart.Lines.at(size_t(hit->first));
    // A point with no hint entry gives an empty text, which hides the tip.
    return size_t(hit->second) < line.Hints.size() ? line.Hints[size_t(hit->second)] : QString();
}

void THistoryPage::FillTable() {
    const QLocale locale;
    // clear removes the headers too, so they are built again below.
    model->clear();
    // The year's summary first, then every party's votes and share.
    const bool contest = !history_.rows.empty() && history_.rows.front().contest;
    QStringList header{QStringLiteral("Año"), QStringLiteral("Elección"),
                       contest ? QStringLiteral("Ganador") : QStringLiteral("Más votos"),
                       QStringLiteral("Participación"), QStringLiteral("Votación válida")};
    // Five summary columns come first. Party column c has its votes at 5+2c and its share at 6+2c,
    // so c=0 uses 5 and 6, and c=2 uses 9 and 10.
    constexpr int kFirstParty = 5;
    for (const THistoryColumn& column : history_.columns)
        header << column.acronym << QStringLiteral("%1 %").arg(column.acronym);
    model->setHorizontalHeaderLabels(header);
    for (size_t c = 0; c < history_.columns.size(); ++c) {
        const QString name = history_.columns[c].name;
        // Both columns of a party get its full name as their header hint.
        model->horizontalHeaderItem(int(kFirstParty + 2 * c))->setToolTip(name);
        model->horizontalHeaderItem(int(kFirstParty + 1 + 2 * c))->setToolTip(name);
    }
    bool roll = false;
    for (const THistoryRow& row : history_.rows) {
        QList<QStandardItem*> items;
        items << cell(HistoryCategory(row), Qt::AlignCenter);
        QString election = row.election.description;
        items << cell(election, Qt::AlignLeft);
        // ranks[0] is read on every row, so each row must have at least one rank.
        QStandardItem* first = cell(row.ranks[0].acronym, Qt::AlignCenter);
        // The vote count hint is added only when the leader has a field.
        if (!row.ranks[0].field.isEmpty())
            first->setToolTip(
                QStringLiteral("%1 votos").arg(GroupedNumber(row.ranks[0].votes, locale)));
        items << first;
        QStandardItem* participation = cell(percentText(row.participation, locale));
        // A roll-based row gets a "¹" mark and sets roll, so the footnote is added once below.
        if (row.rollBased) {
            roll = true;
            participation->setText(participation->text() + QStringLiteral(" ¹"));
            participation->setToolTip(QStringLiteral("Sobre el padrón electoral"));
        } else {
            participation->setToolTip(QStringLiteral("Sobre la lista nominal"));
        }
        items << participation;
        items << cell(votesText(row.valid, locale));
        for (size_t c = 0; c < history_.columns.size(); ++c) {
            // A party that ran in a coalition that year shows "en coalición" in both cells instead
            // of its own figures.
            if (row.InCoalition(c)) {
                items << cell(QStringLiteral("en coalición"));
                items << cell(QStringLiteral("en coalición"));
                continue;
            }
            items << cell(votesText(row.votes[c], locale));
            items << cell(percentText(row.Share(c), locale));
        }
        // Every cell of an extraordinary row gets the pale yellow background that the note refers
        // to.
        if (row.extraordinary)
            for (QStandardItem* item : items)
                item->setBackground(QColor(255, 244, 214));
        model->appendRow(items);
    }
    // Column widths are fitted only after all rows are in.
    tblElections->resizeColumnsToContents();

    QStringList notes;
    if (roll)
        notes << QStringLiteral("¹ Participación sobre el padrón electoral; desde 1991, sobre la "
                                "lista nominal (las cifras de uno y otro periodo no son "
                                "comparables).");
    if (std::any_of(history_.rows.begin(), history_.rows.end(),
                    [](const THistoryRow& r) { return r.extraordinary; }))
        notes << QStringLiteral("Elección extraordinaria: solo en los municipios donde se "
                                "celebró (fondo amarillo).");
    if (!contest)
        notes << QStringLiteral("%1 no es una sola contienda de %2: se nombra el partido con más "
                                "votos, no un ganador.")
                     .arg(history_.placeName, history_.officeName);
    // The fold note appears only when folding is on and the engine listed some folds.
    if (history_.request.folded && !history_.foldNotes.isEmpty())
        notes << QStringLiteral("Agrupados en su partido líder: %1.")
                     .arg(history_.foldNotes.join(QStringLiteral("; ")));
    if (!history_.districting.isEmpty())
        notes << QStringLiteral("Solo las elecciones de la misma distritación (%1).")
                     .arg(history_.districting);
    notes << QStringLiteral("Porcentajes de la votación válida; \"-\": sin candidatura propia ese "
                            "año.");
    // Each note goes on its own line, and the percentages note always comes last.
    lblNote->setText(notes.join(u'\n'));
}

} // namespace vm
