/*
 * Wraps an INI-format QSettings file in which every key sits under one group path made from the
 * storage path: trailing backslashes are removed, the remaining backslashes become slashes, and an
 * empty path uses kDefaultSection. Values are read back as text and parsed, and unreadable values
 * fall back to the caller's default. Placement is saved and restored as Left, Top, Width, Height
 * and WindowState keys under that group.
 */
#include "formstorage.h"

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

namespace vm {

namespace {

// Window states as the placement stores them.
constexpr int kStateNormal = 0;
// Only these two values are written. RestorePlacement maximizes only on exactly this one, and any
// other value restores normally.
constexpr int kStateMaximized = 2;

} // namespace

QString TFormStorage::DefaultFileName() {
    // The file sits beside the executable.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kFileName));
}

TFormStorage::TFormStorage(const QString& fileName, const QString& storagePath)
    : settings_(fileName, QSettings::IniFormat) {
    QString path = storagePath;
    while (path.endsWith(u'\\'))
        path.chop(1);
    // For example, "Forms\Main\" becomes the group "Forms/Main", and Key("Width") then gives
    // "Forms/Main/Width".
    group_ = path.isEmpty() ? QString::fromLatin1(kDefaultSection) : path.replace(u'\\', u'/');
}

QString TFormStorage::Key(const QString& name) const {
    return group_ + u'/' + name;
}

bool TFormStorage::ParseBool(const QString& text, bool defaultValue) {
    // Case and surrounding blanks are ignored, so " yes " is true. Any other text, such as "1",
    // gives the default.
    const QString word = text.trimmed().toUpper();
    if (word == QLatin1String("TRUE") || word == QLatin1String("YES") || word == QLatin1String("Y"))
        return true;
    if (word == QLatin1String("FALSE") || word == QLatin1String("NO") || word == QLatin1String("N"))
        return false;
    return defaultValue;
}

bool TFormStorage::ReadBool(const QString& name, bool defaultValue) const {
    const QVariant value = settings_.value(Key(name));
    // A missing key returns the default without parsing.
    return value.isValid() ? ParseBool(value.toString(), defaultValue) : defaultValue;
}

void TFormStorage::WriteBool(const QString& name, bool value) {
    settings_.setValue(Key(name), value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

int TFormStorage::ReadInteger(const QString& name, int defaultValue) const {
    bool ok = false;
    // The value is read as trimmed text, so a number typed with blanks still parses. Non-numbers
    // give the default.
    const int value = settings_.value(Key(name)).toString().trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

void TFormStorage::WriteInteger(const QString& name, int value) {
    settings_.setValue(Key(name), value);
}

QString TFormStorage::ReadString(const QString& name, const QString& defaultValue) const {
    return settings_.value(Key(name), defaultValue).toString();
}

void TFormStorage::WriteString(const QString& name, const QString& value) {
    settings_.setValue(Key(name), value);
}

void TFormStorage::RestorePlacement(QWidget& window) const {
    const int width = ReadInteger(QStringLiteral("Width"), -1);
    const int height = ReadInteger(QStringLiteral("Height"), -1);
    // A missing, zero or negative size leaves the window untouched. Missing Left or Top keep its
    // present position.
    if (width <= 0 || height <= 0) return;
    window.setGeometry(ReadInteger(QStringLiteral("Left"), window.x()),
                       ReadInteger(QStringLiteral("Top"), window.y()), width, height);
    // Maximizing is applied after the geometry has been set.
    if (ReadInteger(QStringLiteral("WindowState"), kStateNormal) == kStateMaximized)
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

void TFormStorage::SavePlacement(const QWidget& window) {
    // A maximized window stores its normal rectangle, so the size and the maximized flag are kept
    // apart.
    const QRect normal = window.isMaximized() ? window.normalGeometry() : window.geometry();
    WriteInteger(QStringLiteral("Left"), normal.x());
    WriteInteger(QStringLiteral("Top"), normal.y());
    WriteInteger(QStringLiteral("Width"), normal.width());
    WriteInteger(QStringLiteral("Height"), normal.height());
    WriteInteger(QStringLiteral("WindowState"),
                 window.isMaximized() ? kStateMaximized : kStateNormal);
}

} // namespace vm
