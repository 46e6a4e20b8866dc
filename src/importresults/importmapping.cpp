/*
 * Reads a JSON list of header-to-role entries, checking each as it goes, and applies them to the
 * column assignments recognised in a results file's header; ToJson writes assignments back in the
 * same shape. FromFile only reads the bytes and passes them to FromJson, which throws EImportError
 * at the first bad entry and keeps the others in file order. Apply finds each entry's column by
 * exact header, then by normalised header, and overrides its role. For vote columns it also works
 * out the atlas field, common-candidacy members, coalition leader and others, colour and name
 * against TAtlasColumns. source_, set by FromJson or Set, names the mapping in Apply's messages.
 */
#include "importmapping.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vm {

namespace {

// A value that is not an array gives an empty list. Elements that are not strings become empty
// through toString, and blank ones are trimmed to empty; removeAll(QString()) drops both, because
// a null and an empty QString compare equal.
QStringList stringList(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue& v : value.toArray())
        list << v.toString().trimmed();
    list.removeAll(QString());
    return list;
}

QJsonArray jsonList(const QStringList& list) {
    QJsonArray array;
    for (const QString& s : list)
        array.append(s);
    return array;
}

} // namespace

// An unreadable file throws with Qt's error text. Otherwise the whole file is read at once, and
// the file name becomes the source named in later messages.
TImportMapping TImportMapping::FromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EImportError(QStringLiteral("No se puede leer el archivo de correspondencias %1: %2")
                               .arg(fileName, file.errorString()));
    return FromJson(file.readAll(), fileName);
}

TImportMapping TImportMapping::FromJson(const QByteArray& json, const QString& source) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw EImportError(QStringLiteral("%1: no es JSON válido (%2, posición %3)")
                               .arg(source, error.errorString())
                               .arg(error.offset));
    // The document must be an object whose "columns" is an array; anything else throws before any
    // entry is looked at.
    if (!doc.isObject() || !doc.object().value(QStringLiteral("columns")).isArray())
        throw EImportError(
            QStringLiteral("%1: falta la lista \"columns\" de correspondencias").arg(source));
    TImportMapping mapping;
    mapping.source_ = source;
    // n numbers the entries from 1, only for the messages.
    int n = 0;
    for (const QJsonValue& v : doc.object().value(QStringLiteral("columns")).toArray()) {
        ++n;
        // An element that is not an object becomes an empty object, so it fails just below for
        // lacking "header" and is reported by its number n.
        const QJsonObject o = v.toObject();
        TMappingEntry e;
        // The header is kept untrimmed, because Find and Apply first try an exact match; only a
        // header that is blank after trimming is rejected.
        e.header = o.value(QStringLiteral("header")).toString();
        if (e.header.trimmed().isEmpty())
            throw EImportError(
                QStringLiteral("%1: la correspondencia %2 no tiene \"header\"").arg(source).arg(n));
        const QString role = o.value(QStringLiteral("role")).toString();
        const auto parsed = RoleFromKeyword(role);
        if (!parsed)
            throw EImportError(
                QStringLiteral("%1: la columna \"%2\" tiene un papel desconocido \"%3\"")
                    .arg(source, e.header, role));
        e.role = *parsed;
        e.field = o.value(QStringLiteral("field")).toString().trimmed();
        e.members = stringList(o.value(QStringLiteral("members")));
        e.others = stringList(o.value(QStringLiteral("others")));
        e.leader = o.value(QStringLiteral("leader")).toString().trimmed();
        e.name = o.value(QStringLiteral("name")).toString().trimmed();
        // The colour is checked only when the key is present. An absent key leaves color empty, so
        // Apply keeps the column's own colour.
        if (o.contains(QStringLiteral("color"))) {
            e.color = ColorFromName(o.value(QStringLiteral("color")).toString());
            if (!e.color)
                throw EImportError(QStringLiteral("%1: la columna \"%2\" tiene un color inválido "
                                                  "(se espera #RRGGBB)")
                                       .arg(source, e.header));
        }
        // A field is accepted only if normalising it changes nothing but case, so the stored name
        // is already a valid field name once upper-cased.
        if (!e.field.isEmpty() && NormalizedHeader(e.field) != e.field.toUpper())
            throw EImportError(
                QStringLiteral("%1: el campo \"%2\" de la columna \"%3\" no es un nombre de campo "
                               "(letras, cifras y _)")
                    .arg(source, e.field, e.header));
        mapping.entries_.push_back(std::move(e));
    }
    return mapping;
}

// Matching is exact, not normalised, so headers differing only in spelling give separate entries.
// source_ is overwritten on every call.
void TImportMapping::Set(const TMappingEntry& entry, const QString& source) {
    source_ = source;
    for (TMappingEntry& e : entries_)
        if (e.header == entry.header) {
            e = entry;
            return;
        }
    entries_.push_back(entry);
}

// All entries are tried exactly before any is tried normalised, so an exact match wins over an
// earlier entry that matches only after normalising. The returned pointer points into entries_ and
// lasts until Set appends.
const TMappingEntry* TImportMapping::Find(const QString& header) const {
    for (const TMappingEntry& e : entries_)
        if (e.header == header) return &e;
    const QString n = NormalizedHeader(header);
    for (const TMappingEntry& e : entries_)
        if (NormalizedHeader(e.header) == n) return &e;
    return nullptr;
}

