/*
 * Runs a results import as two pages of one stacked dialog that share one row of buttons. On the
 * first page, a chosen file goes through ShowPreview, which shows its first rows with a role box
 * for each recognised column. Review reads the whole file into a TResultsImport kept in reviewed_,
 * and Import writes that import into the atlas through TAtlasWriter. A successful write switches
 * to the TImportGeographyStep page, where the same buttons drive the step's own review and import.
 * Omitir or a geography import then closes the dialog accepted.
 */
#include "importresultsdialog.h"

#include "importgeographystep.h"

#include "importresults/atlaswriter.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vm {

namespace {

// The number of data rows the preview reads and shows under the row of role boxes.
constexpr int kPreviewRows = 12;

// The order of every role box's items, with Ignorar first.
const TColumnRole kRoles[] = {
    TColumnRole::Ignorar,       TColumnRole::Estado,    TColumnRole::Distrito,
    TColumnRole::Municipio,     TColumnRole::Seccion,   TColumnRole::Casilla,
    TColumnRole::TipoCasilla,   TColumnRole::IdCasilla, TColumnRole::ExtContigua,
    TColumnRole::ListaNominal,  TColumnRole::Votos,     TColumnRole::Nulos,
    TColumnRole::NoRegistrados, TColumnRole::Total,     TColumnRole::Observaciones,
};

QString roleLabel(const TColumnAssignment& c) {
    // A vote column shows its party field, as "votos: " followed by the field; every other role
    // shows its keyword.
    if (c.role == TColumnRole::Votos) return QStringLiteral("votos: ") + c.field;
    return RoleKeyword(c.role);
}

} // namespace

