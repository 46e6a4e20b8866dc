/*
 * Writes an imported election into an atlas folder as a set of files that are built in memory and
 * then committed together. Write checks the folder, loads or creates the catalogue, picks the new
 * entry's key, precedence and a free table name, and appends the entry. Helper functions then
 * render the results table, the column definitions extended with new parties and common
 * candidacies, the coalitions file, and, for a new atlas, its atlas.json. Each file is staged
 * together with its previous bytes and written in order, the catalogue last. On any failure, the
 * files already written are restored and Write tries to remove the folders it created.
 */
#include "atlaswriter.h"

#include "data/atlas.h"

#include "resultsimport.h"

#include "core/stream.h"
#include "data/cataloguetable.h"
#include "data/superclientdataset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>
#include <functional>

namespace vm {

namespace {

// These tree options are given to every new column definition, in this order.
const char* const kTreeOpts[] = {"coEnabled", "coParentColor", "coResizable", "coVisible"};

// Throws EImportError with the path and Qt's error text when the file cannot be opened; an empty
// file comes back as empty bytes.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EImportError(QStringLiteral("No se puede leer %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

// The atlas's own file, or the current atlas's (the shipped one by default)
// for a new atlas.
QByteArray ownOrCurrent(const QString& path, const QString& current) {
    // When the atlas's own file is missing, the current atlas's file becomes the base, and
    // readFile throws if that one cannot be read either.
    return QFileInfo::exists(path) ? readFile(path) : readFile(current);
}

// The colour as a three-element [red, green, blue] array of integers from 0 to 255.
QJsonArray rgb(TColorRef c) {
    return QJsonArray{RedOf(c), GreenOf(c), BlueOf(c)};
}

// Half way to white: a common candidacy is drawn lighter than its leader.
TColorRef lighter(TColorRef c) {
    // Each channel moves halfway to 255 with integer division: e.g. red 200 gives (200+255)/2 =
    // 227, and 0 gives 127.
    return RGBRef(uint8_t((RedOf(c) + 255) / 2), uint8_t((GreenOf(c) + 255) / 2),
                  uint8_t((BlueOf(c) + 255) / 2));
}

// The field name fills both fieldName and nombre, and the header fills both encabezado and
// pctEncabezado. There is no image, grouping is over VotTot and VotVal, and opciones is empty.
// miembros is empty for a party and holds the comma-joined member fields for a common candidacy.
QJsonObject definition(const QString& field, const char* tipo, const QString& acronimo,
                       const QString& encabezado, TColorRef color, const QString& miembros) {
    QJsonArray treeOpts;
    for (const char* o : kTreeOpts)
        treeOpts.append(QLatin1String(o));
    return QJsonObject{{QStringLiteral("fieldName"), field},
                       {QStringLiteral("tipo"), QLatin1String(tipo)},
                       {QStringLiteral("acronimo"), acronimo},
                       {QStringLiteral("nombre"), field},
                       {QStringLiteral("encabezado"), encabezado},
                       {QStringLiteral("pctEncabezado"), encabezado},
                       {QStringLiteral("color"), rgb(color)},
                       {QStringLiteral("imageIndex"), -1},
                       {QStringLiteral("grouping"), QStringLiteral("VotTot,VotVal")},
                       {QStringLiteral("miembros"), miembros},
                       {QStringLiteral("opciones"), QJsonArray()},
                       {QStringLiteral("treeOpts"), treeOpts}};
}

// The definitions file in its stored form: the other keys as they are, the
// list one definition per line.
QByteArray definitionsText(const QJsonObject& document, const QJsonArray& columns) {
    // Each key other than columns is serialised as a one-key compact object with its braces cut
    // off, so {"a":1} becomes the line "a":1 followed by a comma. Every such line may end with a
    // comma because the columns key always comes last.
    QByteArray text = "{\n";
    for (auto it = document.begin(); it != document.end(); ++it) {
        if (it.key() == QLatin1String("columns")) continue;
        QJsonObject one{{it.key(), it.value()}};
        QByteArray line = QJsonDocument(one).toJson(QJsonDocument::Compact);
        text += ' ' + line.mid(1, line.size() - 2) + ",\n";
    }
    text += " \"columns\": [\n";
    // Each definition goes on its own line, with a comma after every one except the last, so the
    // text stays valid JSON.
    for (qsizetype i = 0; i < columns.size(); ++i)
        text += "  " + QJsonDocument(columns[i].toObject()).toJson(QJsonDocument::Compact) +
                (i + 1 < columns.size() ? ",\n" : "\n");
    text += " ]\n}\n";
    return text;
}

// A file to put into place, with what was there before.
struct TPendingFile {
    QString path;
    QByteArray bytes;
    // Whether a file was at the path when it was staged; before holds that file's bytes and is
    // used only when this is true.
    bool existed = false;
    QByteArray before;
};

// QSaveFile writes to a temporary file and replaces the target only on commit. An open failure, a
// short write or a failed commit each throw with the path, and the old file stays in place.
void commit(const TPendingFile& f) {
    QSaveFile file(f.path);
    if (!file.open(QIODevice::WriteOnly) || file.write(f.bytes) != f.bytes.size() || !file.commit())
        throw EImportError(
            QStringLiteral("No se puede escribir %1: %2").arg(f.path, file.errorString()));
}

// Undoes a committed file: a file that did not exist before is removed, and otherwise its earlier
// bytes are written back. Failures here are not reported, so the exception being rethrown by Write
// is the one the caller sees.
void restore(const TPendingFile& f) {
    if (!f.existed) {
        QFile::remove(f.path);
        return;
    }
    QSaveFile file(f.path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(f.before);
        file.commit();
    }
}

} // namespace

TAtlasWriter::TAtlasWriter(const QString& folder) : folder_(folder) {}

QString TAtlasWriter::Path(const QString& name) const {
    return QDir(folder_).filePath(name);
}

// Only an existing directory counts; a plain file at the path reads as not existing, and
// CheckFolder turns that case into an error.
bool TAtlasWriter::Exists() const {
    return QFileInfo(folder_).isDir();
}

// A missing path passes, because Write creates it. An existing path that is not a directory
// throws. A directory passes when it is empty, counting hidden entries, or when it holds
// atlas.json, config.xml or a shapes directory.
void TAtlasWriter::CheckFolder() const {
    if (!Exists()) {
        if (QFileInfo::exists(folder_))
            throw EImportError(QStringLiteral("%1 no es una carpeta").arg(folder_));
        return;
    }
    const bool empty =
        QDir(folder_).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // An atlas has its description, its catalogue or its geography.
    if (!empty && !QFileInfo::exists(Path(QStringLiteral("atlas.json"))) &&
        !QFileInfo::exists(Path(QStringLiteral("config.xml"))) &&
        !QFileInfo(Path(QStringLiteral("shapes"))).isDir())
        throw EImportError(QStringLiteral("La carpeta %1 no es un atlas (no tiene atlas.json, "
                                          "config.xml ni shapes) y no está vacía")
                               .arg(folder_));
}

TAtlasColumns TAtlasWriter::Columns() const {
    const QString path = Path(QStringLiteral("columns.json"));
    // The path is passed along so that parse errors can name the file; without a columns.json, the
    // current definitions are returned.
    if (QFileInfo::exists(path)) return TAtlasColumns::FromJson(readFile(path), path);
    return TAtlasColumns::Current();
}

namespace {

// The definitions with the new ones in place: parties after the last
// party, common candidacies after the last common candidacy.
QJsonArray withNewDefinitions(const TResultsImport& import, QStringList& added) {
    const TAtlasColumns& atlas = import.Atlas();
    QJsonArray columns = atlas.Document().value(QStringLiteral("columns")).toArray();
    // Returns the index of the last definition of the given tipo, or -1 if there is none.
    auto lastOf = [&](const char* tipo) {
        qsizetype last = -1;
        for (qsizetype i = 0; i < columns.size(); ++i)
            if (columns[i].toObject().value(QStringLiteral("tipo")).toString() ==
                QLatin1String(tipo))
                last = i;
        return last;
    };
    // A member's acronym comes from the atlas's known definition, and otherwise is the field name
    // itself, which is also what definition() uses as the acronym of a new party.
    auto acronymOf = [&](const QString& field) {
        const TAtlasColumn* known = atlas.Find(field);
        return known ? known->acronimo : field;
    };
    // A member's colour is the import's assigned colour if there is one, then the atlas's colour,
    // then the default colour for the field.
    auto colorOf = [&](const QString& field) {
        for (const TColumnAssignment* c : import.VoteColumns())
            if (c->field == field && c->color) return *c->color;
        const TAtlasColumn* known = atlas.Find(field);
        return known ? known->color : DefaultPartyColor(field);
    };
    // Parties are inserted in a first pass and common candidacies in a second, so a candidacy's
    // fallback position after the last party already includes the new parties. Only new columns
    // not already added are inserted.
    for (const bool candidacies : {false, true})
        for (const TColumnAssignment* c : import.VoteColumns()) {
            if (!c->isNew || c->candidacy != candidacies || added.contains(c->field)) continue;
            QJsonObject def;
            if (!candidacies) {
                const QString name = c->name.isEmpty() ? DefaultPartyName(c->field) : c->name;
                def = definition(c->field, "tcPartido", c->field, name,
                                 c->color ? *c->color : DefaultPartyColor(c->field), {});
            } else {
                QStringList acronyms;
                for (const QString& m : c->members)
                    acronyms << acronymOf(m);
                // With members A and B whose acronyms are A and B, the name becomes "Candidatura
                // común A, B" and the acronimo "CC.A, B". Without a colour of its own, the
                // candidacy takes its first member's colour, lightened.
                const QString name = c->name.isEmpty() ? QStringLiteral("Candidatura común ") +
                                                             acronyms.join(QStringLiteral(", "))
                                                       : c->name;
                def = definition(c->field, "tcCandidaturaComun",
                                 QStringLiteral("CC.") + acronyms.join(QStringLiteral(", ")), name,
                                 c->color ? *c->color : lighter(colorOf(c->members.value(0))),
                                 c->members.join(u','));
            }
            // The insertion point falls back from the last definition of the same tipo to the last
            // party, then to the last tcPadron; if there is none of these, at is -1 and the
            // definition goes first.
            qsizetype at = lastOf(candidacies ? "tcCandidaturaComun" : "tcPartido");
            if (at < 0) at = lastOf("tcPartido");
            if (at < 0) at = lastOf("tcPadron");
            columns.insert(at + 1, def);
            // Recording the field keeps a later column with the same field from adding a second
            // definition, and it also reports the field in newColumns.
            added << c->field;
        }
    return columns;
}

// Merges one entry into the list for each imported party column that has a leader. An entry is
// replaced when it differs and appended when missing, and changed reports whether any entry was
// altered. The text is rebuilt one item per line whether or not anything changed.
QByteArray coalitionsText(const QByteArray& current, const QString& source,
                          const TResultsImport& import, bool& changed) {
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(current, &error);
    // Unparsable or non-object JSON throws, naming the atlas's own path even when the bytes came
    // from the current atlas's file.
    if (!doc.isObject())
        throw EImportError(QStringLiteral("%1: no es un archivo de coalisiones (%2)")
                               .arg(source, error.errorString()));
    QJsonObject root = doc.object();
    QJsonArray list = root.value(QStringLiteral("coalitions")).toArray();
    changed = false;
    for (const TColumnAssignment* c : import.VoteColumns()) {
        if (c->candidacy || c->leader.isEmpty()) continue;
        QJsonArray others;
        for (const QString& o : c->others)
            others.append(o);
        const QJsonObject entry{{QStringLiteral("fieldName"), c->field},
                                {QStringLiteral("leader"), c->leader},
                                {QStringLiteral("others"), others}};
        qsizetype at = -1;
        // Matches on fieldName without regard to case; when several entries match, the last one is
        // the one updated.
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list[i]
                    .toObject()
                    .value(QStringLiteral("fieldName"))
                    .toString()
                    .compare(c->field, Qt::CaseInsensitive) == 0)
                at = i;
        // An identical entry leaves changed false, so an unchanged file is not staged for
        // rewriting.
        if (at >= 0 && list[at].toObject() == entry) continue;
        if (at >= 0)
            list[at] = entry;
        else
            list.append(entry);
        changed = true;
    }
    QByteArray text = "{\n";
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (it.key() == QLatin1String("coalitions")) continue;
        QByteArray line =
            QJsonDocument(QJsonObject{{it.key(), it.value()}}).toJson(QJsonDocument::Compact);
        text += ' ' + line.mid(1, line.size() - 2) + ",\n";
    }
    text += " \"coalitions\": [\n";
    for (qsizetype i = 0; i < list.size(); ++i)
        text += "  " + QJsonDocument(list[i].toObject()).toJson(QJsonDocument::Compact) +
                (i + 1 < list.size() ? ",\n" : "\n");
    text += " ]\n}\n";
    return text;
}