bool TImportMapping::NamesSection(const QString& header) const {
    const TMappingEntry* e = Find(header);
    return e && e->role == TColumnRole::Seccion;
}

// Entries are applied in file order. A missing column throws at that entry, and columns already
// changed by earlier entries stay changed.
void TImportMapping::Apply(std::vector<TColumnAssignment>& columns, const TAtlasColumns& atlas,
                           const QString& where) const {
    for (const TMappingEntry& e : entries_) {
        auto it = std::find_if(columns.begin(), columns.end(),
                               [&](const TColumnAssignment& c) { return c.header == e.header; });
        if (it == columns.end())
            it = std::find_if(columns.begin(), columns.end(), [&](const TColumnAssignment& c) {
                return NormalizedHeader(c.header) == NormalizedHeader(e.header);
            });
        if (it == columns.end())
            throw EImportError(
                QStringLiteral("%1: la columna \"%2\" no está en el encabezado de %3")
                    .arg(source_, e.header, where));
        // For a role other than votes or ignore, the same role on other recognised columns is
        // demoted to ignore. Columns set by an earlier entry carry fromMapping and are left alone,
        // so two entries can give one role to two columns and AssignRoles then rejects it.
        TColumnAssignment& c = *it;
        // A role given once belongs to that column alone.
        if (e.role != TColumnRole::Votos && e.role != TColumnRole::Ignorar)
            for (TColumnAssignment& other : columns)
                if (&other != &c && other.role == e.role && !other.fromMapping)
                    other.role = TColumnRole::Ignorar;
        // The recognised field is saved before the role is overwritten, because only a column
        // recognised as votes has a meaningful field to fall back on.
        const QString recognised = c.role == TColumnRole::Votos ? c.field : QString();
        c.role = e.role;
        c.fromMapping = true;
        // Non-vote roles carry no field, so it is cleared and the vote-only settings below are
        // skipped.
        if (e.role != TColumnRole::Votos) {
            c.field.clear();
            continue;
        }
        // The field is chosen in this order: the mapping's field upper-cased, then the recognised
        // field, then the normalised header. The atlas's own spelling replaces it when the atlas
        // knows it, and isNew marks a field the atlas lacks.
        c.field = !e.field.isEmpty()      ? e.field.toUpper()
                  : !recognised.isEmpty() ? recognised
                                          : NormalizedHeader(c.header);
        const TAtlasColumn* known = atlas.Find(c.field);
        if (known) c.field = known->fieldName;
        c.isNew = !known;
        // A column is a candidacy if the mapping lists members or the atlas calls its field
        // tcCandidaturaComun. A recognised candidacy survives only for a field unknown to the
        // atlas that the mapping did not name.
        c.candidacy = !e.members.isEmpty() ||
                      (known && known->tipo == QLatin1String("tcCandidaturaComun")) ||
                      (!known && e.field.isEmpty() && c.candidacy);
        // Members take the atlas's field names where known, else are upper-cased. For example,
        // members ["MORENA","PT","PVEM"] unknown to the atlas, with no field given and an unknown
        // header, give the field CC_MORENA_PT_PVEM.
        if (!e.members.isEmpty()) {
            c.members.clear();
            for (const QString& m : e.members)
                c.members << (atlas.Find(m) ? atlas.Find(m)->fieldName : m.toUpper());
            if (e.field.isEmpty() && !known) c.field = QStringLiteral("CC_") + c.members.join(u'_');
        } else if (known && c.candidacy) {
            c.members = known->miembros;
        } else if (!c.candidacy) {
            c.members.clear();
        }
        // The leader changes only when the mapping gives one, but others is replaced every time,
        // so an entry without "others" clears them. Colour and name change only when given.
        if (!e.leader.isEmpty()) c.leader = e.leader.toUpper();
        c.others.clear();
        for (const QString& o : e.others)
            c.others << o.toUpper();
        if (e.color) c.color = e.color;
        if (!e.name.isEmpty()) c.name = e.name;
    }
}

// Every column is written, ignored ones included, so reading the result back reproduces all roles.
// Members are written only for candidacies, keeping candidacy on reload. Colour and name are
// written only for fields new to the atlas.
QByteArray TImportMapping::ToJson(const std::vector<TColumnAssignment>& columns) {
    QJsonArray list;
    for (const TColumnAssignment& c : columns) {
        QJsonObject o;
        o.insert(QStringLiteral("header"), c.header);
        o.insert(QStringLiteral("role"), RoleKeyword(c.role));
        if (c.role == TColumnRole::Votos) {
            o.insert(QStringLiteral("field"), c.field);
            if (c.candidacy) o.insert(QStringLiteral("members"), jsonList(c.members));
            if (!c.leader.isEmpty()) o.insert(QStringLiteral("leader"), c.leader);
            if (!c.others.isEmpty()) o.insert(QStringLiteral("others"), jsonList(c.others));
            if (c.isNew) {
                if (c.color) o.insert(QStringLiteral("color"), ColorName(*c.color));
                if (!c.name.isEmpty()) o.insert(QStringLiteral("name"), c.name);
            }
        }
        list.append(o);
    }
    QJsonObject root;
    root.insert(QStringLiteral("columns"), list);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace vm
