/*
 * Loads style-sheet text and applies it to the whole application: the built-in skin comes from the
 * Qt resource, and an external skin comes from a .qss file in the skin folder, read with strict
 * size and encoding checks. SetSkinName reads the sheet before it applies anything or records the
 * name, so a read that throws leaves both the applied sheet and skinName_ unchanged.
 */
#include "skin.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace vm {

namespace {

// This is 1 MiB: a file of exactly 1048576 bytes passes, and one byte more fails.
constexpr qint64 kMaxSkinSize = 1 << 20;

QString cannotRead(const QString& fileName) {
    return QStringLiteral("No se pudo leer la piel \"%1\"").arg(QFileInfo(fileName).fileName());
}

} // namespace

QString TSkinManager::BuiltInStyleSheet() {
    QFile file(QStringLiteral(":/app/skin/leather.qss"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

QString TSkinManager::ReadSkinFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSkinSize)
        throw ESkinError(cannotRead(fileName));
    // Reads one byte past the limit, so a file that grew after the size check is still caught by
    // the test below.
    const QByteArray bytes = file.read(kMaxSkinSize + 1);
    // A NUL byte or invalid UTF-8 fails the whole read, so no sheet is applied from partly
    // readable text.
    if (bytes.size() > kMaxSkinSize || bytes.contains('\0')) throw ESkinError(cannotRead(fileName));
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError()) throw ESkinError(cannotRead(fileName));
    return text;
}

QStringList TSkinManager::ExternalSkins() const {
    if (skinDirectory_.isEmpty()) return {};
    return QDir(skinDirectory_).entryList({QStringLiteral("*.qss")}, QDir::Files, QDir::Name);
}

void TSkinManager::SetSkinName(const QString& name) {
    const QString sheet = name == BuiltInSkinName()
                              ? BuiltInStyleSheet()
                              : ReadSkinFile(QDir(skinDirectory_).filePath(name));
    // Without a QApplication instance the sheet is not applied, but the name is still recorded
    // below.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        app->setStyleSheet(sheet);
    skinName_ = name;
}

} // namespace vm