TImportResultsDialog::TImportResultsDialog(const QString& atlasFolder, QWidget* parent)
    : QDialog(parent), atlas_(atlasFolder) {
    setWindowTitle(QStringLiteral("Importar elección"));
    setObjectName(QStringLiteral("ImportResultsDialog"));
    auto* outer = new QVBoxLayout(this);
    // Page 0 is the results form and page 1 the geography step added below; OnGeographyStep tells
    // them apart.
    stack_ = new QStackedWidget;
    outer->addWidget(stack_, 1);
    auto* resultsPage = new QWidget;
    stack_->addWidget(resultsPage);
    auto* layout = new QVBoxLayout(resultsPage);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* fileRow = new QHBoxLayout;
    file_ = new QLineEdit;
    // Read-only: the file is set only through Examinar or SetFile, and each of them rebuilds the
    // preview.
    file_->setReadOnly(true);
    file_->setPlaceholderText(QStringLiteral("Archivo de resultados por casilla"));
    auto* browse = new QPushButton(QStringLiteral("&Examinar…"));
    connect(browse, &QPushButton::clicked, this, &TImportResultsDialog::Browse);
    auto* loadMapping = new QPushButton(QStringLiteral("Cargar &correspondencias…"));
    connect(loadMapping, &QPushButton::clicked, this, &TImportResultsDialog::BrowseMapping);
    saveMapping_ = new QPushButton(QStringLiteral("&Guardar correspondencias…"));
    // Stays disabled until a review succeeds, because SaveMapping writes the reviewed import's
    // columns.
    saveMapping_->setEnabled(false);
    connect(saveMapping_, &QPushButton::clicked, this, &TImportResultsDialog::BrowseSaveMapping);
    fileRow->addWidget(file_, 1);
    fileRow->addWidget(browse);
    fileRow->addWidget(loadMapping);
    fileRow->addWidget(saveMapping_);
    layout->addLayout(fileRow);

    auto* form = new QFormLayout;
    year_ = new QSpinBox;
    year_->setObjectName(QStringLiteral("resultsYear"));
    year_->setRange(1900, 2999);
    year_->setValue(2021);
    office_ = new QComboBox;
    // Each item shows the office's description and carries its code, which Options passes on as
    // the office.
    for (const char* code : {"DF", "P", "S", "G", "DL", "A"}) {
        const TOfficeInfo* o = OfficeByCode(QLatin1String(code));
        office_->addItem(QString::fromUtf8(o->description), QLatin1String(code));
    }
    state_ = new QSpinBox;
    state_->setObjectName(QStringLiteral("resultsState"));
    state_->setRange(-1, 99);
    // The minimum -1 shows the special text and is passed on as the state.
    state_->setValue(-1);
    state_->setSpecialValueText(QStringLiteral("el único del archivo"));
    description_ = new QLineEdit;
    description_->setPlaceholderText(QStringLiteral("el nombre del cargo"));
    source_ = new QLineEdit;
    source_->setPlaceholderText(QStringLiteral("Fuente: …"));
    form->addRow(QStringLiteral("&Año:"), year_);
    form->addRow(QStringLiteral("&Cargo:"), office_);
    form->addRow(QStringLiteral("E&stado:"), state_);
    form->addRow(QStringLiteral("&Descripción:"), description_);
    form->addRow(QStringLiteral("F&uente:"), source_);
    layout->addLayout(form);
    // Years settle party acronyms that changed meaning: read the roles again.
    connect(year_, &QSpinBox::valueChanged, this, [this] {
        // Only once a file is chosen; the new preview also drops any review.
        if (!file_->text().isEmpty()) ShowPreview();
    });

    form_ = new QLabel;
    layout->addWidget(form_);
    // Row 0 holds the role boxes, and rows 1 onward hold the file's sample rows.
    preview_ = new QTableWidget;
    preview_->setObjectName(QStringLiteral("preview"));
    preview_->verticalHeader()->setVisible(false);
    layout->addWidget(preview_, 2);
    report_ = new QPlainTextEdit;
    report_->setObjectName(QStringLiteral("report"));
    report_->setReadOnly(true);
    report_->setPlaceholderText(QStringLiteral("El informe de la revisión aparece aquí."));
    layout->addWidget(report_, 1);
    progress_ = new QProgressBar;
    progress_->setRange(0, 1000);
    progress_->setVisible(false);
    layout->addWidget(progress_);

    geography_ = new TImportGeographyStep(atlas_);
    // The step reports running and review changes, so the shared buttons follow it.
    geography_->OnStateChanged = [this] { GeographyButtons(); };
    stack_->addWidget(geography_);

    auto* buttons = new QDialogButtonBox;
    review_ = buttons->addButton(QStringLiteral("&Revisar"), QDialogButtonBox::ActionRole);
    import_ = buttons->addButton(QStringLiteral("&Importar"), QDialogButtonBox::AcceptRole);
    skip_ = buttons->addButton(QStringLiteral("&Omitir"), QDialogButtonBox::DestructiveRole);
    cancel_ = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    review_->setEnabled(false);
    import_->setEnabled(false);
    skip_->setVisible(false);
    // The shared buttons act on whichever page is showing.
    connect(review_, &QPushButton::clicked, this, [this] {
        if (OnGeographyStep())
            geography_->Review();
        else
            Review();
    });
    connect(import_, &QPushButton::clicked, this, [this] {
        if (!OnGeographyStep()) {
            // A successful write moves on to geography; a failed one stays here with its message
            // in the report.
            if (Import()) ShowGeographyStep();
        } else if (ImportGeography()) {
            // Only a geography import that wrote closes the dialog accepted.
            accept();
        }
    });
    connect(skip_, &QPushButton::clicked, this, [this] { SkipGeography(); });
    // Connected to this class's reject, so Cancelar also only cancels while something runs.
    connect(cancel_, &QPushButton::clicked, this, &TImportResultsDialog::reject);
    outer->addWidget(buttons);
    resize(900, 640);
}

TImportResultsDialog::~TImportResultsDialog() = default;

void TImportResultsDialog::Browse() {
    const QString file = QFileDialog::getOpenFileName(
        this, QStringLiteral("Archivo de resultados"), QString(),
        QStringLiteral("Resultados (*.txt *.csv *.tsv *.xlsx *.xls *.ods *.dbf);;Todos (*)"));
    if (!file.isEmpty()) SetFile(file);
}

void TImportResultsDialog::BrowseMapping() {
    const QString file =
        QFileDialog::getOpenFileName(this, QStringLiteral("Correspondencias"), QString(),
                                     QStringLiteral("Correspondencias (*.json);;Todos (*)"));
    if (!file.isEmpty()) LoadMapping(file);
}

void TImportResultsDialog::BrowseSaveMapping() {
    const QString file =
        QFileDialog::getSaveFileName(this, QStringLiteral("Guardar correspondencias"), QString(),
                                     QStringLiteral("Correspondencias (*.json)"));
    if (!file.isEmpty()) SaveMapping(file);
}

