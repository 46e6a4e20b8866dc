/*
 * Writes the shipped elections again as the national and state electoral bodies publish them, so
 * the results import can be tested against the shipped tables. WriteNationalFiles walks the
 * elections and picks an output for each: a national text file from nationalText, a coalition
 * mapping from coalitionMapping, or a spreadsheet from writeLocalSheet. nationalText puts seeded
 * rows from otherStateRows around Quenvaro's booth rows from TElectionTables. It then builds the
 * period's headers through partyHeader, and the booth fields through boothParts and typeWord. All
 * the random draws come from TRandom seeded with the caller's seed.
 */
#include "nationalfiles.h"

#include "random.h"

#include "core/codepage.h"
#include "core/errors.h"
#include "geoexport/gdalerrors.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_api.h>

#include <algorithm>

namespace vm::gen {

namespace {

// The order 9, 15, 30 matters: nationalText puts the states below kQuenvaroStateId before
// Quenvaro's rows and the rest after, so the file runs by state number.
const int kOtherStates[] = {9, 15, 30};

// A party's column header as the national files of its period write it.
QString partyHeader(const QString& field, int year) {
    // The NA field is renamed by period: from 2012 on it is NVA_ALIANZA, and PANAL before that.
    if (field == QLatin1String("NA"))
        return year >= 2012 ? QStringLiteral("NVA_ALIANZA") : QStringLiteral("PANAL");
    if (field == QLatin1String("PMC")) return QStringLiteral("MC");
    if (field == QLatin1String("CONV")) return QStringLiteral("CONVERGENCIA");
    if (field == QLatin1String("PSDE")) return QStringLiteral("PSD");
    if (field == QLatin1String("CPRI") || field == QLatin1String("C_PRI_PVEM"))
        return QStringLiteral("PRI_PVEM");
    // A common candidacy maps each member in turn and joins them again with '_'. For example,
    // "CC_PRI_NA" in 2015 gives "PRI_NVA_ALIANZA".
    if (field.startsWith(QLatin1String("CC_"))) {
        QStringList parts;
        for (const QString& m : field.mid(3).split(u'_'))
            parts << partyHeader(m, year);
        return parts.join(u'_');
    }
    return field;
}

// The booth's type letter, number and contiguous number from its key.
void boothParts(int key, QChar& type, int& number, int& contiguous) {
    // The high byte selects the kind and the low byte counts within it. Key 0 gives B1, key 3
    // gives C3, key 258 (h 1, l 2) gives S3, key 769 (h 3, l 1) gives E2 with contiguous 1, and
    // key 65280 gives M1.
    const int h = key >> 8, l = key & 0xFF;
    contiguous = 0;
    if (h == 0) {
        type = l == 0 ? u'B' : u'C';
        number = l == 0 ? 1 : l;
    } else if (h == 1) {
        type = u'S', number = l + 1;
    } else if (h == 255) {
        type = u'M', number = l + 1;
    } else {
        type = u'E', number = h - 1, contiguous = l;
    }
}

QString typeWord(QChar type) {
    switch (type.unicode()) {
    case 'B':
        return QStringLiteral("Básica");
    case 'C':
        return QStringLiteral("Contigua");
    case 'E':
        return QStringLiteral("Extraordinaria");
    case 'S':
        return QStringLiteral("Especial");
    default:
        return QStringLiteral("Mesa de escrutinio");
    }
}

// A booth row tagged with the state number that the national file writes for it.
struct TNationalRow {
    int state = 0;
    TElectionTables::TRow row;
};

// Rows of another state: a few hundred booths with votes of the same
// columns, enough to be skipped.
std::vector<TNationalRow> otherStateRows(const TElection& e, int state, uint64_t seed) {
    // The index mixes the election key with the state, so each election and state pair draws its
    // own stream from the same seed.
    TRandom rng(seed, "national-other", uint64_t(e.key) * 100 + uint64_t(state));
    std::vector<TNationalRow> rows;
    const int booths = 150 + rng.Below(250);
    int section = 1 + rng.Below(40);
    for (int i = 0; i < booths; ++i) {
        TNationalRow r;
        r.state = state;
        // Districts rise from 1 to 6 across the booths in order, because i * 6 / booths stays
        // below 6.
        r.row.district = 1 + i * 6 / booths;
        r.row.section = section;
        r.row.booth = rng.Unit() < 0.5 ? 0 : 1 + rng.Below(3);
        // Half the time the section advances by 1 to 3, so the sections never decrease and several
        // booths can share a section.
        if (rng.Unit() < 0.5) section += 1 + rng.Below(3);
        r.row.registered = 250 + rng.Below(500);
        // There is one count per ballot column plus two more, which nationalText reads as the
        // unregistered and null votes.
        r.row.votes.assign(e.ballot.size() + 2, 0);
        for (int& v : r.row.votes)
            v = rng.Below(r.row.registered / int(e.ballot.size() + 2));
        rows.push_back(std::move(r));
    }
    // Keys are unique within a state: drop repeated (section, booth).
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return std::tie(a.row.section, a.row.booth) < std::tie(b.row.section, b.row.booth);
    });
    rows.erase(std::unique(rows.begin(), rows.end(),
                           [](const auto& a, const auto& b) {
                               return a.row.section == b.row.section && a.row.booth == b.row.booth;
                           }),
               rows.end());
    return rows;
}

