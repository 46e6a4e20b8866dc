// TImportResultsDialog: "Importar elección…": a published booth-level
// results file into the atlas folder, in the window.
//
// It shows the file's first rows under a drop-down of roles over each
// column (filled from what the import recognised), the year, office, state,
// description and source, and the import's report before anything is
// written ("Revisar"); "Importar" writes the election into the atlas and
// is enabled only after a review without errors.  A progress bar runs while
// the file is read, and "Cancelar" stops it.  A mapping file (the command
// line's --mapping) can be loaded over the recognised roles, and the roles
// of a review saved as one for the next file of the same layout.  The engine decides
// everything; the dialog only collects choices and shows texts.
//
// Once the election is written the dialog turns to its second, optional
// step, the geography of the same atlas (importgeographystep.h): "Revisar"
// and "Importar" then act on it, and "Omitir" closes without it.
//
// Failure: an import that fails shows its message in the report box and
// leaves the atlas as it was; the dialog stays open.
#pragma once

#include "importresults/resultsimport.h"

#include <QDialog>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;

namespace vm {

class TImportGeographyStep;

class TImportResultsDialog : public QDialog {
public:
    TImportResultsDialog(const QString& atlasFolder, QWidget* parent = nullptr);
    ~TImportResultsDialog() override;

    // Opens a file as "Examinar…" does, without the file dialog.
    void SetFile(const QString& file);
    // Reads a mapping file as "Cargar correspondencias…" does: its roles
    // replace the recognised ones in the drop-downs.  False (the message in
    // the report box) when the mapping cannot be read or does not fit.
    bool LoadMapping(const QString& file);
    // Writes the roles of the last review as a mapping file, as "Guardar
    // correspondencias…" does; false (the message in the report) on failure.
    bool SaveMapping(const QString& file);
    QString ReportText() const;
    bool Review(); // "Revisar": false when the import failed
    bool Import(); // "Importar": false when nothing was written
    // The key of the election written by the last Import, or -1.
    int ImportedKey() const { return importedKey_; }

    // Called after an election was written, with its catalogue key.
    std::function<void(int)> OnElectionImported;

    // The geography step, shown after an election was written.
    bool OnGeographyStep() const;
    void ShowGeographyStep();
    TImportGeographyStep* GeographyStep() const { return geography_; }
    bool ImportGeography(); // "Importar" on that step: false when nothing was written
    void SkipGeography();   // "Omitir"
    // Called after the geography was written into the atlas.
    std::function<void()> OnGeographyImported;

    void reject() override;

private:
    void Browse();
    void BrowseMapping();
    void BrowseSaveMapping();
    void ShowPreview();
    TImportOptions Options() const;
    void Busy(bool busy);
    void GeographyButtons();

    QString atlas_;
    QLineEdit* file_ = nullptr;
    QSpinBox* year_ = nullptr;
    QComboBox* office_ = nullptr;
    QSpinBox* state_ = nullptr;
    QLineEdit* description_ = nullptr;
    QLineEdit* source_ = nullptr;
    QTableWidget* preview_ = nullptr;
    QLabel* form_ = nullptr;
    QPlainTextEdit* report_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* review_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* saveMapping_ = nullptr;
    QPushButton* skip_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    TImportGeographyStep* geography_ = nullptr;
    TImportMapping mapping_;
    std::vector<TColumnAssignment> recognised_;
    std::unique_ptr<TResultsImport> reviewed_;
    bool cancelled_ = false, running_ = false;
    int importedKey_ = -1;
};

} // namespace vm
