/*
 * Runs the save command. Execute calls OnBeforeExecute, then asks for a name through AskFileName
 * or the Qt dialog. It stores the chosen filter index back into Dialog and hands OnAccept the name
 * with an extension added. The filter is a string of description|pattern pairs: Patterns and
 * QtFilters read it at odd and even positions, and CompletedName turns a 1-based filter index into
 * an extension. The dialog calls CompletedName too, so its overwrite question is about the same
 * name OnAccept receives.
 */
#include "filesaveas.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

namespace vm {

TFileSaveAs::TFileSaveAs(QObject* parent) : QAction(QStringLiteral("Guardar"), parent) {
    setToolTip(QStringLiteral("Guardar como"));
    setStatusTip(QStringLiteral("Guardar como"));
    Dialog.Title = QStringLiteral("Guardar como");
    // The lambda drops the checked argument of triggered.
    connect(this, &QAction::triggered, this, [this] { Execute(); });
}

void TFileSaveAs::Execute() {
    if (OnBeforeExecute) OnBeforeExecute();
    const std::optional<TSaveDialogAnswer> answer =
        AskFileName ? AskFileName(Dialog) : ShowDialog();
    // An empty name counts as a cancel as well, so OnAccept never receives "".
    if (!answer || answer->FileName.isEmpty()) return;
    // Stored so that the next dialog opens on the kind chosen this time.
    Dialog.FilterIndex = answer->FilterIndex;
    if (OnAccept) OnAccept(CompletedName(answer->FileName, Dialog, answer->FilterIndex));
}

QStringList TFileSaveAs::Patterns(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList patterns;
    for (int i = 1; i < parts.size(); i += 2)
        patterns << parts[i];
    return patterns;
}

// "*.*" means every file here; Qt's "*.*" would want a dot in the name.
QStringList TFileSaveAs::QtFilters(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        // Patterns joined with ';' become Qt's space-separated list: "*.jpg;*.jpeg" becomes "*.jpg
        // *.jpeg".
        patterns.replace(u';', u' ');
        if (patterns == QLatin1String("*.*")) patterns = QStringLiteral("*");
        const QString& text = parts[i];
        // A description that already ends in ')' is taken to carry its own patterns, as "Gráfico
        // PNG (*.png)" does. Otherwise "CSV" with "*.csv" becomes "CSV (*.csv)".
        filters << (text.endsWith(u')') ? text : QStringLiteral("%1 (%2)").arg(text, patterns));
    }
    return filters;
}

QString TFileSaveAs::CompletedName(const QString& fileName, const TSaveDialogSettings& settings,
                                   int filterIndex) {
    // A name with any suffix, even one no filter lists, is kept as typed.
    if (!QFileInfo(fileName).suffix().isEmpty()) return fileName;
    QString ext = settings.DefaultExt;
    const QStringList patterns = Patterns(settings.Filter);
    if (filterIndex >= 1 && filterIndex <= patterns.size()) {
        const QString first = patterns[filterIndex - 1].section(u';', 0, 0);
        if (first.startsWith(QLatin1String("*.")) && first.lastIndexOf(u'*') == 0)
            ext = first.mid(2);
    }
    // When there is no default extension and "*.*" was chosen, the name stays bare.
    if (ext.isEmpty()) return fileName;
    return fileName + u'.' + ext;
}

// Qt's own dialog (in Spanish where its translations are installed): it asks
// before overwriting, shows no read-only box, never changes the program's
// current folder and is resizable.  It opens where the last file was saved
// in this run.
std::optional<TSaveDialogAnswer> TFileSaveAs::ShowDialog() const {
    // Static, so every TFileSaveAs shares one folder and it lasts for the whole run.
    static QString lastFolder;
    QWidget* parentWidget = qobject_cast<QWidget*>(parent());
    QFileDialog dialog(parentWidget ? parentWidget->window() : nullptr, Dialog.Title);
    if (!lastFolder.isEmpty()) dialog.setDirectory(lastFolder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setSizeGripEnabled(true);
    const QStringList filters = QtFilters(Dialog.Filter);
    dialog.setNameFilters(filters);
    // Clamps the stored 1-based index into the list, so 0 selects the first filter and an index
    // past the end selects the last.
    const int index = std::clamp(Dialog.FilterIndex, 1, std::max<int>(1, filters.size()));
    if (!filters.isEmpty()) dialog.selectNameFilter(filters[index - 1]);
    // The dialog completes the name itself, so that it asks about
    // overwriting the file that will really be written.
    auto suffixFor = [this, filters](const QString& chosen) {
        const QString completed =
            CompletedName(QStringLiteral("x"), Dialog, int(filters.indexOf(chosen)) + 1);
        return QFileInfo(completed).suffix();
    };
    dialog.setDefaultSuffix(suffixFor(dialog.selectedNameFilter()));
    if (!Dialog.FileName.isEmpty()) dialog.selectFile(Dialog.FileName);
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, suffixFor](const QString& chosen) {
                         dialog.setDefaultSuffix(suffixFor(chosen));
                     });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    lastFolder = QFileInfo(dialog.selectedFiles().constFirst()).absolutePath();
    return TSaveDialogAnswer{dialog.selectedFiles().constFirst(),
                             int(filters.indexOf(dialog.selectedNameFilter())) + 1};
}

} // namespace vm