// With grouping, commas are inserted every three digits from the right. For 1234567 the loop
// inserts at 4 and then at 1, giving "1,234,567".
QString count(int value, bool grouped) {
    QString text = QString::number(value);
    if (grouped)
        for (qsizetype at = text.size() - 3; at > 0; at -= 3)
            text.insert(at, u',');
    return text;
}

void writeText(const QString& path, const QString& text, bool latin1) {
    QFile file(path);
    const QByteArray bytes =
        latin1 ? ToWindows1252(text) : QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw Exception(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

QString nationalText(const TElection& e, const TElectionTables& tables, uint64_t seed) {
    const bool modern = e.year >= 2012;
    std::vector<TNationalRow> rows;
    for (int state : kOtherStates)
        if (state < kQuenvaroStateId) {
            auto other = otherStateRows(e, state, seed);
            rows.insert(rows.end(), other.begin(), other.end());
        }
    std::vector<TNationalRow> own;
    for (TElectionTables::TRow& r : tables.BoothRows(e))
        own.push_back({kQuenvaroStateId, std::move(r)});
    // The national files run by district and section, with no municipality.
    std::stable_sort(own.begin(), own.end(), [](const auto& a, const auto& b) {
        return std::tie(a.row.district, a.row.section, a.row.booth) <
               std::tie(b.row.district, b.row.section, b.row.booth);
    });
    rows.insert(rows.end(), own.begin(), own.end());
    for (int state : kOtherStates)
        if (state > kQuenvaroStateId) {
            auto other = otherStateRows(e, state, seed);
            rows.insert(rows.end(), other.begin(), other.end());
        }

    QStringList parties;
    for (const TBallotColumn& c : e.ballot)
        parties << partyHeader(c.field, e.year);
    QStringList lines;
    lines << QStringLiteral("%1 20:00:00 (UTC-6)")
                 .arg(QStringLiteral("0%1/07/%2").arg(modern ? 4 : 9).arg(e.year));
    lines << QStringLiteral("ACTAS_ESPERADAS|ACTAS_COMPUTADAS|PORCENTAJE_ACTAS_COMPUTADAS|"
                            "LISTA_NOMINAL_ACTAS_COMPUTADAS|TOTAL_VOTOS|"
                            "PORCENTAJE_PARTICIPACION_CIUDADANA");
    // Only installed booths count toward the computed booths, the nominal list and the votes. All
    // rows still count as expected booths.
    qint64 list = 0, votes = 0, counted = 0;
    for (const TNationalRow& r : rows) {
        if (!r.row.installed) continue;
        ++counted;
        list += r.row.registered;
        for (int v : r.row.votes)
            votes += v;
    }
    // Both percentages have four decimals. Participation is votes divided by the nominal list of
    // the counted booths, and the list and vote totals are comma-grouped.
    lines << QStringLiteral("%1|%2|%3|%4|%5|%6")
                 .arg(rows.size())
                 .arg(counted)
                 .arg(100.0 * double(counted) / double(rows.size()), 0, 'f', 4)
                 .arg(count(int(list), true), count(int(votes), true))
                 .arg(100.0 * double(votes) / double(list), 0, 'f', 4);
    QStringList header;
    if (modern)
        header << QStringLiteral("CLAVE_CASILLA|CLAVE_ACTA|ID_ESTADO|NOMBRE_ESTADO|ID_DISTRITO|"
                                 "NOMBRE_DISTRITO|SECCION|ID_CASILLA|TIPO_CASILLA|EXT_CONTIGUA|"
                                 "CASILLA|NUM_ACTA_IMPRESO")
               << parties
               << QStringLiteral("CANDIDATO/A NO REGISTRADO/A|VOTOS NULOS|TOTAL_VOTOS_CALCULADOS|"
                                 "LISTA_NOMINAL_CASILLA|OBSERVACIONES|MECANISMOS_TRASLADO|"
                                 "FECHA_HORA");
    else
        header << QStringLiteral("ID_ESTADO|NOMBRE_ESTADO|ID_DISTRITO|CABECERA_DISTRITAL|SECCION|"
                                 "ID_CASILLA|TIPO_CASILLA|EXT_CONTIGUA")
               << parties
               << QStringLiteral("NUM_VOTOS_CAN_NREG|NUM_VOTOS_NULOS|TOTAL_VOTOS|LISTA_NOMINAL|"
                                 "OBSERVACIONES");
    lines << header.join(u'|');
    // The other states' names carry accents, so the older files need Latin-1.
    auto stateName = [](int state) {
        switch (state) {
        case 9:
            return QStringLiteral("CIUDAD DE MÉXICO");
        case 15:
            return QStringLiteral("MÉXICO");
        case kQuenvaroStateId:
            return QStringLiteral("QUENVARO");
        default:
            return QStringLiteral("VERACRUZ DE IGNACIO DE LA LLAVE");
        }
    };
    for (const TNationalRow& n : rows) {
        const TElectionTables::TRow& r = n.row;
        QChar type;
        int number = 0, contiguous = 0;
        boothParts(r.booth, type, number, contiguous);
        QStringList f;
        // The key has a two-digit state, a four-digit section, the type letter, a two-digit number
        // and a two-digit contiguous number. For example, state 22, section 315, booth C2 gives
        // "220315C0200".
        const QString key = QStringLiteral("%1%2%3%4%5")
                                .arg(n.state, 2, 10, QLatin1Char('0'))
                                .arg(r.section, 4, 10, QLatin1Char('0'))
                                .arg(type)
                                .arg(number, 2, 10, QLatin1Char('0'))
                                .arg(contiguous, 2, 10, QLatin1Char('0'));
        if (modern)
            f << key << key + QStringLiteral("2") << QString::number(n.state) << stateName(n.state)
              << QString::number(r.district) << QStringLiteral("DISTRITO %1").arg(r.district)
              << QString::number(r.section) << QString::number(number) << QString(type)
              << QString::number(contiguous) << typeWord(type)
              << QString::number(r.installed ? 1 + int(r.section % 7) : 0);
        else
            f << QString::number(n.state) << stateName(n.state) << QString::number(r.district)
              << QStringLiteral("Cabecera %1").arg(r.district) << QString::number(r.section)
              << QString::number(number) << QString(type) << QString::number(contiguous);
        int total = 0;
        QStringList counts;
        // A booth that was not installed keeps its vote cells empty, but its nominal list is still
        // written and its observation says it was not installed.
        auto vote = [&](int v) { counts << (r.installed ? QString::number(v) : QString()); };
        for (size_t c = 0; c < e.ballot.size(); ++c)
            vote(r.votes[c]);
        vote(r.votes[e.ballot.size()]);
        vote(r.votes[e.ballot.size() + 1]);
        // The row total includes the unregistered and null votes, matching TOTAL_VOTOS_CALCULADOS.
        for (int v : r.votes)
            total += v;
        f << counts << (r.installed ? QString::number(total) : QString())
          << QString::number(r.registered)
          << (r.installed ? QString() : QStringLiteral("Casilla no instalada"));
        // The modern files add MECANISMOS_TRASLADO, which is "D" only for an installed booth, and
        // a time stamp whose minutes are section % 60.
        if (modern)
            f << (r.installed ? QStringLiteral("D") : QString())
              << QStringLiteral("0%1/07/%2 21:%3:00")
                     .arg(2)
                     .arg(e.year)
                     .arg(r.section % 60, 2, 10, QLatin1Char('0'));
        lines << f.join(u'|');
    }
    // Lines end in CRLF, and the last line is terminated too.
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// The 2012 coalition of PRI and PVEM ran as one column in the atlas; the
// file's PRI_PVEM would otherwise read as their common candidacy.
QByteArray coalitionMapping() {
    // This gives one column entry: the file's PRI_PVEM header goes to the atlas field C_PRI_PVEM
    // as votes, led by PRI with PVEM as the other member.
    const QJsonObject entry{{QStringLiteral("header"), QStringLiteral("PRI_PVEM")},
                            {QStringLiteral("role"), QStringLiteral("votos")},
                            {QStringLiteral("field"), QStringLiteral("C_PRI_PVEM")},
                            {QStringLiteral("leader"), QStringLiteral("PRI")},
                            {QStringLiteral("others"), QJsonArray{QStringLiteral("PVEM")}}};
    return QJsonDocument(QJsonObject{{QStringLiteral("columns"), QJsonArray{entry}}})
        .toJson(QJsonDocument::Indented);
}

QString gdalError() {
    return QString::fromUtf8(CPLGetLastErrorMsg());
}

// The local deputies of a year as the state's body publishes them: a
// spreadsheet with district, municipality, section and the booth as text.
void writeLocalSheet(const TElection& e, const TElectionTables& tables, const QString& path) {
    RegisterGdalDrivers();
    GDALDriverH driver = GDALGetDriverByName("XLSX");
    if (!driver) throw Exception(QStringLiteral("GDAL has no XLSX driver"));
    // Any earlier file at the path is removed first, so GDALCreate starts from an empty workbook.
    QFile::remove(path);
    const QByteArray name = QFile::encodeName(path);
    GDALDatasetH ds = GDALCreate(driver, name.constData(), 0, 0, 0, GDT_Unknown, nullptr);
    if (!ds) throw Exception(QStringLiteral("Cannot create %1: %2").arg(path, gdalError()));
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "Resultados", nullptr, wkbNone, nullptr);
    QStringList header = {QStringLiteral("ID_DISTRITO_LOCAL"), QStringLiteral("ID_MUNICIPIO"),
                          QStringLiteral("SECCION"), QStringLiteral("CASILLA"),
                          QStringLiteral("LISTA_NOMINAL")};
    for (const TBallotColumn& c : e.ballot)
        header << (c.field.startsWith(QLatin1String("CC_")) ? c.field.mid(3).replace(u'_', u'-')
                                                            : c.field);
    header << QStringLiteral("NO_REGISTRADOS") << QStringLiteral("NULOS")
           << QStringLiteral("TOTAL");
    for (qsizetype i = 0; i < header.size(); ++i) {
        OGRFieldDefnH field =
            OGR_Fld_Create(header[i].toUtf8().constData(), i == 3 ? OFTString : OFTInteger);
        OGR_L_CreateField(layer, field, TRUE);
        OGR_Fld_Destroy(field);
    }
    for (const TElectionTables::TRow& r : tables.BoothRows(e)) {
        OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        QChar type;
        int number = 0, contiguous = 0;
        boothParts(r.booth, type, number, contiguous);
        // The booth text is "B" for a basic booth and otherwise the type letter with its number,
        // such as "C3". A contiguous extraordinary booth adds "C" and its contiguous number, as in
        // "E2C1".
        QString booth =
            type == u'B' ? QStringLiteral("B") : QString(type) + QString::number(number);
        if (contiguous) booth += QStringLiteral("C%1").arg(contiguous);
        OGR_F_SetFieldInteger(f, 0, r.district);
        OGR_F_SetFieldInteger(f, 1, r.municipality);
        OGR_F_SetFieldInteger(f, 2, r.section);
        OGR_F_SetFieldString(f, 3, booth.toUtf8().constData());
        OGR_F_SetFieldInteger(f, 4, r.registered);
        int total = 0;
        // Vote columns start at field 5, after the five fixed columns, and TOTAL follows the last
        // vote column. A booth that was not installed leaves them all unset.
        for (size_t c = 0; c < r.votes.size(); ++c) {
            if (r.installed) OGR_F_SetFieldInteger(f, int(5 + c), r.votes[c]);
            total += r.votes[c];
        }
        if (r.installed) OGR_F_SetFieldInteger(f, int(5 + r.votes.size()), total);
        const OGRErr err = OGR_L_CreateFeature(layer, f);
        OGR_F_Destroy(f);
        if (err != OGRERR_NONE)
            throw Exception(QStringLiteral("Cannot write %1: %2").arg(path, gdalError()));
    }
    // GDALClose writes out the workbook; until then the rows may not be on disk.
    GDALClose(ds);
}

} // namespace

QStringList WriteNationalFiles(const std::vector<TElection>& elections,
                               const TElectionTables& tables, const QString& folder,
                               uint64_t seed) {
    QDir().mkpath(folder);
    QStringList written;
    for (const TElection& e : elections) {
        // The stem is the table name up to its first dot, inside folder. For example, "x.dbf"
        // becomes folder/x.
        const QString stem = QDir(folder).filePath(e.table.section(u'.', 0, 0));
        if (!e.IsLocal() && e.HasBooths()) {
            // Only federal elections with booths get a text file, in Latin-1 before 2012 and in
            // UTF-8 otherwise.
            writeText(stem + QStringLiteral(".txt"), nationalText(e, tables, seed), e.year < 2012);
            written << stem + QStringLiteral(".txt");
            // The mapping file is written beside the 2012 text file but is not listed in the
            // returned names.
            if (e.year == 2012) {
                QFile mapping(stem + QStringLiteral(".mapping.json"));
                if (!mapping.open(QIODevice::WriteOnly) || mapping.write(coalitionMapping()) < 0)
                    throw Exception(QStringLiteral("Cannot write %1").arg(mapping.fileName()));
            }
        }
        if (e.office == TOffice::DiputadosLocal && e.year == 2010) {
            writeLocalSheet(e, tables, stem + QStringLiteral(".xlsx"));
            written << stem + QStringLiteral(".xlsx");
        }
    }
    // Lists the .txt and .xlsx paths in the order the elections were given.
    return written;
}

} // namespace vm::gen
