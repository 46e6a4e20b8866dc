/*
 * Imports one office's per-booth results from a table file into TImportedBooth records and a
 * TImportReport. Read runs the steps in the order they need: FindHeader leaves the source just
 * after the header and fills header_. AssignRoles recognises roles, applies the mapping and stores
 * each single-role column's index in its slot. CheckRoles refuses a layout lacking a needed role,
 * and ReadRows parses every later row using those indices. Any bad cell throws EImportError naming
 * file, line and column, and the progress callback can cancel with EImportCancelled.
 * ReadSectionTable and ReadSectionLayer build the section-to-municipality map used when the file
 * has no municipality column.
 */
#include "resultsimport.h"

#include "boothkey.h"
#include "sourcerows.h"

#include "carto/cdsesrishape.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace vm {

namespace {

// The header must appear among the first 50 rows; ReadSectionTable applies the same limit to line
// numbers.
constexpr int kHeaderSearchRows = 50;

// Offices known to the import. OfficeByCode matches their code case-insensitively, and hasDistrict
// decides whether a district column is required and read.
const TOfficeInfo kOffices[] = {
    {"P", "FOP", "PF", "pres", "Presidente de la República", true},
    {"S", "FOS", "SF", "sen", "Senadores", true},
    {"DF", "FOD", "F", "dipf", "Diputados Federales", true},
    {"G", "LOG", "GL", "gob", "Gobernador", true},
    {"DL", "LOD", "L", "dipl", "Diputados Locales", true},
    {"A", "LOA", "A", "ayun", "Ayuntamientos", false},
};

// Texts that stand for a count the sheet does not give.
bool isMissingMark(const QString& text) {
    // Only whole cells, compared case-insensitively, are marks. Count treats them like an empty
    // cell, so they count as missing, not as errors.
    static const QStringList marks = {QStringLiteral("-"),        QStringLiteral("--"),
                                      QStringLiteral("N/A"),      QStringLiteral("S/D"),
                                      QStringLiteral("SIN DATO"), QStringLiteral("SIN DATOS"),
                                      QStringLiteral("ILEGIBLE"), QStringLiteral("NULL"),
                                      QStringLiteral("SIN ACTA"), QStringLiteral("X")};
    for (const QString& m : marks)
        if (text.compare(m, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Remarks that say the booth counted nothing.
bool saysNoVotes(const QString& remarks) {
    // The remarks are compared in their normalised form, so the fragments are written in that form
    // and match regardless of case and accents as far as normalising removes them.
    const QString n = NormalizedHeader(remarks);
    return n.contains(QLatin1String("NO_INSTALADA")) ||
           n.contains(QLatin1String("NO_SE_INSTALO")) || n.contains(QLatin1String("PAQUETE_NO")) ||
           n.contains(QLatin1String("SIN_PAQUETE")) || n.contains(QLatin1String("NO_RECIBI")) ||
           n.contains(QLatin1String("NO_LLEGO"));
}

// A whole count: digits, optionally grouped in thousands by ',' or '.' or
// a blank, or a whole number written with decimals of zero ("12.0").
std::optional<qint64> parseCount(const QString& text) {
    // A plain number may end in a dot and zeros, which are cut off: "12.0" gives 12. A grouped
    // number uses one separator kind throughout, with groups of three after the first: "1,234,567"
    // gives 1234567, while mixed separators or a sign match nothing and give no value.
    static const QRegularExpression plain(QStringLiteral("^\\d+(?:\\.0+)?$"));
    static const QRegularExpression grouped(QStringLiteral(
        "^\\d{1,3}(?:(,)\\d{3})+$|^\\d{1,3}(?:(\\.)\\d{3})+$|^\\d{1,3}(?:( )\\d{3})+$"));
    QString t = text;
    if (plain.match(t).hasMatch()) {
        const qsizetype dot = t.indexOf(u'.');
        if (dot >= 0) t.truncate(dot);
    } else if (grouped.match(t).hasMatch()) {
        t.remove(u',').remove(u'.').remove(u' ');
    } else {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = t.toLongLong(&ok);
    // Values above one billion are refused, so any count fits the int range checked by Integer.
    if (!ok || value > 1000000000LL) return std::nullopt;
    return value;
}

} // namespace

const TOfficeInfo* OfficeByCode(const QString& code) {
    for (const TOfficeInfo& o : kOffices)
        if (code.compare(QLatin1String(o.code), Qt::CaseInsensitive) == 0) return &o;
    return nullptr;
}

// The office and a year between 1900 and 2999 are checked before any file is opened.
TResultsImport::TResultsImport(TImportOptions options, TAtlasColumns atlas)
    : options_(std::move(options)), atlas_(std::move(atlas)),
      fileName_(QFileInfo(options_.file).fileName()) {
    office_ = OfficeByCode(options_.office);
    if (!office_)
        throw EImportError(QStringLiteral("Cargo desconocido \"%1\": use P, S, DF, G, DL o A")
                               .arg(options_.office));
    if (options_.year < 1900 || options_.year > 2999)
        throw EImportError(QStringLiteral("Año inválido: %1").arg(options_.year));
}

TResultsImport::~TResultsImport() = default;

// report_ is reset before each read and then filled with file, form and chosen state ahead of the
// steps.
void TResultsImport::Read() {
    std::unique_ptr<TSourceRows> rows = OpenSourceRows(options_.file);
    report_ = {};
    report_.file = fileName_;
    report_.form = rows->Form();
    report_.state = options_.state;
    FindHeader(*rows);
    AssignRoles();
    CheckRoles();
    ReadRows(*rows);
}

// A column inside the header is named by its header text; otherwise, for example -1, only the line
// is named.
[[noreturn]] void TResultsImport::Fail(qint64 line, int column, const QString& what) const {
    if (column >= 0 && column < header_.size())
        throw EImportError(QStringLiteral("%1, línea %2, columna %3: %4")
                               .arg(fileName_)
                               .arg(line)
                               .arg(header_[column], what));
    throw EImportError(QStringLiteral("%1, línea %2: %3").arg(fileName_).arg(line).arg(what));
}

// The first row where any cell is a section header, by recognition or by the mapping, becomes the
// header, and the reader stays positioned just after it.
void TResultsImport::FindHeader(TSourceRows& rows) {
    QStringList fields;
    qint64 line = 0;
    for (int n = 0; n < kHeaderSearchRows && rows.Next(fields, line); ++n) {
        for (const QString& f : fields)
            if (IsSectionHeader(f) || options_.mapping.NamesSection(f)) {
                header_ = fields;
                headerLine_ = line;
                report_.headerLine = line;
                // Trailing empty cells of a sheet are no columns.
                while (!header_.isEmpty() && header_.last().trimmed().isEmpty())
                    header_.removeLast();
                return;
            }
    }
    // A line still at 0 means the source gave no row at all.
    if (line == 0) throw EImportError(QStringLiteral("%1: el archivo está vacío").arg(fileName_));
    throw EImportError(QStringLiteral("%1, líneas 1 a %2, columna SECCION: ninguna fila nombra la "
                                      "columna de la sección (SECCION, ID_SECCION, ...); indíquela "
                                      "en un archivo de correspondencias")
                           .arg(fileName_)
                           .arg(line));
}

void TResultsImport::AssignRoles() {
    columns_ = RecogniseColumns(header_, options_.year, atlas_);
    options_.mapping.Apply(columns_, atlas_,
                           QStringLiteral("%1 (línea %2)").arg(fileName_).arg(headerLine_));
    // votes_ holds pointers into columns_, valid as long as columns_ is not replaced.
    votes_.clear();
    for (const TColumnAssignment& c : columns_) {
        int* slot = nullptr;
        switch (c.role) {
        case TColumnRole::Estado:
            slot = &state_;
            break;
        case TColumnRole::Distrito:
            slot = &district_;
            break;
        case TColumnRole::Municipio:
            slot = &municipality_;
            break;
        case TColumnRole::Seccion:
            slot = &section_;
            break;
        case TColumnRole::Casilla:
            slot = &booth_;
            break;
        case TColumnRole::TipoCasilla:
            slot = &type_;
            break;
        case TColumnRole::IdCasilla:
            slot = &number_;
            break;
        case TColumnRole::ExtContigua:
            slot = &contiguous_;
            break;
        case TColumnRole::ListaNominal:
            slot = &list_;
            break;
        case TColumnRole::Nulos:
            slot = &nulos_;
            break;
        case TColumnRole::NoRegistrados:
            slot = &noReg_;
            break;
        case TColumnRole::Total:
            slot = &total_;
            break;
        case TColumnRole::Observaciones:
            slot = &remarks_;
            break;
        case TColumnRole::Votos:
            votes_.push_back(&c);
            break;
        case TColumnRole::Ignorar:
            report_.unused << c.header;
            break;
        }
        // Each single-role slot takes the first column with that role and must start negative; a
        // second column with the same role throws, naming both.
        if (slot && *slot < 0)
            *slot = c.index;
        else if (slot)
            throw EImportError(QStringLiteral("%1, línea %2: las columnas %3 y %4 tienen el mismo "
                                              "papel (%5)")
                                   .arg(fileName_)
                                   .arg(headerLine_)
                                   .arg(header_[*slot], c.header, RoleKeyword(c.role)));
    }
    // Vote columns in the order of the atlas's definitions, new ones after.
    std::stable_sort(votes_.begin(), votes_.end(), [&](const auto* a, const auto* b) {
        // Fields unknown to the atlas sort as INT_MAX, and the stable sort keeps their file order.
        // For atlas indices PAN 0 and PRI 1, the file order PRI, NEW, PAN becomes PAN, PRI, NEW.
        const int ia = atlas_.IndexOf(a->field), ib = atlas_.IndexOf(b->field);
        return (ia < 0 ? INT_MAX : ia) < (ib < 0 ? INT_MAX : ib);
    });
}

// A booth needs either a booth column or a type column. The district is required only for offices
// with districts, and the municipality may come from the file or from the section map.
void TResultsImport::CheckRoles() const {
    auto missing = [&](const char* role, const char* example) {
        throw EImportError(QStringLiteral("%1, línea %2: falta la columna %3 (%4); indíquela en "
                                          "un archivo de correspondencias")
                               .arg(fileName_)
                               .arg(headerLine_)
                               .arg(QString::fromUtf8(role), QLatin1String(example)));
    };
    if (section_ < 0) missing("de la sección", "SECCION");
    if (booth_ < 0 && type_ < 0) missing("de la casilla", "TIPO_CASILLA o CASILLA");
    if (office_->hasDistrict && district_ < 0) missing("del distrito", "ID_DISTRITO");
    if (votes_.empty()) missing("de votos de ningún partido", "PAN, PRI, ...");
    if (municipality_ < 0 && options_.sectionMunicipality.empty())
        throw EImportError(QStringLiteral("%1: el archivo no trae municipio; hace falta la capa de "
                                          "secciones del atlas (shapes/Secciones.cdes) o una tabla "
                                          "de secciones con su municipio")
                               .arg(fileName_));
    // Two vote columns aimed at one field, compared case-insensitively, would add into the same
    // atlas field, so the pair is refused.
    for (size_t i = 0; i < votes_.size(); ++i)
        for (size_t j = i + 1; j < votes_.size(); ++j)
            if (votes_[i]->field.compare(votes_[j]->field, Qt::CaseInsensitive) == 0)
                throw EImportError(
                    QStringLiteral("%1, línea %2: las columnas %3 y %4 van al mismo "
                                   "campo %5")
                        .arg(fileName_)
                        .arg(headerLine_)
                        .arg(votes_[i]->header, votes_[j]->header, votes_[i]->field));
}

// Runs after FindHeader, so the first row read here is the one after the header.
void TResultsImport::ReadRows(TSourceRows& rows) {
    QStringList fields;
    qint64 line = 0;
    qint64 n = 0;
    while (rows.Next(fields, line)) {
        ++report_.rowsRead;
        // Progress is asked every 1024 rows, when the low ten bits of n are zero. A false answer
        // cancels the import.
        if (options_.progress && (++n & 1023) == 0 && !options_.progress(rows.Progress()))
            throw EImportCancelled(QStringLiteral("Importación cancelada"));
        // A short row is padded with empty cells only if every missing column is ignored or holds
        // remarks. For example, with a 10-column header whose last two columns are ignored, an
        // 8-field row is padded; otherwise it fails at the first missing column.
        if (fields.size() < header_.size()) {
            // A sheet's row may end before its empty trailing cells.
            bool blankTail = true;
            for (qsizetype i = fields.size(); i < header_.size(); ++i)
                if (columns_[size_t(i)].role != TColumnRole::Ignorar &&
                    columns_[size_t(i)].role != TColumnRole::Observaciones)
                    blankTail = false;
            if (!blankTail)
                Fail(line, int(fields.size()),
                     QStringLiteral("la fila termina antes de esta columna (tiene %1 de %2; "
                                    "¿archivo cortado?)")
                         .arg(fields.size())
                         .arg(header_.size()));
            while (fields.size() < header_.size())
                fields.append(QString());
        }
        // Rows of another state count as read but not taken.
        if (!TakeRow(fields, line)) continue;
        ++report_.rowsTaken;
        ReadBooth(fields, line);
    }
    if (options_.progress && !options_.progress(1.0))
        throw EImportCancelled(QStringLiteral("Importación cancelada"));
    // When no row was taken, the state filter is blamed only if a state was chosen and rows were
    // read; otherwise the file has no results under its header.
    if (report_.rowsTaken == 0) {
        if (options_.state >= 0 && report_.rowsRead > 0)
            throw EImportError(
                QStringLiteral("%1, líneas %2 a %3, columna %4: ninguna fila es del estado %5")
                    .arg(fileName_)
                    .arg(headerLine_ + 1)
                    .arg(line)
                    .arg(state_ >= 0 ? header_[state_] : QString())
                    .arg(options_.state));
        throw EImportError(QStringLiteral("%1: no hay filas de resultados bajo el encabezado de la "
                                          "línea %2")
                               .arg(fileName_)
                               .arg(headerLine_));
    }
    // Without a chosen state, the report shows the single state found in the file, or stays
    // negative when there is no state column.
    if (report_.state < 0) report_.state = fileState_;
    // Booths are ordered by district, municipality, section and booth key.
    std::sort(booths_.begin(), booths_.end(), [](const auto& a, const auto& b) {
        return std::tie(a.district, a.municipality, a.section, a.key) <
               std::tie(b.district, b.municipality, b.section, b.key);
    });
    // Column sums for the report.
    auto add = [&](const TColumnAssignment& c, const QString& role, const QString& detail,
                   int slot) {
        // Slot convention: an index at or above 0 sums that vote slot, -2 sums the list, and
        // INT_MIN marks a column shown without a sum.
        TReportColumn r{c.header, role, detail, 0, slot != INT_MIN};
        if (slot >= 0)
            for (const TImportedBooth& b : booths_)
                r.sum += b.votes[size_t(slot)];
        else if (slot == -2)
            for (const TImportedBooth& b : booths_)
                r.sum += b.list;
        report_.columns.push_back(r);
    };
    for (size_t v = 0; v < votes_.size(); ++v) {
        const TColumnAssignment& c = *votes_[v];
        QString detail = QStringLiteral("-> %1").arg(c.field);
        if (c.candidacy)
            detail += QStringLiteral(" (candidatura común de %1%2)")
                          .arg(c.members.join(QStringLiteral(", ")),
                               c.isNew ? QStringLiteral(", nueva") : QString());
        else if (c.isNew)
            detail += QStringLiteral(" (nuevo en el atlas)");
        add(c, QStringLiteral("votos"), detail, int(v));
    }
    // No registrados and nulos occupy the two slots after the parties, as ReadBooth lays out
    // b.votes.
    if (noReg_ >= 0)
        add(columns_[size_t(noReg_)], QStringLiteral("no registrados"), {}, int(votes_.size()));
    if (nulos_ >= 0)
        add(columns_[size_t(nulos_)], QStringLiteral("nulos"), {}, int(votes_.size()) + 1);
    if (list_ >= 0) add(columns_[size_t(list_)], QStringLiteral("lista nominal"), {}, -2);
    if (total_ >= 0) {
        // totalSum_ is accumulated in Check, which runs only for booths with votes.
        TReportColumn r{header_[total_], QStringLiteral("total"), {}, totalSum_, true};
        report_.columns.push_back(r);
    }
}

// Whether a row belongs to the chosen state; a file of several states
// needs the choice.
bool TResultsImport::TakeRow(const QStringList& fields, qint64 line) {
    // With no state column every row is taken. With a chosen state only its rows are taken.
    // Otherwise the first state seen becomes the file's, and any other state throws, citing the
    // line where the first appeared.
    if (state_ < 0) return true;
    const int state = Integer(fields, state_, line);
    if (options_.state >= 0) return state == options_.state;
    if (fileState_ < 0) {
        fileState_ = state;
        fileStateLine_ = line;
    } else if (state != fileState_) {
        Fail(line, state_,
             QStringLiteral("el archivo trae varios estados (%1 desde la línea %2, %3 aquí); "
                            "elija uno")
                 .arg(fileState_)
                 .arg(fileStateLine_)
                 .arg(state));
    }
    return true;
}

// Empty or non-numeric cells fail; Integer never yields a default.
int TResultsImport::Integer(const QStringList& fields, int column, qint64 line) const {
    const QString text = fields[column].trimmed();
    if (text.isEmpty()) Fail(line, column, QStringLiteral("falta el valor"));
    const auto value = parseCount(text);
    if (!value || *value > INT_MAX)
        Fail(line, column, QStringLiteral("\"%1\" no es un número entero").arg(text));
    return int(*value);
}

// Empty cells and missing marks give 0 with missing set, so the caller can tell them from a real
// 0. A cell like "-5" gets its own negative-count message.
qint64 TResultsImport::Count(const QStringList& fields, int column, qint64 line,
                             bool& missing) const {
    const QString text = fields[column].trimmed();
    missing = text.isEmpty() || isMissingMark(text);
    if (missing) return 0;
    const auto value = parseCount(text);
    if (!value) {
        if (text.startsWith(u'-') && parseCount(text.mid(1)))
            Fail(line, column, QStringLiteral("cuenta negativa (%1)").arg(text));
        Fail(line, column, QStringLiteral("\"%1\" no es una cuenta de votos").arg(text));
    }
    return *value;
}

// With a type column, a blank or absent number counts as 1 and a blank contiguous as 0, and
// BoothKey rejects combinations out of range. Otherwise the booth column's text is parsed as a
// whole.
int TResultsImport::ReadKey(const QStringList& fields, qint64 line) {
    if (type_ >= 0) {
        const auto type = BoothTypeLetter(fields[type_]);
        if (!type)
            Fail(line, type_,
                 QStringLiteral("tipo de casilla desconocido \"%1\"").arg(fields[type_]));
        const int number = number_ >= 0 && !fields[number_].trimmed().isEmpty()
                               ? Integer(fields, number_, line)
                               : 1;
        const int contiguous = contiguous_ >= 0 && !fields[contiguous_].trimmed().isEmpty()
                                   ? Integer(fields, contiguous_, line)
                                   : 0;
        const auto key = BoothKey(*type, number, contiguous);
        if (!key)
            Fail(line, number_ >= 0 ? number_ : type_,
                 QStringLiteral("casilla %1 %2 fuera de rango").arg(*type).arg(number));
        return *key;
    }
    const auto key = BoothKeyFromText(fields[booth_]);
    if (!key) Fail(line, booth_, QStringLiteral("casilla ilegible \"%1\"").arg(fields[booth_]));
    return *key;
}

// Reads a taken row into a booth record and adds its findings to the report.
void TResultsImport::ReadBooth(const QStringList& fields, qint64 line) {
    TImportedBooth b;
    b.line = line;
    b.section = Integer(fields, section_, line);
    // Sections must be positive; 0 or less fails.
    if (b.section <= 0) Fail(line, section_, QStringLiteral("sección inválida %1").arg(b.section));
    b.key = ReadKey(fields, line);
    // The district is read only for offices that have one.
    if (office_->hasDistrict) b.district = Integer(fields, district_, line);
    if (municipality_ >= 0) {
        b.municipality = Integer(fields, municipality_, line);
    } else {
        // Without a municipality column, the section must be in the section map, or the row fails.
        const auto it = options_.sectionMunicipality.find(b.section);
        if (it == options_.sectionMunicipality.end())
            Fail(line, section_,
                 QStringLiteral("la sección %1 no está en la tabla de secciones del atlas")
                     .arg(b.section));
        b.municipality = it->second;
    }
    // A section and booth key seen before fails, citing the line of the first occurrence.
    const auto [seen, fresh] = seen_.emplace(std::make_pair(b.section, b.key), line);
    if (!fresh)
        Fail(line, booth_ >= 0 ? booth_ : type_,
             QStringLiteral("la casilla %1 de la sección %2 ya estaba en la línea %3")
                 .arg(BoothKeyText(b.key))
                 .arg(b.section)
                 .arg(seen->second));
    bool missing = false;
    if (list_ >= 0) b.list = Count(fields, list_, line, missing);
    // Votes: the parties, then NoReg and Nulos.
    b.votes.assign(votes_.size() + 2, 0);
    // counted and empty count the vote cells that held a value or were missing. firstEmpty
    // remembers the first missing column for the report.
    int counted = 0, empty = 0, firstEmpty = -1;
    auto take = [&](int column, size_t slot) {
        b.votes[slot] = Count(fields, column, line, missing);
        if (missing) {
            ++empty;
            if (firstEmpty < 0) firstEmpty = column;
        } else {
            ++counted;
        }
    };
    for (size_t v = 0; v < votes_.size(); ++v)
        take(votes_[v]->index, v);
    if (noReg_ >= 0) take(noReg_, votes_.size());
    if (nulos_ >= 0) take(nulos_, votes_.size() + 1);
    qint64 cast = 0;
    for (qint64 v : b.votes)
        cast += v;
    const QString remarks = remarks_ >= 0 ? fields[remarks_].trimmed() : QString();
    const TReportRow where{line, b.section, BoothKeyText(b.key), {}};
    // A booth is uninstalled when no vote cell held a value, or when everything is zero and the
    // remarks say nothing was counted. Its remarks, or a default text, explain why.
    if (counted == 0 || (cast == 0 && saysNoVotes(remarks))) {
        b.installed = false;
        TReportRow r = where;
        r.what = remarks.isEmpty() ? QStringLiteral("sin votos en el archivo") : remarks;
        report_.withoutVotes.push_back(r);
    } else {
        // In a booth with votes, missing cells stay 0 and are counted; only the first place is
        // kept for the report.
        if (empty > 0) {
            if (report_.emptyAsZero == 0)
                report_.firstEmptyAsZero =
                    QStringLiteral("la línea %1, columna %2").arg(line).arg(header_[firstEmpty]);
            report_.emptyAsZero += empty;
        }
        Check(fields, b, cast, where);
    }
    // Every booth, installed or not, is counted by type and kept.
    ++report_.boothsByType[BoothKeyType(b.key)];
    booths_.push_back(std::move(b));
}

// Compares the file's total with the sum of parties, no registrados and nulos. A missing total
// adds 0 and is not compared. The list check is skipped when the list is 0 or missing.
void TResultsImport::Check(const QStringList& fields, const TImportedBooth& b, qint64 cast,
                           const TReportRow& where) {
    bool missing = false;
    if (total_ >= 0) {
        const qint64 total = Count(fields, total_, b.line, missing);
        totalSum_ += total;
        if (!missing && total != cast) {
            TReportRow r = where;
            r.what =
                QStringLiteral("el total del archivo (%1) difiere de partidos + no registrados "
                               "+ nulos (%2)")
                    .arg(total)
                    .arg(cast);
            report_.disagreements.push_back(r);
        }
    }
    if (b.list > 0 && cast > b.list) {
        TReportRow r = where;
        r.what =
            QStringLiteral("los votos (%1) exceden la lista nominal (%2)").arg(cast).arg(b.list);
        report_.disagreements.push_back(r);
    }
}

// Office DF is given only to satisfy the constructor. Just the header search runs, roles are
// recognised and the mapping applied without CheckRoles, and then up to `rows` raw rows after the
// header are collected.
TResultsImport::TPreview TResultsImport::Preview(const QString& file, int year,
                                                 const TImportMapping& mapping,
                                                 const TAtlasColumns& atlas, int rows) {
    TImportOptions options;
    options.file = file;
    options.year = year;
    options.office = QStringLiteral("DF");
    options.mapping = mapping;
    TResultsImport import(std::move(options), atlas);
    std::unique_ptr<TSourceRows> source = OpenSourceRows(file);
    TPreview preview;
    preview.form = source->Form();
    import.FindHeader(*source);
    preview.headerLine = import.headerLine_;
    preview.header = import.header_;
    preview.columns = RecogniseColumns(import.header_, year, atlas);
    mapping.Apply(preview.columns, atlas, import.fileName_);
    QStringList fields;
    qint64 line = 0;
    while (int(preview.rows.size()) < rows && source->Next(fields, line))
        preview.rows.push_back(fields);
    return preview;
}

} // namespace vm

namespace vm {

std::map<int, int> ReadSectionTable(const QString& file) {
    std::unique_ptr<TSourceRows> rows = OpenSourceRows(file);
    const QString name = QFileInfo(file).fileName();
    QStringList fields;
    qint64 line = 0;
    int section = -1, municipality = -1;
    QStringList header;
    while (section < 0 && rows->Next(fields, line) && line <= kHeaderSearchRows) {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const QString n = NormalizedHeader(fields[i]);
            if (IsSectionHeader(fields[i]) && section < 0) section = int(i);
            if ((n == QLatin1String("MUNICIPIO") || n == QLatin1String("ID_MUNICIPIO") ||
                 n == QLatin1String("CVE_MUN")) &&
                municipality < 0)
                municipality = int(i);
        }
        header = fields;
    }
    if (section < 0 || municipality < 0)
        throw EImportError(
            QStringLiteral("%1: la tabla de secciones necesita las columnas SECCION y "
                           "MUNICIPIO")
                .arg(name));
    std::map<int, int> map;
    while (rows->Next(fields, line)) {
        // Both cells of every later row must be counts; a later row for the same section
        // overwrites the earlier one.
        for (int column : {section, municipality})
            if (column >= fields.size() || !parseCount(fields[column].trimmed()))
                throw EImportError(
                    QStringLiteral("%1, línea %2, columna %3: \"%4\" no es un número")
                        .arg(name)
                        .arg(line)
                        .arg(header.value(column), fields.value(column)));
        map[int(*parseCount(fields[section].trimmed()))] =
            int(*parseCount(fields[municipality].trimmed()));
    }
    return map;
}

// A missing container gives an empty map, and CheckRoles then refuses a file without municipality.
// A container that fails to load throws with the loader's message.
std::map<int, int> ReadSectionLayer(const QString& container) {
    std::map<int, int> map;
    if (!QFileInfo::exists(container)) return map;
    TCDSESRIShape shapes;
    try {
        shapes.LoadFromFile(container);
    } catch (const Exception& e) {
        throw EImportError(QStringLiteral("No se puede leer la capa de secciones %1: %2")
                               .arg(container, e.message()));
    }
    TField* section = shapes.FindField(QStringLiteral("SECCION"));
    TField* municipality = shapes.FindField(QStringLiteral("MUNICIPIO"));
    if (!section || !municipality)
        throw EImportError(QStringLiteral("La capa de secciones %1 no tiene los campos SECCION y "
                                          "MUNICIPIO")
                               .arg(container));
    // Records with either field null are skipped, and the numeric values are rounded to the
    // nearest whole number.
    for (shapes.First(); !shapes.Eof(); shapes.Next())
        if (!section->IsNull() && !municipality->IsNull())
            map[int(std::lround(section->AsFloat()))] = int(std::lround(municipality->AsFloat()));
    return map;
}

} // namespace vm
