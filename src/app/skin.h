// TSkinManager: the look of the atlas as Qt style sheets.
//
// The built-in skin "Notes Leather (internal)" is a style sheet compiled into
// the program.  External skins are the ".qss" files of a folder ("skins"
// beside the executable); a skin file is read as style-sheet text and
// nothing else, and applied to the whole application.
//
// Failure: an external skin that cannot be opened, is larger than 1 MiB or
// is not UTF-8 text throws ESkinError with the message to show; the skin in
// use stays.
#pragma once

#include "core/errors.h"

#include <QString>
#include <QStringList>

namespace vm {

class ESkinError : public Exception {
public:
    using Exception::Exception;
};

class TSkinManager {
public:
    static QString BuiltInSkinName() { return QStringLiteral("Notes Leather (internal)"); }
    static QString BuiltInStyleSheet();
    // The style-sheet text of an external skin file.
    static QString ReadSkinFile(const QString& fileName);

    const QString& SkinDirectory() const { return skinDirectory_; }
    void SetSkinDirectory(const QString& folder) { skinDirectory_ = folder; }
    // The ".qss" files of the skin folder, by name.
    QStringList ExternalSkins() const;

    const QString& SkinName() const { return skinName_; }
    // Applies the built-in skin, or the external skin `name` of the folder.
    void SetSkinName(const QString& name);

private:
    QString skinDirectory_;
    QString skinName_;
};

} // namespace vm
