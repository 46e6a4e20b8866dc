// TImportGeographyStep: the import dialog's second, optional step: a layer
// of section polygons (any vector file GDAL reads) made the shapes of the
// atlas the results went into, as the command line's import-geography
// does.
//
// It holds the file choices (sections; optionally a municipal layer, a
// district layer, a mapping and a crosswalk), the state to keep from a
// layer of several, the report box and a progress bar.  "Revisar" runs the
// import without writing and shows its report (the sections without
// polygon, the polygons without booths, the municipalities that differ);
// "Importar", enabled after a review without errors, writes.  The engine
// decides everything; this widget only collects choices and shows texts.
//
// Failure: an import that fails or is cancelled shows its message in the
// report box and leaves the atlas as it was.
#pragma once

#include <QWidget>

#include <functional>

class QFormLayout;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QSpinBox;

namespace vm {

class TImportGeographyStep : public QWidget {
public:
    enum class TFile { Sections, Municipalities, Districts, Mapping, Crosswalk };

    explicit TImportGeographyStep(const QString& atlasFolder, QWidget* parent = nullptr);

    // Fills a file box as its "…" button does, without the file dialog.
    void SetFile(TFile which, const QString& file);
    void SetState(int state); // 0: the layer's only state
    bool Review();            // false when the import failed
    bool Import();            // false when nothing was written
    bool Reviewed() const { return reviewed_; }
    bool Running() const { return running_; }
    void Cancel() { cancelled_ = true; }
    QString ReportText() const;

    // Called when running starts or stops, and after a review.
    std::function<void()> OnStateChanged;

private:
    QLineEdit* AddFileRow(QFormLayout* form, const QString& label, TFile which,
                          const QString& filter);
    bool Run(bool dryRun);

    QString atlas_;
    QLineEdit* files_[5] = {};
    QSpinBox* state_ = nullptr;
    QPlainTextEdit* report_ = nullptr;
    QProgressBar* progress_ = nullptr;
    bool reviewed_ = false, running_ = false, cancelled_ = false;
};

} // namespace vm
