/*
 * Reads the optional JSON mapping and municipality names files and supplies the name-based
 * fallbacks used to find attributes: folded names, the recognised names for each role, and the
 * attribute a mapping names. A mapping's missing or null keys leave fields empty, and a names file
 * path is made absolute against the mapping's folder. Names files become a map from municipality
 * number to name. Every failure throws Exception naming the file and, for names files, the line.
 */
#include "geomapping.h"

#include "core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>

namespace vm {

// NFD decomposition splits an accented letter into its base letter and a non-spacing mark;
// dropping the marks and upper-casing turns "Sección" into "SECCION", so it matches the recognised
// names.
QString FoldName(const QString& name) {
    QString folded;
    for (const QChar c : name.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing) folded += c.toUpper();
    return folded.trimmed();
}

// The lists are function-local statics built once, so the returned reference stays valid for the
// program's life.
const QStringList& RecognisedNames(TGeoRole role) {
    static const QStringList section = {QStringLiteral("SECCION"), QStringLiteral("CVE_SECC"),
                                        QStringLiteral("SECC"), QStringLiteral("NUM_SECC"),
                                        QStringLiteral("ID_SECCION")};
    static const QStringList municipality = {QStringLiteral("MUNICIPIO"), QStringLiteral("CVE_MUN"),
                                             QStringLiteral("ID_MUNICIPIO"), QStringLiteral("MUN"),
                                             QStringLiteral("CVEMUN")};
    static const QStringList district = {
        QStringLiteral("DISTRITO"),    QStringLiteral("DISTRITO_F"), QStringLiteral("DISTRITO_L"),
        QStringLiteral("ID_DISTRITO"), QStringLiteral("CVE_DIST"),   QStringLiteral("DTO")};
    static const QStringList state = {QStringLiteral("ENTIDAD"), QStringLiteral("CVE_ENT"),
                                      QStringLiteral("ID_ENTIDAD"), QStringLiteral("ID_ESTADO"),
                                      QStringLiteral("ESTADO")};
    static const QStringList name = {QStringLiteral("NOMBRE"), QStringLiteral("NOM_MUN"),
                                     QStringLiteral("NOMBRE_MUN"), QStringLiteral("NOMGEO"),
                                     QStringLiteral("NOM_MUNICIPIO")};
    // grName breaks out to the final return, so every role yields a list and control never falls
    // off the end.
    switch (role) {
    case TGeoRole::grSection:
        return section;
    case TGeoRole::grMunicipality:
        return municipality;
    case TGeoRole::grDistrict:
        return district;
    case TGeoRole::grState:
        return state;
    case TGeoRole::grName:
        break;
    }
    return name;
}

const QString& TGeoMapping::Named(TGeoRole role) const {
    switch (role) {
    case TGeoRole::grSection:
        return Section;
    case TGeoRole::grMunicipality:
        return Municipality;
    case TGeoRole::grDistrict:
        return District;
    case TGeoRole::grState:
        return State;
    case TGeoRole::grName:
        break;
    }
    return Name;
}

std::map<int, QString> ParseNamesFile(const QByteArray& bytes, const QString& source) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // Any invalid UTF-8 sequence makes the whole file be decoded again as Latin-1, which accepts
    // every byte, so decoding never fails.
    if (utf8.hasError()) text = QString::fromLatin1(bytes);
    // A byte order mark left in place would stick to the first number and turn that line into a
    // header or an error.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    std::map<int, QString> names;
    // Trimming each line also removes the CR of CRLF files. Blank lines still count, so the line
    // numbers in errors match the file.
    const QStringList lines = text.split(u'\n');
    bool first = true;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        if (line.isEmpty()) continue;
        // Only the first separator splits; "12,San Juan, Norte" gives the name "San Juan, Norte".
        const qsizetype cut = line.indexOf(QRegularExpression(QStringLiteral("[,;|\t]")));
        bool ok = false;
        const int number = (cut < 0 ? line : line.left(cut)).trimmed().remove(u'"').toInt(&ok);
        // Only the first non-empty line can be a header; a later line that does not parse as a
        // number throws.
        const bool header = first && !ok;
        first = false;
        if (header) continue;
        auto fail = [&](const QString& reason) {
            throw Exception(QStringLiteral("%1, línea %2: %3").arg(source).arg(n + 1).arg(reason));
        };
        if (!ok || number <= 0) fail(QStringLiteral("falta el número del municipio"));
        QString name = cut < 0 ? QString() : line.mid(cut + 1).trimmed();
        // A CSV-style quoted name loses its outer quotes, and its doubled quotes become single
        // ones.
        if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
            name =
                name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
        if (name.isEmpty()) fail(QStringLiteral("falta el nombre del municipio %1").arg(number));
        // A repeated number keeps the name from its last line.
        names[number] = name;
    }
    return names;
}

std::map<int, QString> ReadNamesFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("No se puede leer el archivo de nombres %1: %2")
                            .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    return ParseNamesFile(file.readAll(), QDir::toNativeSeparators(fileName));
}

TGeoMapping TGeoMapping::FromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("No se puede leer la correspondencia %1: %2")
                            .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (doc.isNull() || !doc.isObject())
        throw Exception(
            QStringLiteral("La correspondencia %1 no es un objeto JSON válido%2")
                .arg(QDir::toNativeSeparators(fileName),
                     doc.isNull() ? QStringLiteral(": ") + error.errorString() : QString()));
    const QJsonObject object = doc.object();
    // Missing and null keys both give empty text, meaning no name; numbers, booleans, arrays and
    // objects throw.
    auto text = [&](const char* key) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull()) return QString();
        if (!value.isString())
            throw Exception(QStringLiteral("La correspondencia %1: \"%2\" debe ser un texto")
                                .arg(QDir::toNativeSeparators(fileName), QLatin1String(key)));
        return value.toString();
    };
    TGeoMapping mapping;
    mapping.Layer = text("layer");
    mapping.Section = text("section");
    mapping.Municipality = text("municipality");
    mapping.District = text("district");
    mapping.State = text("state");
    mapping.Name = text("name");
    mapping.Districting = text("districting");
    const QString names = text("municipalityNames");
    // A relative path such as "municipios.csv" is taken beside the mapping file; the names file is
    // not opened here.
    if (!names.isEmpty())
        mapping.MunicipalityNames = QFileInfo(fileName).absoluteDir().absoluteFilePath(names);
    return mapping;
}

} // namespace vm
