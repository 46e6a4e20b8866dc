/*
 * Reads the atlas's coalitions data file into a list of coalition entries, and keeps one parse for
 * each atlas generation. FromJson checks each entry as it reads it and throws EHistoryError at the
 * first problem, naming the file. Find and Without compare field names ignoring case, so a column
 * listed as "ac" and again as "AC" counts as listed twice.
 */
#include "coalitions.h"

#include "data/atlas.h"

#include <list>
#include <mutex>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vm {

namespace {

// Every parse error goes through here, so each message names the file and says what is wrong with
// it.
[[noreturn]] void fail(const QString& source, const QString& what) {
    throw EHistoryError(
        QStringLiteral("El archivo de coaliciones %1 está dañado: %2").arg(source, what));
}

QString fieldText(const QJsonObject& object, const char* name) {
    return object.value(QLatin1String(name)).toString().trimmed();
}

} // namespace

TCoalitions TCoalitions::FromJson(const QByteArray& json, const QString& source) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        fail(source, QStringLiteral("%1 (posición %2)").arg(error.errorString()).arg(error.offset));
    const QJsonValue list = document.object().value(QLatin1String("coalitions"));
    if (!document.isObject() || !list.isArray())
        fail(source, QStringLiteral("falta la lista \"coalitions\""));
    TCoalitions result;
    for (const QJsonValue& value : list.toArray()) {
        // Entries are numbered from 1 in messages: the count already kept plus one, which is exact
        // because any bad entry throws before a later one is read.
        const int entry = int(result.items_.size()) + 1;
        if (!value.isObject())
            fail(source, QStringLiteral("la entrada %1 no es un objeto").arg(entry));
        const QJsonObject object = value.toObject();
        TCoalition coalition;
        coalition.fieldName = fieldText(object, "fieldName");
        coalition.leader = fieldText(object, "leader");
        if (coalition.fieldName.isEmpty() || coalition.leader.isEmpty())
            fail(
                source,
                QStringLiteral("la entrada %1 no nombra su columna y su partido líder").arg(entry));
        // Find searches only the entries kept so far, so a duplicate is caught at its second
        // appearance, whatever its case.
        if (result.Find(coalition.fieldName))
            fail(source,
                 QStringLiteral("la columna %1 aparece dos veces").arg(coalition.fieldName));
        // "others" is optional: a missing or non-array value gives an empty array, and blank names
        // are dropped.
        for (const QJsonValue& other : object.value(QLatin1String("others")).toArray())
            if (!other.toString().trimmed().isEmpty())
                coalition.others.append(other.toString().trimmed());
        result.items_.push_back(std::move(coalition));
    }
    return result;
}

const TCoalitions& TCoalitions::Current() {
    static std::mutex mutex;
    // A std::list rather than one value: references returned for an earlier generation stay valid
    // after a new atlas is parsed, because appending to a list never moves existing elements.
    static std::list<std::pair<int, TCoalitions>> parsed;
    const std::lock_guard lock(mutex);
    const int generation = TAtlas::Generation();
    // Parses only on first use or after the atlas generation changed; a throw from FromJson
    // happens before emplace_back, so the list is unchanged and the next call tries again.
    if (parsed.empty() || parsed.back().first != generation) {
        const QString path = TAtlas::Current().CoalitionsFile();
        parsed.emplace_back(generation, FromJson(ReadAtlasFile(path), path));
    }
    return parsed.back().second;
}

const TCoalition* TCoalitions::Find(const QString& fieldName) const {
    for (const TCoalition& coalition : items_)
        if (coalition.fieldName.compare(fieldName, Qt::CaseInsensitive) == 0) return &coalition;
    return nullptr;
}

TCoalitions TCoalitions::Without(const QString& fieldName) const {
    TCoalitions copy;
    for (const TCoalition& coalition : items_)
        if (coalition.fieldName.compare(fieldName, Qt::CaseInsensitive) != 0)
            copy.items_.push_back(coalition);
    return copy;
}

} // namespace vm