// The leading columns by votes, as the catalogue's Orden lists them: up to
// three with a tenth of the valid votes or more.
QString leadingColumns(const TResultsImport& import) {
    // Sums each vote column over all booths. valid totals only those sums, so NoReg and Nulos,
    // which votes stores after the party columns, are not counted in it.
    std::vector<std::pair<qint64, QString>> sums;
    qint64 valid = 0;
    for (size_t v = 0; v < import.VoteColumns().size(); ++v) {
        qint64 sum = 0;
        for (const TImportedBooth& b : import.Booths())
            sum += b.votes[v];
        sums.emplace_back(sum, import.VoteColumns()[v]->field);
        valid += sum;
    }
    // The stable sort orders by votes, highest first, and keeps the import's column order among
    // ties.
    std::stable_sort(sums.begin(), sums.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList order;
    // With totals 500, 300, 150, 50 and valid 1000, the first three reach 100 each and are listed,
    // and the limit of three stops the fourth. If the third had only 60, the loop would stop
    // there, since the sums only fall from then on. Zero valid votes gives an empty order.
    for (size_t i = 0; i < sums.size() && i < 3 && sums[i].first * 10 >= valid && valid > 0; ++i)
        order << sums[i].second;
    return order.join(u',');
}

// The order of the fields must match the order in which values are set below: an optional
// Distrito, then Municipio, Seccion, CveCasilla and Instalada, an optional ListaNominal, one
// integer per vote column, and then the optional NoReg and Nulos.
QByteArray tableBytes(const TResultsImport& import, const QString& description) {
    TSuperClientDataSet table;
    auto field = [&](const QString& name, TFieldType type) {
        TFieldDef def;
        def.name = name;
        def.type = type;
        table.FieldDefs().push_back(def);
    };
    const bool district = import.Office().hasDistrict;
    if (district) field(QStringLiteral("Distrito"), TFieldType::ftSmallint);
    field(QStringLiteral("Municipio"), TFieldType::ftSmallint);
    field(QStringLiteral("Seccion"), TFieldType::ftInteger);
    field(QStringLiteral("CveCasilla"), TFieldType::ftWord);
    field(QStringLiteral("Instalada"), TFieldType::ftSmallint);
    if (import.HasList()) field(QStringLiteral("ListaNominal"), TFieldType::ftInteger);
    for (const TColumnAssignment* c : import.VoteColumns())
        field(c->field, TFieldType::ftInteger);
    if (import.HasNoReg()) field(QStringLiteral("NoReg"), TFieldType::ftInteger);
    if (import.HasNulos()) field(QStringLiteral("Nulos"), TFieldType::ftInteger);
    table.CreateDataSet();
    const size_t parties = import.VoteColumns().size();
    for (const TImportedBooth& b : import.Booths()) {
        table.Append();
        int f = 0;
        if (district) table.Fields(f++).SetAsInteger(b.district);
        table.Fields(f++).SetAsInteger(b.municipality);
        table.Fields(f++).SetAsInteger(b.section);
        table.Fields(f++).SetAsInteger(b.key);
        table.Fields(f++).SetAsInteger(b.installed ? 1 : 0);
        if (import.HasList()) table.Fields(f++).SetAsInteger(int(b.list));
        for (size_t v = 0; v < parties; ++v)
            table.Fields(f++).SetAsInteger(int(b.votes[v]));
        // votes holds the party columns first, so NoReg is read at index parties and Nulos at
        // parties+1.
        if (import.HasNoReg()) table.Fields(f++).SetAsInteger(int(b.votes[parties]));
        if (import.HasNulos()) table.Fields(f++).SetAsInteger(int(b.votes[parties + 1]));
        table.Post();
    }
    table.SetCompressionLevel(TCompressionLevel::clDefault);
    table.SetDescription(description);
    TMemoryStream memory;
    table.SaveToStream(memory, 3);
    return memory.TakeData();
}

} // namespace

