#include "placenames.h"

#include "data/atlas.h"

#include <QFileInfo>

#include <list>
#include <mutex>

#include "resultserrors.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vm {

namespace {

[[noreturn]] void fail(const QString& source, const QString& what) {
    throw EColumnDefinitionsError(
        QStringLiteral("Malformed place names (%1): %2").arg(source, what));
}

QList<TKeyedPlace> readKeyedPlaces(const QJsonValue& value, const QString& source,
                                   const QString& where) {
    if (value.isUndefined()) return {};
    if (!value.isArray()) fail(source, where + QStringLiteral(" is not a list"));
    QList<TKeyedPlace> places;
    for (const QJsonValue& entry : value.toArray()) {
        const QJsonObject object = entry.toObject();
        if (!object.value(u"key").isDouble() || !object.value(u"name").isString())
            fail(source, where + QStringLiteral(" needs a numeric key and a name in every entry"));
        places.append({object.value(u"key").toInt(), object.value(u"name").toString()});
    }
    return places;
}

TDistricting readDistricting(const QString& name, const QJsonValue& value, int municipalities,
                             const QString& source) {
    const QJsonObject object = value.toObject();
    const QString where = QStringLiteral("districting %1").arg(name);
    const QString numerals = object.value(u"numerals").toString();
    if (numerals != u"roman" && numerals != u"arabic")
        fail(source, where + QStringLiteral(": numerals must be \"roman\" or \"arabic\""));
    const QString kind = object.value(u"kind").toString(QStringLiteral("local"));
    if (kind != u"local" && kind != u"federal")
        fail(source, where + QStringLiteral(": kind must be \"local\" or \"federal\""));
    TDistricting districting{
        name, kind == u"federal", object.value(u"from").toInt(0), numerals == u"roman", {}, {}};
    const QJsonArray heads = object.value(u"headTowns").toArray();
    if (heads.isEmpty()) fail(source, where + QStringLiteral(": no head towns"));
    for (const QJsonValue& head : heads) {
        const int number = head.toInt(0);
        if (!head.isDouble() || number < 1 || number > municipalities)
            fail(source, where + QStringLiteral(": head town %1 is no municipality number")
                                     .arg(head.toVariant().toString()));
        districting.headTowns.append(number);
    }
    districting.extra =
        readKeyedPlaces(object.value(u"extra"), source, where + QStringLiteral(" extra"));
    return districting;
}

} // namespace

TPlaceNames TPlaceNames::FromJson(const QByteArray& json, const QString& source) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        fail(source, error.errorString() + QStringLiteral(" at offset %1").arg(error.offset));
    const QJsonObject root = document.object();
    TPlaceNames places;
    for (const QJsonValue& name : root.value(u"municipalities").toArray()) {
        if (!name.isString() || name.toString().isEmpty())
            fail(source,
                 QStringLiteral("municipality %1 has no name").arg(places.MunicipalityCount() + 1));
        places.municipalities_.append(name.toString());
    }
    if (places.municipalities_.isEmpty()) fail(source, QStringLiteral("no municipalities"));
    places.abroad_ = readKeyedPlaces(root.value(u"abroad"), source, QStringLiteral("abroad"));
    const QJsonObject districtings = root.value(u"districtings").toObject();
    for (auto it = districtings.begin(); it != districtings.end(); ++it)
        places.districtings_.append(
            readDistricting(it.key(), it.value(), places.MunicipalityCount(), source));
    return places;
}

const TPlaceNames& TPlaceNames::Current() {
    // One parse per atlas made current; a reference handed out earlier
    // stays valid, as the column definitions built from it may outlive a
    // change of atlas.
    static std::mutex mutex;
    static std::list<std::pair<int, TPlaceNames>> parsed;
    const std::lock_guard lock(mutex);
    const int generation = TAtlas::Generation();
    if (parsed.empty() || parsed.back().first != generation) {
        // An atlas made by importing results before its geography has no
        // place names yet: its places are known by number only.
        const QString path = TAtlas::Current().PlacesFile();
        parsed.emplace_back(generation, QFileInfo::exists(path)
                                            ? FromJson(ReadAtlasFile(path), path)
                                            : TPlaceNames());
    }
    return parsed.back().second;
}

const TDistricting* TPlaceNames::Districting(const QString& name) const {
    for (const TDistricting& districting : districtings_)
        if (districting.name == name) return &districting;
    return nullptr;
}

QString KeyedEntry(const TKeyedPlace& place) {
    return QString::number(place.key) + u'=' + place.name;
}

QStringList MunicipalityLookupList(const TPlaceNames& places) {
    QStringList list{QStringLiteral("0=Inválido")};
    for (int number = 1; number <= places.MunicipalityCount(); ++number)
        list.append(places.Municipality(number));
    for (const TKeyedPlace& place : places.Abroad())
        list.append(KeyedEntry(place));
    return list;
}

} // namespace vm