bool TImportResultsDialog::LoadMapping(const QString& file) {
    try {
        // Loaded into a local first, so a failing file leaves the previous mapping in place.
        TImportMapping mapping = TImportMapping::FromFile(file);
        mapping_ = std::move(mapping);
    } catch (const Exception& e) {
        report_->setPlainText(e.message());
        return false;
    }
    // With no results file yet there is nothing to preview; the mapping waits for SetFile.
    if (file_->text().isEmpty()) {
        report_->setPlainText(QStringLiteral("Correspondencias cargadas de %1").arg(file));
        return true;
    }
    // Rebuilding the preview applies the new mapping and drops any review.
    ShowPreview();
    // A mapping naming a column the file lacks leaves no preview.
    return review_->isEnabled();
}

bool TImportResultsDialog::SaveMapping(const QString& file) {
    // Needs a successful review, since the saved columns are those of the reviewed import.
    if (!reviewed_) return false;
    // QSaveFile leaves any existing file untouched unless every byte was written and commit
    // succeeded.
    QSaveFile out(file);
    const QByteArray json = TImportMapping::ToJson(reviewed_->Columns());
    if (!out.open(QIODevice::WriteOnly) || out.write(json) != json.size() || !out.commit()) {
        report_->appendPlainText(
            QStringLiteral("No se puede escribir %1: %2").arg(file, out.errorString()));
        return false;
    }
    report_->appendPlainText(QStringLiteral("Correspondencias escritas en %1").arg(file));
    return true;
}

void TImportResultsDialog::SetFile(const QString& file) {
    file_->setText(file);
    ShowPreview();
}

void TImportResultsDialog::ShowPreview() {
    // Every new preview discards the review and the buttons that depend on it.
    reviewed_.reset();
    import_->setEnabled(false);
    saveMapping_->setEnabled(false);
    preview_->clear();
    recognised_.clear();
    try {
        // The atlas's existing columns go to the preview along with the file, year and mapping.
        const TAtlasColumns atlas = TAtlasWriter(atlas_).Columns();
        const auto preview =
            TResultsImport::Preview(file_->text(), year_->value(), mapping_, atlas, kPreviewRows);
        recognised_ = preview.columns;
        form_->setText(QStringLiteral("%1; encabezado en la línea %2")
                           .arg(preview.form)
                           .arg(preview.headerLine));
        preview_->setColumnCount(int(preview.header.size()));
        // One row more than the sample, for the role boxes.
        preview_->setRowCount(int(preview.rows.size()) + 1);
        preview_->setHorizontalHeaderLabels(preview.header);
        for (size_t c = 0; c < recognised_.size(); ++c) {
            auto* roles = new QComboBox;
            for (TColumnRole role : kRoles) {
                // The recognised role keeps its own assignment and field; every other role gets a
                // fresh one, and a Votos item takes the normalized header as its field.
                TColumnAssignment shown = recognised_[c];
                if (role != shown.role) {
                    shown.role = role;
                    shown.field =
                        role == TColumnRole::Votos ? NormalizedHeader(shown.header) : QString();
                }
                roles->addItem(roleLabel(shown), int(role));
            }
            // Preselects the recognised role, matched through the items' data.
            roles->setCurrentIndex(roles->findData(int(recognised_[c].role)));
            // Choosing another role drops the review, as a new file or mapping would.
            connect(roles, &QComboBox::currentIndexChanged, this, [this] {
                reviewed_.reset();
                import_->setEnabled(false);
                saveMapping_->setEnabled(false);
            });
            preview_->setCellWidget(0, int(c), roles);
        }
        for (size_t r = 0; r < preview.rows.size(); ++r)
            for (qsizetype c = 0; c < preview.rows[r].size() && c < preview.header.size(); ++c)
                preview_->setItem(int(r) + 1, int(c), new QTableWidgetItem(preview.rows[r][c]));
        preview_->resizeColumnsToContents();
        report_->clear();
        // Review becomes possible only after a preview succeeds; LoadMapping reads this state as
        // its result.
        review_->setEnabled(true);
    } catch (const Exception& e) {
        form_->clear();
        report_->setPlainText(e.message());
        review_->setEnabled(false);
    }
}

