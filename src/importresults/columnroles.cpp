/*
 * Assigns a role to each column of a results file by its header and holds the atlas's column
 * definitions that vote columns are matched against. Headers are first brought to one form by
 * NormalizedHeader, then compared with ranked lists of key and count headers, a list of columns to
 * skip, party aliases that depend on the year, and the atlas's field names. RecogniseColumns runs
 * three passes: key and count roles, then single parties, then multi-party headers. The last pass
 * can only start once the file's single parties are known. TAtlasColumns parses the atlas's JSON
 * once, keeps the document for rewriting, and answers lookups by field name or by member set.
 */
#include "columnroles.h"

#include "data/atlas.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <set>

namespace vm {

namespace {

struct TRoleName {
    TColumnRole role;
    const char* keyword;
};

// Keywords for mapping files; RoleKeyword and RoleFromKeyword both scan this table, so each role
// should appear in it exactly once.
const TRoleName kRoleNames[] = {
    {TColumnRole::Ignorar, "ignorar"},
    {TColumnRole::Estado, "estado"},
    {TColumnRole::Distrito, "distrito"},
    {TColumnRole::Municipio, "municipio"},
    {TColumnRole::Seccion, "seccion"},
    {TColumnRole::Casilla, "casilla"},
    {TColumnRole::TipoCasilla, "tipo_casilla"},
    {TColumnRole::IdCasilla, "id_casilla"},
    {TColumnRole::ExtContigua, "ext_contigua"},
    {TColumnRole::ListaNominal, "lista_nominal"},
    {TColumnRole::Votos, "votos"},
    {TColumnRole::Nulos, "nulos"},
    {TColumnRole::NoRegistrados, "no_registrados"},
    {TColumnRole::Total, "total"},
    {TColumnRole::Observaciones, "observaciones"},
};

// Headers of the key and count columns, best first within a role: where a
// file has two of them (TOTAL_VOTOS_CALCULADOS and TOTAL_VOTOS) the first
// listed wins.
struct TRoleHeaders {
    // The role that a header from the list below gives to its column.
    TColumnRole role;
    // The position in this list is the rank that RecogniseColumns compares, with 0 best.
    std::vector<const char*> headers;
};

const std::vector<TRoleHeaders>& roleHeaders() {
    static const std::vector<TRoleHeaders> list = {
        {TColumnRole::Estado,
         {"ID_ESTADO", "ID_ENTIDAD", "ESTADO", "ENTIDAD", "CVE_ENT", "EDO", "ID_EDO",
          "CLAVE_ESTADO"}},
        {TColumnRole::Distrito,
         {"ID_DISTRITO", "ID_DISTRITO_FEDERAL", "ID_DISTRITO_LOCAL", "DISTRITO", "DISTRITO_FEDERAL",
          "DISTRITO_LOCAL", "DTO", "CVE_DTO", "NUM_DISTRITO", "DISTRITO_ELECTORAL"}},
        {TColumnRole::Municipio,
         {"ID_MUNICIPIO", "ID_MUNICIPIO_LOCAL", "MUNICIPIO", "CVE_MUN", "CLAVE_MUNICIPIO", "MUN",
          "NUM_MUNICIPIO"}},
        {TColumnRole::Seccion,
         {"SECCION", "ID_SECCION", "NUM_SECCION", "SECC", "SECCION_ELECTORAL"}},
        {TColumnRole::TipoCasilla, {"TIPO_CASILLA", "TIPO_DE_CASILLA"}},
        {TColumnRole::IdCasilla, {"ID_CASILLA", "NUM_CASILLA", "NUMERO_CASILLA"}},
        {TColumnRole::ExtContigua, {"EXT_CONTIGUA", "EXTENSION_CONTIGUA", "EXT_CONT"}},
        {TColumnRole::Casilla, {"CASILLA", "CVE_CASILLA", "CLAVE_CASILLA", "ID_CASILLA_TEXTO"}},
        {TColumnRole::ListaNominal,
         {"LISTA_NOMINAL_CASILLA", "LISTA_NOMINAL", "NUM_LISTA_NOMINAL", "LISTA_NOMINAL_ACTA", "LN",
          "LISTA"}},
        {TColumnRole::Nulos, {"VOTOS_NULOS", "NUM_VOTOS_NULOS", "NULOS", "VOTOS_NULO"}},
        {TColumnRole::NoRegistrados,
         {"CANDIDATO_A_NO_REGISTRADO_A", "CANDIDATOS_NO_REGISTRADOS", "CANDIDATO_NO_REGISTRADO",
          "NUM_VOTOS_CAN_NREG", "NUM_VOTOS_CAND_NO_REG", "VOTOS_CANDIDATOS_NO_REGISTRADOS",
          "NO_REGISTRADOS", "CAND_NO_REG", "NO_REG", "NOREG", "CNR"}},
        {TColumnRole::Total,
         {"TOTAL_VOTOS_CALCULADOS", "TOTAL_VOTOS", "VOTACION_TOTAL", "TOTAL_VOTOS_CALCULADO",
          "VOTACION_TOTAL_EMITIDA", "TOTAL"}},
        {TColumnRole::Observaciones, {"OBSERVACIONES", "OBSERVACION"}},
    };
    return list;
}

// Columns of the national files that carry nothing the atlas keeps.
const std::set<QString>& ignoredHeaders() {
    // Built once on first use from Latin-1 literals; headers are looked up after normalisation, so
    // entries are in normalised form.
    static const std::set<QString> list = [] {
        std::set<QString> s;
        for (const char* h : {"CLAVE_ACTA",
                              "NOMBRE_ESTADO",
                              "NOMBRE_DISTRITO",
                              "NOMBRE_MUNICIPIO",
                              "CABECERA_DISTRITAL",
                              "NUM_ACTA_IMPRESO",
                              "MECANISMOS_TRASLADO",
                              "FECHA_HORA",
                              "TOTAL_VOTOS_ASENTADO",
                              "TOTAL_PERSONAS_VOTARON",
                              "TOTAL_REP_PARTIDO_CI_VOTARON",
                              "TOTAL_VOTOS_SACADOS",
                              "BOLETAS_SOBRANTES",
                              "PERSONAS_VOTARON",
                              "NUM_VOTOS_VALIDOS",
                              "VOTOS_VALIDOS",
                              "ESTATUS_ACTA",
                              "TIPO_ACTA",
                              "ORIGEN",
                              "DIGITALIZACION",
                              "TIPO_DOCUMENTO",
                              "COTEJADA",
                              "UBICACION_CASILLA",
                              "CONTABILIZADA",
                              "ID_ACTA",
                              "NUM_BOLETAS_SOBRANTES",
                              "NUM_BOLETAS_EXTRAIDAS",
                              "NUM_VOTOS_VALIDOS_CALCULADOS",
                              "VOTACION_EMITIDA",
                              "CIRCUNSCRIPCION",
                              "ID_CIRCUNSCRIPCION",
                              "FECHA",
                              "HORA",
                              "ESTATUS",
                              "ACTA",
                              "TIPO_ELECCION",
                              "ELECCION",
                              "ANIO",
                              "CLAVE",
                              "ID",
                              "NOMBRE",
                              "DOMICILIO",
                              "URBANA",
                              "TIPO_SECCION",
                              "REPRESENTANTES",
                              "FOLIO"})
            s.insert(QString::fromLatin1(h));
        return s;
    }();
    return list;
}

struct TAlias {
    const char* header;
    const char* field;
    // An inclusive year range: ALIANZA_POR_MEXICO maps to AM for 2003 and to APM for 2006, and has
    // no alias at all for 2010.
    int fromYear, toYear;
};

// Headers that name a party the definitions know by another field name.
const TAlias kAliases[] = {
    {"NVA_ALIANZA", "NA", 0, 9999},
    {"NUEVA_ALIANZA", "NA", 0, 9999},
    {"PANAL", "NA", 0, 9999},
    {"PNA", "NA", 0, 9999},
    {"MC", "PMC", 0, 9999},
    {"MOVIMIENTO_CIUDADANO", "PMC", 0, 9999},
    {"CONVERGENCIA", "CONV", 0, 9999},
    {"PVE", "PVEM", 0, 9999},
    {"PSD", "PSDE", 2006, 9999},
    {"ALIANZA_POR_EL_CAMBIO", "AC", 0, 9999},
    {"ALIANZA_POR_MEXICO", "AM", 0, 2003},
    {"ALIANZA_POR_MEXICO", "APM", 2004, 2008},
    {"POR_EL_BIEN_DE_TODOS", "PBT", 0, 9999},
    {"PRI_PVEM", "CPRI", 2003, 2003},
};

struct TPartyDefault {
    const char* acronym;
    // Colour components 0..255, narrowed to bytes when the colour is built.
    int r, g, b;
    const char* name;
};

// The country's parties by acronym.
const TPartyDefault kPartyDefaults[] = {
    {"PAN", 0, 128, 255, "Partido Acción Nacional"},
    {"PRI", 65, 168, 2, "Partido Revolucionario Institucional"},
    {"PRD", 248, 205, 7, "Partido de la Revolución Democrática"},
    {"PT", 250, 30, 5, "Partido del Trabajo"},
    {"PVEM", 128, 255, 217, "Partido Verde Ecologista de México"},
    {"MC", 255, 128, 0, "Movimiento Ciudadano"},
    {"PMC", 255, 128, 0, "Movimiento Ciudadano"},
    {"MORENA", 140, 24, 38, "Morena"},
    {"NA", 106, 181, 181, "Nueva Alianza"},
    {"PES", 96, 48, 144, "Partido Encuentro Social"},
    {"PH", 200, 40, 140, "Partido Humanista"},
    {"RSP", 190, 60, 90, "Redes Sociales Progresistas"},
    {"FXM", 230, 90, 160, "Fuerza por México"},
    {"CONV", 255, 128, 0, "Convergencia"},
};

// A linear, case-insensitive scan, so "pan" finds PAN; nullptr for an acronym that is not in the
// table.
const TPartyDefault* partyDefault(const QString& acronym) {
    for (const TPartyDefault& p : kPartyDefaults)
        if (acronym.compare(QLatin1String(p.acronym), Qt::CaseInsensitive) == 0) return &p;
    return nullptr;
}

// Table aliases are tried before the independent pattern, and the first entry whose header and
// year both match wins.
QString aliasOf(const QString& normalized, int year) {
    for (const TAlias& a : kAliases)
        if (normalized == QLatin1String(a.header) && year >= a.fromYear && year <= a.toYear)
            return QString::fromLatin1(a.field);
    // Independent candidates: CI, CI_1, CAND_IND_2, CAND_IND2.
    static const QRegularExpression independent(QStringLiteral("^(?:CI|CAND_?IND)_?(\\d*)$"));
    const auto m = independent.match(normalized);
    // The digits are kept and any separator is dropped: "CAND_IND_2" and "CAND_IND2" both give
    // "CI2", and a bare "CI" stays "CI".
    if (m.hasMatch()) return QStringLiteral("CI") + m.captured(1);
    return {};
}

// A party acronym as field name: letters and digits, a letter first.
bool looksLikeAcronym(const QString& normalized) {
    // At most 12 characters, and no underscore, so a multi-party header such as "PAN_PRD" never
    // passes as a single new party.
    static const QRegularExpression acronym(QStringLiteral("^[A-Z][A-Z0-9]{0,11}$"));
    return acronym.match(normalized).hasMatch();
}

// Elements missing from the array read as undefined JSON values whose toInt gives 0, so an absent
// colour becomes black; larger values are truncated to their low byte.
TColorRef colorOf(const QJsonArray& rgb) {
    return RGBRef(uint8_t(rgb.at(0).toInt()), uint8_t(rgb.at(1).toInt()),
                  uint8_t(rgb.at(2).toInt()));
}

} // namespace

QString RoleKeyword(TColumnRole role) {
    for (const TRoleName& r : kRoleNames)
        if (r.role == role) return QString::fromLatin1(r.keyword);
    // Empty for a role that has no entry in kRoleNames.
    return {};
}

// Case-insensitive, so "Seccion" and "SECCION" both give Seccion; nullopt for an unknown keyword.
std::optional<TColumnRole> RoleFromKeyword(const QString& keyword) {
    for (const TRoleName& r : kRoleNames)
        if (keyword.compare(QLatin1String(r.keyword), Qt::CaseInsensitive) == 0) return r.role;
    return std::nullopt;
}

QString NormalizedHeader(const QString& header) {
    // Decomposition (NFD) splits "ó" into "o" plus a non-spacing mark, and the loop below drops
    // that mark, so "Sección" becomes "SECCION".
    QString text = header.trimmed().normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c.category() == QChar::Mark_NonSpacing) continue;
        if (c.isSpace() || c == u'/' || c == u'-' || c == u'.')
            out.append(u'_');
        else
            out.append(c.toUpper());
    }
    // Runs of separators count as one; none at the ends.
    static const QRegularExpression runs(QStringLiteral("_+"));
    // Collapsing runs and trimming the ends makes " Lista - Nominal / Casilla " become
    // "LISTA_NOMINAL_CASILLA"; underscores already in the header collapse the same way, and blank
    // input gives an empty string.
    out.replace(runs, QStringLiteral("_"));
    while (out.startsWith(u'_'))
        out.remove(0, 1);
    while (out.endsWith(u'_'))
        out.chop(1);
    return out;
}

