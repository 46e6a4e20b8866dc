// TTarvDataMod: the program's shared, non-visual resources.
//
// Created once at start-up and kept until the program ends, it owns the
// election catalogue, the global column definitions (stored ones plus the
// member sums of common candidacies), the district name lists of every
// districting, and, once the windows and the shape store bring them, the
// shape cache and the image lists.  It answers the per-election questions of
// the catalogue (all queries take a catalogue key, -1 for the record the
// catalogue's cursor stands on), builds the results headers, and handles the
// column definitions' key texts and participation.
//
// Making an election the active one (SetActiveResultsKey) gives the Distrito
// column the district names of that election's districting; that lookup
// list is global state shared by every results window.
//
// Failure: a missing or invalid catalogue makes the constructor throw
// ECatalogueError, whose message is the one that ends start-up.  Damaged
// built-in definitions throw EColumnDefinitionsError.  Queries never fail.
#pragma once

#include "columnaslist.h"
#include "data/catalogue.h"
#include "districtnames.h"
#include "tipoeleccion.h"
#include "valuesource.h"

#include <QString>

#include <cstdint>
#include <memory>

class QObject;

namespace vm {

class TClientDataSet;
class TRSLVResultadosServer;

// What the data module asks of the shape cache: the map layer `name` of an
// election, as a dataset the cache owns (null when it has none).
class TElectionShapeSource {
public:
    virtual ~TElectionShapeSource() = default;
    virtual TClientDataSet* GetShape(int key, const QString& name, int dataSize) = 0;
};

class TTarvDataMod {
public:
    // Opens `configFileName`, or config.xml beside the executable when empty.
    explicit TTarvDataMod(const QString& configFileName = {});
    ~TTarvDataMod();
    TTarvDataMod(const TTarvDataMod&) = delete;
    TTarvDataMod& operator=(const TTarvDataMod&) = delete;

    // --- owned components
    TElectionCatalogue& Catalogue() { return catalogue_; }
    TClientDataSet& cdsTablesIndex() { return catalogue_.cdsTablesIndex(); }
    TRSLVColumnasList& colListGlobalDefs() { return *columns_; }
    const TDistrictNamesHolder& distritosNamesStrHoldr() const { return districtNames_; }

    // --- catalogue queries
    // An election as a value, read without moving the catalogue's cursor.
    std::optional<TElection> Election(int key) const { return catalogue_.Election(key); }
    bool LocateTableIndexRecord(int key) { return catalogue_.LocateTableIndexRecord(key); }
    QString GetAnio(int key) { return catalogue_.GetAnio(key); }
    int GetAnioAsInt(int key) { return catalogue_.GetAnioAsInt(key); }
    QString GetTipo(int key) { return catalogue_.GetTipo(key); }
    bool GetEsTipoLocal(int key) { return catalogue_.GetEsTipoLocal(key); }
    TTipoEleccion GetTipoEleccion(int key) { return TipoEleccionFromCode(catalogue_.GetTipo(key)); }
    QString GetDescripcion(int key) { return catalogue_.GetDescripcion(key); }
    QString GetNombreTabla(int key) { return catalogue_.GetNombreTabla(key); }
    QString GetIndexFields(int key) { return catalogue_.GetIndexFields(key); }
    QString GetComentarios(int key) { return catalogue_.GetComentarios(key); }
    QString GetGrupo(int key) { return catalogue_.GetGrupo(key); }
    QString GetOrden(int key) { return catalogue_.GetOrden(key); }
    QString GetPlano(int key) { return catalogue_.GetPlano(key); }
    bool HidePlano(int key) { return catalogue_.HidePlano(key); }
    // The mask with "&elecc;", "&tipo;" and "&anio;" filled in, any letter case.
    // The header of an election's page and pictures: "&entidad;" is the
    // atlas's name, "&elecc;", "&tipo;" and "&anio;" the election's words.
    static constexpr const char* kHeaderMask = "&entidad;, resultados de &elecc; de &tipo;, &anio;";

    QString GetHeader(const QString& mask, int key);
    static QString GetHeader(const QString& mask, const TElection& election);

    // --- the active election
    int ActiveResultsKey() const { return activeResultsKey_; }
    void SetActiveResultsKey(int key);
    // Gives the Distrito column the district names that fit the election.
    void SelectDistrictNames(int key);
    void SelectDistrictNames(const TElection& election);

    // --- key texts and participation (the handlers the definitions name)
    static QString CasillaText(int64_t cveCasilla);
    // Participation: total votes over the nominal list (or the roll).  When
    // the server is paired with a special-booth server, that one is first
    // moved to the row's place, so both show the same place.
    void ParticipationValue(TRSLVValueSource& server, int groupLevel, double& value);

    // --- seams for the shape store and the windows
    void SetShapeCache(std::unique_ptr<TElectionShapeSource> cache) {
        shapeCache_ = std::move(cache);
    }
    TElectionShapeSource* ShapeCache() const { return shapeCache_.get(); }
    TClientDataSet* GetShape(const QString& name, int dataSize, int key);
    // The party emblems the definitions index (ImageIndex).
    void SetEmblemImages(QObject* images) { columns_->SetImages(images); }

private:
    void WireHandlers();
    TElection ElectionOrCurrent(int key);

    TElectionCatalogue catalogue_;
    std::unique_ptr<TRSLVColumnasList> columns_;
    TDistrictNamesHolder districtNames_;
    std::unique_ptr<TElectionShapeSource> shapeCache_;
    int activeResultsKey_ = -1;
};

// Moves the special-booth server paired with `server` (its Tag) to the place
// of `server`'s current row at `groupLevel`: its first record for the state,
// else the first record with the same district, municipality and section as
// far as the level has them.  Booth rows and tables without districts leave
// it where it is.
void FollowSpecialBoothServer(TRSLVResultadosServer& server, int groupLevel);

} // namespace vm