TImportOptions TImportResultsDialog::Options() const {
    TImportOptions options;
    options.file = file_->text();
    options.year = year_->value();
    options.office = office_->currentData().toString();
    options.state = state_->value();
    // Starts from the loaded mapping, and the window's choices are layered on it.
    options.mapping = mapping_;
    // The roles the user changed override what was recognised.
    for (size_t c = 0; c < recognised_.size(); ++c) {
        // Column c's role box, placed in row 0 by ShowPreview.
        auto* roles = qobject_cast<QComboBox*>(preview_->cellWidget(0, int(c)));
        const auto role = TColumnRole(roles->currentData().toInt());
        // Unchanged roles add nothing. A column recognised as Votos and set to Ignorar adds an
        // entry with its header and role Ignorar, marked as coming from the window.
        if (role == recognised_[c].role) continue;
        TMappingEntry entry;
        entry.header = recognised_[c].header;
        entry.role = role;
        options.mapping.Set(entry, QStringLiteral("la ventana"));
    }
    // The section layer is read from shapes/Secciones.cdes inside the atlas folder.
    options.sectionMunicipality =
        ReadSectionLayer(QDir(atlas_).filePath(QStringLiteral("shapes/Secciones.cdes")));
    return options;
}

void TImportResultsDialog::Busy(bool busy) {
    running_ = busy;
    // Cleared on both entering and leaving, so a cancel applies only to the run it interrupted.
    cancelled_ = false;
    progress_->setVisible(busy);
    progress_->setValue(0);
    review_->setEnabled(!busy);
    // reviewed_ tests true only while it holds an import, so Busy(false) after a failed review
    // keeps both buttons off.
    import_->setEnabled(!busy && reviewed_);
    saveMapping_->setEnabled(!busy && reviewed_);
}

bool TImportResultsDialog::Review() {
    // Dropped before reading, so a failed or cancelled review leaves nothing to import.
    reviewed_.reset();
    Busy(true);
    try {
        TImportOptions options = Options();
        // Progress in thousandths; processing events lets Cancelar reach reject, and the callback
        // returns false once cancelled_ is set.
        options.progress = [this](double share) {
            progress_->setValue(int(share * 1000));
            QApplication::processEvents();
            return !cancelled_;
        };
        // Kept in reviewed_ only after Read succeeded and its report was shown.
        auto import =
            std::make_unique<TResultsImport>(std::move(options), TAtlasWriter(atlas_).Columns());
        import->Read();
        report_->setPlainText(import->Report().Text());
        reviewed_ = std::move(import);
    } catch (const Exception& e) {
        report_->setPlainText(e.message());
    }
    Busy(false);
    return reviewed_ != nullptr;
}

bool TImportResultsDialog::Import() {
    // With no review standing, it reviews first; a failed review writes nothing.
    if (!reviewed_ && !Review()) return false;
    try {
        const TAtlasImportResult result = TAtlasWriter(atlas_).Write(
            *reviewed_, {QString(), description_->text(), source_->text()});
        importedKey_ = result.key;
        // Appended, so the review report stays above the result.
        report_->appendPlainText(QStringLiteral("Elección importada: clave %1, tabla db/%2")
                                     .arg(result.key)
                                     .arg(result.table));
        if (OnElectionImported) OnElectionImported(result.key);
        return true;
    } catch (const Exception& e) {
        report_->appendPlainText(e.message());
        return false;
    }
}

// "Cancelar", Escape and the window's close box stop a running import
// instead of closing the dialog under it.
void TImportResultsDialog::reject() {
    // A running results import takes precedence; the dialog closes only when neither page is
    // running.
    if (running_)
        cancelled_ = true;
    else if (geography_->Running())
        geography_->Cancel();
    else
        QDialog::reject();
}

bool TImportResultsDialog::OnGeographyStep() const {
    return stack_->currentWidget() == geography_;
}

void TImportResultsDialog::ShowGeographyStep() {
    stack_->setCurrentWidget(geography_);
    setWindowTitle(QStringLiteral("Importar elección: geografía"));
    skip_->setVisible(true);
    // Applies the step's state at once, since the results page left Importar enabled after its
    // write.
    GeographyButtons();
}

void TImportResultsDialog::GeographyButtons() {
    // On the results page Busy owns the buttons, so notifications from the step are ignored there.
    if (!OnGeographyStep()) return;
    const bool running = geography_->Running();
    review_->setEnabled(!running);
    // Importar needs the step's own successful review.
    import_->setEnabled(!running && geography_->Reviewed());
    skip_->setEnabled(!running);
}

bool TImportResultsDialog::ImportGeography() {
    // The callback fires only when the step actually wrote.
    if (!geography_->Import()) return false;
    if (OnGeographyImported) OnGeographyImported();
    return true;
}

void TImportResultsDialog::SkipGeography() {
    // Ignored while the step runs; otherwise the dialog closes accepted without geography.
    if (!geography_->Running()) accept();
}

QString TImportResultsDialog::ReportText() const {
    // Only the results page's report; the step keeps its own.
    return report_->toPlainText();
}

} // namespace vm
