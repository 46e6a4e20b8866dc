/*
 * Collects the files and the state for a geography import and runs the same Run path twice. Review
 * runs it as a dry run and keeps its success in reviewed_. Import reviews first when no review
 * stands, then runs it for real. Any change to a file box or the state box clears reviewed_, so a
 * change after a review forces a new one. OnStateChanged tells the owner when a run starts, after
 * a review and after an import, and Cancel only raises a flag that the progress callback reads.
 */
#include "importgeographystep.h"

#include "importgeo/geographyimport.h"

#include "core/errors.h"

#include <QApplication>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vm {

TImportGeographyStep::TImportGeographyStep(const QString& atlasFolder, QWidget* parent)
    : QWidget(parent), atlas_(atlasFolder) {
    setObjectName(QStringLiteral("GeographyStep"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QLabel(
        QStringLiteral("<b>Geografía (opcional).</b> Los polígonos de las secciones, de "
                       "cualquier archivo de capas (shapefile, GeoPackage, GeoJSON…), en "
                       "cualquier sistema de coordenadas. Los municipios, la entidad y los "
                       "distritos se forman uniendo las secciones. «Omitir» cierra sin ella."));
    heading->setWordWrap(true);
    layout->addWidget(heading);

    // One filter serves the three layer rows; the mapping and crosswalk rows get their own.
    const QString layers =
        QStringLiteral("Capas (*.shp *.gpkg *.geojson *.json *.kml *.gml *.tab *.mif);;Todos (*)");
    auto* form = new QFormLayout;
    AddFileRow(form, QStringLiteral("&Secciones:"), TFile::Sections, layers);
    AddFileRow(form, QStringLiteral("&Municipios (opcional):"), TFile::Municipalities, layers);
    AddFileRow(form, QStringLiteral("&Distritos (opcional):"), TFile::Districts, layers);
    AddFileRow(form, QStringLiteral("C&orrespondencias (opcional):"), TFile::Mapping,
               QStringLiteral("Correspondencias (*.json);;Todos (*)"));
    AddFileRow(form, QStringLiteral("&Equivalencias (opcional):"), TFile::Crosswalk,
               QStringLiteral("Equivalencias (*.csv *.txt);;Todos (*)"));
    // Boxes exist only after AddFileRow, so this placeholder must follow the Sections row.
    files_[int(TFile::Sections)]->setPlaceholderText(QStringLiteral("Capa de secciones"));
    state_ = new QSpinBox;
    state_->setObjectName(QStringLiteral("state"));
    // The minimum 0 shows the special text instead of a number and is passed on as State 0.
    state_->setRange(0, 99);
    state_->setSpecialValueText(QStringLiteral("la única de la capa"));
    form->addRow(QStringLiteral("E&ntidad:"), state_);
    // A changed state invalidates the review, as a changed file does.
    connect(state_, &QSpinBox::valueChanged, this, [this] { reviewed_ = false; });
    layout->addLayout(form);

    report_ = new QPlainTextEdit;
    report_->setObjectName(QStringLiteral("geographyReport"));
    report_->setReadOnly(true);
    report_->setPlaceholderText(QStringLiteral("El informe de la revisión aparece aquí."));
    layout->addWidget(report_, 1);
    progress_ = new QProgressBar;
    // Progress runs in thousandths: a share of 0.25 from the import becomes 250.
    progress_->setRange(0, 1000);
    progress_->setVisible(false);
    layout->addWidget(progress_);
}

QLineEdit* TImportGeographyStep::AddFileRow(QFormLayout* form, const QString& label, TFile which,
                                            const QString& filter) {
    auto* row = new QHBoxLayout;
    auto* edit = new QLineEdit;
    // Named by the enum's index, so the Mapping row is geoFile3.
    edit->setObjectName(QStringLiteral("geoFile%1").arg(int(which)));
    auto* browse = new QPushButton(QStringLiteral("…"));
    // Dropping the mnemonic's & turns "&Secciones:" into "Examinar Secciones:".
    browse->setAccessibleName(QStringLiteral("Examinar ") + QString(label).remove(u'&'));
    connect(browse, &QPushButton::clicked, this, [this, which, filter, label] {
        // The title is the label without & and colon; a dismissed dialog returns an empty name and
        // leaves the box as it was.
        const QString file = QFileDialog::getOpenFileName(
            this, QString(label).remove(u'&').remove(u':'), QString(), filter);
        if (!file.isEmpty()) SetFile(which, file);
    });
    // Any edit, typed or made through SetFile, clears the review and notifies the owner.
    connect(edit, &QLineEdit::textChanged, this, [this] {
        reviewed_ = false;
        if (OnStateChanged) OnStateChanged();
    });
    row->addWidget(edit, 1);
    row->addWidget(browse);
    // A label of its own, so that its mnemonic goes to the file box.
    auto* caption = new QLabel(label);
    caption->setBuddy(edit);
    form->addRow(caption, row);
    // files_ is indexed by the enum, so each TFile needs its row before Run reads it.
    files_[int(which)] = edit;
    return edit;
}

void TImportGeographyStep::SetFile(TFile which, const QString& file) {
    // setText emits textChanged when the text differs, so this also clears the review.
    files_[int(which)]->setText(file);
}

void TImportGeographyStep::SetState(int state) {
    state_->setValue(state);
}

bool TImportGeographyStep::Review() {
    // Only a successful dry run lets Import write without reviewing again.
    reviewed_ = Run(true);
    if (OnStateChanged) OnStateChanged();
    return reviewed_;
}

bool TImportGeographyStep::Import() {
    // With no review standing, it reviews first and stops if that fails, so nothing is written
    // unreviewed.
    if (!reviewed_ && !Review()) return false;
    const bool written = Run(false);
    // Cleared even after a successful write: importing again needs a new review.
    reviewed_ = false;
    if (OnStateChanged) OnStateChanged();
    return written;
}

bool TImportGeographyStep::Run(bool dryRun) {
    auto file = [this](TFile which) { return files_[int(which)]->text().trimmed(); };
    // Checked before any running state is set, so this refusal neither shows the progress bar nor
    // notifies.
    if (file(TFile::Sections).isEmpty()) {
        report_->setPlainText(QStringLiteral("Elija la capa de secciones."));
        return false;
    }
    TGeoImportOptions options;
    options.Atlas = atlas_;
    options.Sections = file(TFile::Sections);
    options.Municipalities = file(TFile::Municipalities);
    options.Districts = file(TFile::Districts);
    options.Mapping = file(TFile::Mapping);
    options.Crosswalk = file(TFile::Crosswalk);
    options.State = state_->value();
    options.DryRun = dryRun;
    // Processing events here keeps the window live, so a Cancel click can set cancelled_, and the
    // callback then returns false.
    options.Progress = [this](double share) {
        progress_->setValue(int(share * 1000));
        QApplication::processEvents();
        return !cancelled_;
    };
    // running_ is set and announced before the import, so the owner sees it while events are
    // processed.
    running_ = true;
    cancelled_ = false;
    progress_->setValue(0);
    progress_->setVisible(true);
    if (OnStateChanged) OnStateChanged();
    bool done = false;
    try {
        report_->setPlainText(ImportGeography(options).Text());
        done = true;
    } catch (const Exception& e) {
        report_->setPlainText(e.message());
    }
    // Run does not notify when it finishes; Review and Import call OnStateChanged after it.
    running_ = false;
    progress_->setVisible(false);
    return done;
}

QString TImportGeographyStep::ReportText() const {
    return report_->toPlainText();
}

} // namespace vm