TAtlasImportResult TAtlasWriter::Write(const TResultsImport& import,
                                       const TAtlasEntryTexts& texts) {
    // The folder is checked before anything is read or built. A folder that does not exist yet is
    // marked as a new atlas.
    CheckFolder();
    TAtlasImportResult result;
    result.newAtlas = !Exists();
    const TOfficeInfo& office = import.Office();
    const int year = import.Options().year;

    // The catalogue: the atlas's, or a new one.
    const QString cataloguePath = Path(QStringLiteral("config.xml"));
    TClientDataSet catalogue;
    if (QFileInfo::exists(cataloguePath)) {
        try {
            catalogue.LoadFromFile(cataloguePath);
        } catch (const Exception& e) {
            throw EImportError(QStringLiteral("No se puede leer el catálogo %1: %2")
                                   .arg(cataloguePath, e.message()));
        }
    } else {
        CreateCatalogueTable(catalogue);
    }
    int key = 0, precedence = 0;
    QStringList tables;
    // The key becomes one more than the highest key of any entry, e.g. keys 1, 4 and 2 give 5. The
    // precedence becomes one more than the highest among entries of the same year. Table names are
    // gathered in lower case.
    for (catalogue.First(); !catalogue.Eof(); catalogue.Next()) {
        key = std::max(key, catalogue.FieldByName(QStringLiteral("Key")).AsInteger());
        if (catalogue.FieldByName(QStringLiteral("Anio")).AsInteger() == year)
            precedence = std::max(precedence,
                                  catalogue.FieldByName(QStringLiteral("Precedencia")).AsInteger());
        tables << catalogue.FieldByName(QStringLiteral("NombreTabla")).AsString().toLower();
    }
    result.key = key + 1;
    result.precedence = precedence + 1;
    const QString stem = QStringLiteral("%1%2").arg(QLatin1String(office.prefix)).arg(year);
    result.table = stem + QStringLiteral(".cds");
    // Tries stem.cds, then stem_2.cds, stem_3.cds and so on until the name is neither in the
    // catalogue nor a file in db/.
    for (int n = 2; tables.contains(result.table) ||
                    QFileInfo::exists(Path(QStringLiteral("db/") + result.table));
         ++n)
        result.table = QStringLiteral("%1_%2.cds").arg(stem).arg(n);
    // The description is cut to 40 characters; the table's own description combines the name, this
    // description and the year.
    const QString description =
        (texts.description.isEmpty() ? QString::fromUtf8(office.description) : texts.description)
            .left(40);
    const QString name = texts.name.isEmpty() ? QFileInfo(folder_).fileName() : texts.name;
    result.order = leadingColumns(import);

    catalogue.Append();
    catalogue.FieldByName(QStringLiteral("Key")).SetAsInteger(result.key);
    catalogue.FieldByName(QStringLiteral("Anio")).SetAsInteger(year);
    catalogue.FieldByName(QStringLiteral("Tipo")).SetAsString(QLatin1String(office.tipo));
    catalogue.FieldByName(QStringLiteral("Precedencia")).SetAsInteger(result.precedence);
    catalogue.FieldByName(QStringLiteral("Grupo")).SetAsString(QLatin1String(office.grupo));
    catalogue.FieldByName(QStringLiteral("NombreTabla")).SetAsString(result.table);
    catalogue.FieldByName(QStringLiteral("IndexFields"))
        .SetAsString(office.hasDistrict ? QStringLiteral("Distrito;Municipio;Seccion;CveCasilla")
                                        : QStringLiteral("Municipio;Seccion;CveCasilla"));
    catalogue.FieldByName(QStringLiteral("Descripcion")).SetAsString(description);
    catalogue.FieldByName(QStringLiteral("Comentarios"))
        .SetAsString(
            texts.source.isEmpty()
                ? QStringLiteral("Fuente: %1.").arg(QFileInfo(import.Options().file).fileName())
                : texts.source);
    catalogue.FieldByName(QStringLiteral("Orden")).SetAsString(result.order);
    catalogue.Post();
    TMemoryStream catalogueBytes;
    catalogue.SaveToStream(catalogueBytes, TDataPacketFormat::dfXML);

    // Every file in memory before the first is written.
    std::vector<TPendingFile> files;
    // Staging reads each existing target's current bytes so that a failed write can put them back;
    // a read failure here throws before anything is written.
    auto pending = [&](const QString& path, QByteArray bytes) {
        TPendingFile f{path, std::move(bytes), QFileInfo::exists(path), {}};
        if (f.existed) f.before = readFile(path);
        files.push_back(std::move(f));
    };
    pending(Path(QStringLiteral("db/") + result.table),
            tableBytes(import, QStringLiteral("%1, %2 %3").arg(name, description).arg(year)));
    const QString columnsPath = Path(QStringLiteral("columns.json"));
    const QJsonArray columns = withNewDefinitions(import, result.newColumns);
    // columns.json is rewritten only when definitions were added or the file is missing, so an
    // unchanged atlas keeps its file as it was.
    if (!result.newColumns.isEmpty() || !QFileInfo::exists(columnsPath))
        pending(columnsPath, definitionsText(import.Atlas().Document(), columns));
    const QString coalitionsPath = Path(QStringLiteral("coalitions.json"));
    bool coalitionsChanged = false;
    const QByteArray coalitions =
        coalitionsText(ownOrCurrent(coalitionsPath, TAtlas::Current().CoalitionsFile()),
                       coalitionsPath, import, coalitionsChanged);
    if (coalitionsChanged || !QFileInfo::exists(coalitionsPath))
        pending(coalitionsPath, coalitions);
    const QString atlasPath = Path(QStringLiteral("atlas.json"));
    if (!QFileInfo::exists(atlasPath))
        pending(atlasPath, QJsonDocument(QJsonObject{{QStringLiteral("format"), 1},
                                                     {QStringLiteral("name"), name}})
                               .toJson(QJsonDocument::Indented));
    // Staged as the final file, so that if an earlier write fails the catalogue is never touched.
    pending(cataloguePath, catalogueBytes.TakeData());

    // Recorded before mkpath so the rollback knows which folders this call created; rmdir removes
    // them only if they are empty.
    const bool hadFolder = Exists();
    const bool hadDb = QFileInfo(Path(QStringLiteral("db"))).isDir();
    size_t written = 0;
    try {
        if (!QDir().mkpath(Path(QStringLiteral("db"))))
            throw EImportError(
                QStringLiteral("No se puede crear la carpeta %1").arg(Path(QStringLiteral("db"))));
        // written counts the committed files. A file whose commit throws was not replaced, so the
        // rollback restores only the files before it, in reverse order.
        for (; written < files.size(); ++written)
            commit(files[written]);
    } catch (...) {
        while (written > 0)
            restore(files[--written]);
        if (!hadDb) QDir().rmdir(Path(QStringLiteral("db")));
        if (!hadFolder) QDir().rmdir(folder_);
        // After the rollback, the original exception goes on to the caller.
        throw;
    }
    return result;
}

} // namespace vm
