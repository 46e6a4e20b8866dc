// TFormStorage: the settings file of the atlas, "kertalis.ini" beside the
// executable, read and written through QSettings in INI format.
//
// Values live below a storage path ("MainForm\" for the main window: the INI
// section [MainForm]); values with an empty path go to the default section
// "Velmarin".  Booleans are written as TRUE or FALSE and read from
// "TRUE, YES, Y" or "FALSE, NO, N" in any letter case.  The storage keeps a
// window's placement (position, size, normal or maximised) and named stored
// properties.
//
// Failure: a missing file, a missing key or a value that is not one of the
// accepted texts reads as the default; a file that cannot be written (a
// read-only folder) loses the settings silently, as they are a convenience.
#pragma once

#include <QSettings>
#include <QString>

class QWidget;

namespace vm {

class TFormStorage {
public:
    static constexpr const char* kFileName = "kertalis.ini";
    static constexpr const char* kDefaultSection = "Velmarin";
    // kertalis.ini in the executable's folder.
    static QString DefaultFileName();

    TFormStorage(const QString& fileName, const QString& storagePath);

    bool ReadBool(const QString& name, bool defaultValue) const;
    void WriteBool(const QString& name, bool value);
    int ReadInteger(const QString& name, int defaultValue) const;
    void WriteInteger(const QString& name, int value);
    QString ReadString(const QString& name, const QString& defaultValue = {}) const;
    void WriteString(const QString& name, const QString& value);

    // Applies the stored position, size and state to `window` (before it is
    // first shown); nothing when no placement is stored.
    void RestorePlacement(QWidget& window) const;
    void SavePlacement(const QWidget& window);
    void Flush() { settings_.sync(); }

    // "TRUE, YES, Y" and "FALSE, NO, N"; anything else gives `defaultValue`.
    static bool ParseBool(const QString& text, bool defaultValue);

private:
    QString Key(const QString& name) const;

    mutable QSettings settings_;
    QString group_;
};

} // namespace vm
