#include "datamodule.h"

#include "data/atlas.h"

#include "definitionsloader.h"
#include "keytexts.h"
#include "placenames.h"
#include "resultsserver.h"

namespace vm {

namespace {

QString officeWord(TTipoEleccion tipo) {
    switch (tipo) {
    case teAyuntamiento:
        return QStringLiteral("Ayuntamientos");
    case teDiputadosLocal:
        return QStringLiteral("Diputados Locales");
    case teDiputadosFederal:
        return QStringLiteral("Diputados Federales");
    case tePresidente:
        return QStringLiteral("Presidente");
    case teSenadores:
        return QStringLiteral("Senadores");
    case teGobernador:
        return QStringLiteral("Gobernador");
    default:
        return {};
    }
}

} // namespace

// The definitions and district names are the program's own data and are
// ready before the catalogue is read; a catalogue that cannot be used ends
// the construction with the message that ends start-up.
TTarvDataMod::TTarvDataMod(const QString& configFileName)
    : columns_(CreateGlobalColumnDefinitions()),
      districtNames_(TDistrictNamesHolder::FromPlaces(TPlaceNames::Current())) {
    WireHandlers();
    catalogue_.Open(configFileName.isEmpty() ? TElectionCatalogue::DefaultFileName()
                                             : configFileName);
}

TTarvDataMod::~TTarvDataMod() = default;

// Participation needs the data module (it follows the special-booth server),
// so the data module installs its own handler in place of the plain rule.
void TTarvDataMod::WireHandlers() {
    if (TRSLVColumnasItem* votTot = columns_->GetRSLVColumnasByFieldName(QStringLiteral("VotTot")))
        votTot->OnGetRelativeValue = [this](TRSLVValueSource& server, int level, double& value) {
            ParticipationValue(server, level, value);
        };
}

QString TTarvDataMod::GetHeader(const QString& mask, int key) {
    return GetHeader(mask, ElectionOrCurrent(key));
}

QString TTarvDataMod::GetHeader(const QString& mask, const TElection& election) {
    const TTipoEleccion tipo = TipoEleccionFromCode(election.type);
    const QString kind = tipo == tePresidente || tipo == teGobernador
                             ? QStringLiteral("la elección")
                             : QStringLiteral("las elecciones");
    QString header = mask;
    if (header.contains(QLatin1String("&entidad;"), Qt::CaseInsensitive))
        header.replace(QStringLiteral("&entidad;"), TAtlas::Current().Name(), Qt::CaseInsensitive);
    header.replace(QStringLiteral("&elecc;"), kind, Qt::CaseInsensitive);
    header.replace(QStringLiteral("&tipo;"), officeWord(tipo), Qt::CaseInsensitive);
    header.replace(QStringLiteral("&anio;"), QString::number(election.year), Qt::CaseInsensitive);
    return header;
}

void TTarvDataMod::SetActiveResultsKey(int key) {
    activeResultsKey_ = key;
    SelectDistrictNames(key);
}

void TTarvDataMod::SelectDistrictNames(int key) {
    SelectDistrictNames(ElectionOrCurrent(key));
}

void TTarvDataMod::SelectDistrictNames(const TElection& election) {
    ApplyDistrictNames(districtNames_, *columns_,
                       vm::SelectDistrictNames(TipoEleccionFromCode(election.type), election.year));
}

// A key the catalogue has is read without moving its cursor; -1, or a key it
// lacks, answers for the record the cursor stands on.
TElection TTarvDataMod::ElectionOrCurrent(int key) {
    if (key != -1)
        if (std::optional<TElection> election = catalogue_.Election(key)) return *election;
    return catalogue_.Current(-1);
}

QString TTarvDataMod::CasillaText(int64_t cveCasilla) {
    return vm::CasillaText(cveCasilla);
}

void TTarvDataMod::ParticipationValue(TRSLVValueSource& server, int groupLevel, double& value) {
    if (auto* resultsServer = dynamic_cast<TRSLVResultadosServer*>(&server))
        FollowSpecialBoothServer(*resultsServer, groupLevel);
    colListGlobalDefsRSLVColumnas46GetRelativeValue(server, groupLevel, value);
}

TClientDataSet* TTarvDataMod::GetShape(const QString& name, int dataSize, int key) {
    LocateTableIndexRecord(key);
    return shapeCache_ ? shapeCache_->GetShape(key, name, dataSize) : nullptr;
}

// The special-booth server only follows; nothing is read from it here, so
// participation counts special-booth votes like any other.
void FollowSpecialBoothServer(TRSLVResultadosServer& server, int groupLevel) {
    TRSLVResultadosServer* special = server.Tag();
    if (!special || special == &server || !special->Active() || !server.Active()) return;
    if (server.SourceLevelToInteger(slDistrital) < 0) return;
    const TSourceLevel level = server.IntegerToSourceLevel(groupLevel);
    if (level == slEstatal) {
        special->First();
        return;
    }
    if (level != slDistrital && level != slMunicipal && level != slSeccional) return;
    QStringList names;
    QVariantList values;
    for (int l = slDistrital; l <= level; ++l) {
        const TField* field = server.FieldBySourceLevel(TSourceLevel(l));
        if (!field || !special->FindField(field->FieldName())) continue;
        names.append(field->FieldName());
        values.append(field->AsVariant());
    }
    if (!names.isEmpty()) special->Locate(names.join(u';'), values);
}

} // namespace vm
