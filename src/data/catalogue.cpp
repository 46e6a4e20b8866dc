#include "catalogue.h"

#include "atlas.h"

#include "dataset/dataseterrors.h"
#include "dataset/recordorder.h"

#include <QCoreApplication>
#include <QDir>

#include <set>
#include <utility>

namespace vm {

namespace {

enum class TKind { Integer, Text, TextOrMemo };

struct TCatalogueField {
    const char* name;
    TKind kind;
};

// The fields every catalogue must have, in their stored order.
const TCatalogueField kFields[] = {
    {"Key", TKind::Integer},
    {"Anio", TKind::Integer},
    {"Tipo", TKind::Text},
    {"Precedencia", TKind::Integer},
    {"Grupo", TKind::Text},
    {"NombreTabla", TKind::Text},
    {"IndexFields", TKind::Text},
    {"Descripcion", TKind::Text},
    {"Comentarios", TKind::TextOrMemo},
    {"Plano", TKind::Text},
    {"Orden", TKind::Text},
};

bool hasKind(const TFieldDef& def, TKind kind) {
    if (kind == TKind::Integer) return IsIntegerColumn(def);
    return def.IsText();
}

} // namespace

QString TElectionCatalogue::OpenFailureMessage() {
    return QStringLiteral("¡Fue imposible encontrar el archivo de configuración \"config.xml\"!\r"
                          "Imposible continuar");
}

QString TElectionCatalogue::DefaultFileName() {
    return TAtlas::Current().CatalogueFile();
}

TElectionCatalogue::TElectionCatalogue() {
    cdsTablesIndex_.IndexDefs().Add(QLatin1String(kBackwardsIndex),
                                    QStringLiteral("Anio;Precedencia"), ixPrimary | ixUnique);
    TIndexDef backwards = cdsTablesIndex_.IndexDefs()[0];
    backwards.DescFields = QStringLiteral("Anio");
    cdsTablesIndex_.IndexDefs().Update(0, backwards);
    cdsTablesIndex_.IndexDefs().Add(QLatin1String(kForwardIndex),
                                    QStringLiteral("Anio;Precedencia"), ixPrimary | ixUnique);
}

// Any failure, whatever its kind, means the program cannot go on: the
// message is the same, the reason is kept for whoever reports it.
void TElectionCatalogue::Open(const QString& fileName) {
    fileName_ = fileName;
    try {
        cdsTablesIndex_.Close();
        cdsTablesIndex_.SetIndexName(QString());
        cdsTablesIndex_.LoadFromFile(fileName);
        CheckStructure();
        CheckUniqueKeys();
        SetUpIndexes();
        lookup_.CloneCursor(cdsTablesIndex_, false);
    } catch (const Exception& e) {
        lookup_.Close();
        cdsTablesIndex_.Close();
        throw ECatalogueError(OpenFailureMessage(), e.message());
    }
}

void TElectionCatalogue::CheckStructure() {
    for (const TCatalogueField& wanted : kFields) {
        TField* field = cdsTablesIndex_.FindField(QLatin1String(wanted.name));
        if (!field)
            throw EDatabaseError(
                QStringLiteral("The catalogue has no field \"%1\"").arg(wanted.name));
        if (!hasKind(field->Def(), wanted.kind))
            throw EDatabaseError(
                QStringLiteral("The catalogue field \"%1\" has the wrong type").arg(wanted.name));
        field->SetReadOnly(true);
    }
}

// Every other part of the program addresses an election by its key, and the
// side menu orders them by year and precedence: duplicates of either would
// make one election unreachable.
void TElectionCatalogue::CheckUniqueKeys() {
    std::set<int> keys;
    std::set<std::pair<int, int>> years;
    TField& key = cdsTablesIndex_.FieldByName(QStringLiteral("Key"));
    TField& anio = cdsTablesIndex_.FieldByName(QStringLiteral("Anio"));
    TField& precedencia = cdsTablesIndex_.FieldByName(QStringLiteral("Precedencia"));
    for (cdsTablesIndex_.First(); !cdsTablesIndex_.Eof(); cdsTablesIndex_.Next()) {
        if (key.IsNull() || anio.IsNull() || precedencia.IsNull())
            throw EDatabaseError(
                QStringLiteral("A catalogue record lacks its key, year or precedence"));
        if (!keys.insert(key.AsInteger()).second)
            throw EDatabaseError(
                QStringLiteral("The catalogue key %1 appears twice").arg(key.AsInteger()));
        if (!years.insert({anio.AsInteger(), precedencia.AsInteger()}).second)
            throw EDatabaseError(QStringLiteral("Two elections of %1 have the precedence %2")
                                     .arg(anio.AsInteger())
                                     .arg(precedencia.AsInteger()));
    }
}

void TElectionCatalogue::SetUpIndexes() {
    cdsTablesIndex_.SetIndexName(QLatin1String(kBackwardsIndex));
    cdsTablesIndex_.First();
}

bool TElectionCatalogue::LocateTableIndexRecord(int key) {
    if (key == -1) return true;
    if (!IsOpen()) return false;
    return cdsTablesIndex_.Locate(QStringLiteral("Key"), key);
}

TElection TElectionCatalogue::ReadElection(TClientDataSet& cursor) {
    auto text = [&](const char* name) {
        return cursor.FieldByName(QLatin1String(name)).AsString();
    };
    auto number = [&](const char* name) {
        return cursor.FieldByName(QLatin1String(name)).AsInteger();
    };
    TElection e;
    e.key = number("Key");
    e.year = number("Anio");
    e.type = text("Tipo");
    e.precedence = number("Precedencia");
    e.group = text("Grupo");
    e.table = text("NombreTabla");
    e.map = text("Plano");
    e.description = text("Descripcion");
    e.comments = text("Comentarios");
    e.indexFields = text("IndexFields");
    e.order = text("Orden");
    return e;
}

std::optional<TElection> TElectionCatalogue::Election(int key) const {
    if (!IsOpen() || !lookup_.Locate(QStringLiteral("Key"), key)) return std::nullopt;
    return ReadElection(lookup_);
}

std::vector<TElection> TElectionCatalogue::Elections(const char* indexName) const {
    std::vector<TElection> elections;
    if (!IsOpen()) return elections;
    lookup_.SetIndexName(QLatin1String(indexName));
    for (lookup_.First(); !lookup_.Eof(); lookup_.Next())
        elections.push_back(ReadElection(lookup_));
    return elections;
}

TElection TElectionCatalogue::Current(int key) {
    LocateTableIndexRecord(key);
    if (!IsOpen() || cdsTablesIndex_.Eof()) return {};
    return ReadElection(cdsTablesIndex_);
}

QString TElectionCatalogue::GetAnio(int key) {
    const TElection e = Current(key);
    return e.key == -1 ? QString() : QString::number(e.year);
}

int TElectionCatalogue::GetAnioAsInt(int key) {
    return Current(key).year;
}

int TElectionCatalogue::GetKey(int key) {
    return Current(key).key;
}

QString TElectionCatalogue::GetTipo(int key) {
    return Current(key).type;
}

bool TElectionCatalogue::GetEsTipoLocal(int key) {
    return Current(key).IsLocal();
}

QString TElectionCatalogue::GetDescripcion(int key) {
    return Current(key).description;
}

QString TElectionCatalogue::GetNombreTabla(int key) {
    return Current(key).table;
}

QString TElectionCatalogue::GetIndexFields(int key) {
    return Current(key).indexFields;
}

QString TElectionCatalogue::GetComentarios(int key) {
    return Current(key).comments;
}

QString TElectionCatalogue::GetGrupo(int key) {
    return Current(key).group;
}

QString TElectionCatalogue::GetOrden(int key) {
    return Current(key).order;
}

QString TElectionCatalogue::GetPlano(int key) {
    return Current(key).map;
}

bool TElectionCatalogue::HidePlano(int key) {
    return GetPlano(key).endsWith(u'*');
}

} // namespace vm
