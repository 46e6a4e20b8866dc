// TFileSaveAs: the results window's "Guardar" command, an action that asks
// for a file name in a save dialog and hands the accepted name on.
//
// Before the dialog opens, OnBeforeExecute sets the dialog up (its default
// extension and filter, which the window takes from the active tab); the
// dialog asks before overwriting a file, has no read-only box, leaves the
// program's current folder alone and can be resized.  A name given without
// an extension gets the one of the chosen file kind, or the default one
// when "all files" was chosen.  OnAccept receives the name; a cancelled
// dialog calls nothing.  AskFileName replaces the dialog (tests give a name
// without showing anything).
//
// The filter is kept as pairs of a description and a pattern separated by
// "|", as the window's texts give it; the dialog gets it in Qt's form.
#pragma once

#include <QAction>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vm {

struct TSaveDialogSettings {
    QString Title;
    QString DefaultExt; // without the dot
    QString Filter;     // "description|pattern|description|pattern..."
    int FilterIndex = 1;
    QString FileName; // the name the dialog proposes, without a folder
};

struct TSaveDialogAnswer {
    QString FileName;
    int FilterIndex = 1; // 1 for the first kind, as in the filter
};

class TFileSaveAs : public QAction {
public:
    explicit TFileSaveAs(QObject* parent = nullptr);

    TSaveDialogSettings Dialog;
    std::function<void()> OnBeforeExecute;
    std::function<void(const QString& fileName)> OnAccept;
    // Stands in for the dialog; an empty answer is a cancelled dialog.
    std::function<std::optional<TSaveDialogAnswer>(const TSaveDialogSettings&)> AskFileName;

    // The dialog with its settings, then OnAccept with the completed name.
    void Execute();

    // The filter in Qt's form: "description (patterns)" entries.
    static QStringList QtFilters(const QString& filter);
    // The patterns of the filter's entries, in order.
    static QStringList Patterns(const QString& filter);
    // The name with the extension of the chosen kind (or the default one)
    // added when it has none.
    static QString CompletedName(const QString& fileName, const TSaveDialogSettings& settings,
                                 int filterIndex);

private:
    std::optional<TSaveDialogAnswer> ShowDialog() const;
};

} // namespace vm