// Only the Seccion list is consulted; "Sección" and "num. seccion" both normalise to one of its
// entries.
bool IsSectionHeader(const QString& header) {
    const QString n = NormalizedHeader(header);
    for (const TRoleHeaders& r : roleHeaders())
        if (r.role == TColumnRole::Seccion)
            for (const char* h : r.headers)
                if (n == QLatin1String(h)) return true;
    return false;
}

TColorRef DefaultPartyColor(const QString& acronym) {
    const TPartyDefault* p = partyDefault(acronym);
    // Unknown acronyms get mid grey (128, 128, 128).
    return p ? RGBRef(uint8_t(p->r), uint8_t(p->g), uint8_t(p->b)) : RGBRef(128, 128, 128);
}

// Each component is written as two lower-case hex digits: RGB 0, 128, 255 gives "#0080ff".
QString ColorName(TColorRef color) {
    return QStringLiteral("#%1%2%3")
        .arg(RedOf(color), 2, 16, QLatin1Char('0'))
        .arg(GreenOf(color), 2, 16, QLatin1Char('0'))
        .arg(BlueOf(color), 2, 16, QLatin1Char('0'));
}

std::optional<TColorRef> ColorFromName(const QString& name) {
    static const QRegularExpression form(QStringLiteral("^#([0-9a-fA-F]{6})$"));
    const auto m = form.match(name.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    // The six digits are read as one number, and each shift followed by the byte cast picks one
    // component: "#0080FF" gives 0, 128, 255.
    const uint rgb = m.captured(1).toUInt(nullptr, 16);
    return RGBRef(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
}

QString DefaultPartyName(const QString& acronym) {
    const TPartyDefault* p = partyDefault(acronym);
    // The names are stored as UTF-8 literals because of their accents; an unknown acronym is its
    // own name.
    return p ? QString::fromUtf8(p->name) : acronym;
}

// --- the atlas's definitions -------------------------------------------------

TAtlasColumns TAtlasColumns::FromJson(const QByteArray& json, const QString& source) {
    // On success the parse error reports NoError, which is how the message below tells a missing
    // "columns" key from malformed JSON.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (!doc.isObject() || !doc.object().value(QStringLiteral("columns")).isArray())
        throw EImportError(QStringLiteral("%1: no es un archivo de definiciones de columnas (%2)")
                               .arg(source, error.error == QJsonParseError::NoError
                                                ? QStringLiteral("falta \"columns\"")
                                                : error.errorString()));
    TAtlasColumns columns;
    columns.document_ = doc.object();
    for (const QJsonValue& v : doc.object().value(QStringLiteral("columns")).toArray()) {
        // A non-object entry becomes an empty object whose fieldName is empty, so it is rejected
        // by the check below and not skipped.
        const QJsonObject o = v.toObject();
        TAtlasColumn c;
        c.fieldName = o.value(QStringLiteral("fieldName")).toString();
        c.tipo = o.value(QStringLiteral("tipo")).toString();
        c.acronimo = o.value(QStringLiteral("acronimo")).toString();
        c.nombre = o.value(QStringLiteral("nombre")).toString();
        c.encabezado = o.value(QStringLiteral("encabezado")).toString();
        const QString members = o.value(QStringLiteral("miembros")).toString();
        // "miembros" is a single comma-separated string; an empty or absent value leaves the list
        // empty and does not produce one blank member.
        if (!members.isEmpty()) c.miembros = members.split(u',');
        c.color = colorOf(o.value(QStringLiteral("color")).toArray());
        if (c.fieldName.isEmpty())
            throw EImportError(
                QStringLiteral("%1: una definición de columna no tiene fieldName").arg(source));
        columns.items_.push_back(std::move(c));
    }
    return columns;
}

TAtlasColumns TAtlasColumns::Current() {
    // The path comes from the current atlas; the read error names it, and FromJson uses it as the
    // source in its own messages.
    const QString path = TAtlas::Current().ColumnsFile();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EImportError(
            QStringLiteral("No se pudieron leer las definiciones de columnas del atlas (%1)")
                .arg(path));
    return FromJson(file.readAll(), path);
}

// Returns the first match, so if two definitions differ only in case, the earlier one is found.
const TAtlasColumn* TAtlasColumns::Find(const QString& fieldName) const {
    for (const TAtlasColumn& c : items_)
        if (c.fieldName.compare(fieldName, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

// Both member lists are sorted and joined before comparing, so order does not matter: ["PRD",
// "PAN"] and ["PAN", "PRD"] both become "PAN,PRD". A repeated member makes the lists differ, and
// only definitions of type tcCandidaturaComun are considered.
const TAtlasColumn* TAtlasColumns::FindCandidacy(const QStringList& members) const {
    QStringList wanted = members;
    wanted.sort(Qt::CaseInsensitive);
    for (const TAtlasColumn& c : items_) {
        if (c.tipo != QLatin1String("tcCandidaturaComun")) continue;
        QStringList have = c.miembros;
        have.sort(Qt::CaseInsensitive);
        if (have.join(u',').compare(wanted.join(u','), Qt::CaseInsensitive) == 0) return &c;
    }
    return nullptr;
}

int TAtlasColumns::IndexOf(const QString& fieldName) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

// --- recognition -------------------------------------------------------------

std::vector<TColumnAssignment> RecogniseColumns(const QStringList& header, int year,
                                                const TAtlasColumns& atlas) {
    // One assignment per header, in header order, with index set to the column position;
    // headerRank holds each column's rank within its role list.
    std::vector<TColumnAssignment> columns(size_t(header.size()));
    std::vector<size_t> headerRank(columns.size(), 0);
    std::map<TColumnRole, size_t> best; // the best rank met per role
    for (size_t i = 0; i < columns.size(); ++i) {
        TColumnAssignment& c = columns[i];
        c.index = int(i);
        c.header = header[qsizetype(i)];
        const QString n = NormalizedHeader(c.header);
        // The matching runs through every list without stopping, so a header found in two lists
        // would keep the role of the later one.
        for (const TRoleHeaders& r : roleHeaders())
            for (size_t k = 0; k < r.headers.size(); ++k)
                if (n == QLatin1String(r.headers[k])) {
                    c.role = r.role;
                    headerRank[i] = k;
                }
        if (c.role == TColumnRole::Ignorar) continue;
        auto it = best.find(c.role);
        // best ends up as the lowest rank seen for each role across the whole header.
        if (it == best.end() || headerRank[i] < it->second) best[c.role] = headerRank[i];
    }
    // Of two headers of one role, the better-ranked one holds it; a second
    // column under the same header is left out.
    std::vector<bool> keyHeader(columns.size(), false);
    // keyHeader marks each column recognised as a key or count even when it loses its role here,
    // so the party passes below never read it as a party.
    for (size_t i = 0; i < columns.size(); ++i) {
        TColumnAssignment& c = columns[i];
        if (c.role == TColumnRole::Ignorar) continue;
        keyHeader[i] = true;
        // With TOTAL_VOTOS_CALCULADOS (rank 0) and TOTAL_VOTOS (rank 1), only the first keeps
        // Total.
        if (headerRank[i] != best[c.role]) {
            c.role = TColumnRole::Ignorar;
            continue;
        }
        // Setting the best rank to the maximum size_t value makes a second column with the same
        // best-ranked header fail the check above, so the leftmost one keeps the role.
        best[c.role] = size_t(-1);
    }
    const bool typeApart = std::any_of(columns.begin(), columns.end(), [](const auto& c) {
        return c.role == TColumnRole::TipoCasilla;
    });
    // The booth as one text only where its type is not given apart.
    if (typeApart)
        for (TColumnAssignment& c : columns)
            if (c.role == TColumnRole::Casilla) c.role = TColumnRole::Ignorar;

    // Parties: known fields and aliases, then new acronyms; then the
    // combinations of parties as common candidacies.
    auto partyField = [&](const QString& n) -> QString {
        // Aliases first: an acronym may name an older party the atlas knows.
        const QString alias = aliasOf(n, year);
        // The atlas's own spelling of the field is preferred; an alias the atlas lacks is still
        // returned, so "MC" becomes "PMC" and is marked new later on.
        if (!alias.isEmpty()) return atlas.Find(alias) ? atlas.Find(alias)->fieldName : alias;
        if (const TAtlasColumn* known = atlas.Find(n)) return known->fieldName;
        return {};
    };
    std::vector<TColumnAssignment*> pending;
    QStringList parties; // field names of this file's single parties
    for (TColumnAssignment& c : columns) {
        // Only columns still without a role and never taken as a key or count header go on to
        // party matching.
        if (c.role != TColumnRole::Ignorar || keyHeader[size_t(c.index)]) continue;
        const QString n = NormalizedHeader(c.header);
        // Skipped columns stay Ignorar and are not added to pending.
        if (ignoredHeaders().count(n) || n.isEmpty()) continue;
        const QString field = partyField(n);
        if (!field.isEmpty()) {
            c.role = TColumnRole::Votos;
            c.field = field;
            const TAtlasColumn* known = atlas.Find(field);
            c.isNew = !known;
            // A known field keeps its atlas type: a common candidacy carries its members over, and
            // only plain parties or new fields are added to this file's parties, which the
            // multi-party pass accepts as parts.
            c.candidacy = known && known->tipo == QLatin1String("tcCandidaturaComun");
            if (c.candidacy) c.members = known->miembros;
            if (!known || known->tipo == QLatin1String("tcPartido")) parties << field;
        } else if (looksLikeAcronym(n)) {
            c.role = TColumnRole::Votos;
            c.field = n;
            c.isNew = true;
            parties << n;
        } else {
            // Held back until every single party of the file is known, so a candidacy column
            // placed before its parties still resolves.
            pending.push_back(&c);
        }
    }
    // Each part of "PAN_PRD_MC" must be a known field, an alias, or a party of this file; a part
    // the atlas knows as something other than a party drops the whole header.
    for (TColumnAssignment* c : pending) {
        const QStringList parts = NormalizedHeader(c->header).split(u'_');
        // A single part was already tried as an acronym and failed, so it cannot form a
        // combination.
        if (parts.size() < 2) continue;
        QStringList members;
        for (const QString& part : parts) {
            QString field = partyField(part);
            if (field.isEmpty() && parties.contains(part)) field = part;
            const TAtlasColumn* known = field.isEmpty() ? nullptr : atlas.Find(field);
            if (field.isEmpty() || (known && known->tipo != QLatin1String("tcPartido"))) {
                members.clear();
                break;
            }
            members << field;
        }
        // Unresolved pending columns keep the Ignorar role.
        if (members.isEmpty()) continue;
        c->role = TColumnRole::Votos;
        c->candidacy = true;
        if (const TAtlasColumn* known = atlas.FindCandidacy(members)) {
            c->field = known->fieldName;
            c->members = known->miembros;
        } else {
            // With no matching atlas definition the field is built from the members in header
            // order: for PAN, PRD and PMC it is "CC_PAN_PRD_PMC".
            c->field = QStringLiteral("CC_") + members.join(u'_');
            c->members = members;
            c->isNew = true;
        }
    }
    return columns;
}

} // namespace vm
