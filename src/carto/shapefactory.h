// TShapeFactory: the shape cache.  It hands each election the map layers its
// catalogue record asks for, as clones of the shipped datasets that share
// their records but have their own cursor, filter, events, layer and
// per-record user data.
//
// The layers follow the catalogue's Plano (comma text of codes: "MUNI"
// municipalities, "DL01" local districts, "SECC" sections, "CAMU" head
// towns; "DF97" and "DF05" name federal districts, for which no shapes
// exist), or, when it is empty, the election's type and year.  "ESTADO" is
// always there.  An election's layers are made on its first request, cached
// under its key written as four digits ("0007"), and kept until the factory
// goes: later requests get the same clones, their user data cleared.
//
// The factory owns its clones and frees them from the last election to the
// first; it shares the shipped datasets with whoever made them.  A request
// never fails: an unknown layer name gives none.
#pragma once

#include "cdsesrishape.h"
#include "shippedshapes.h"

#include "data/catalogue.h"
#include "results/datamodule.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vm {

class TShapeFactory : public TElectionShapeSource {
public:
    TShapeFactory(TElectionCatalogue& catalogue, std::shared_ptr<TShippedShapes> shipped);
    ~TShapeFactory() override;
    TShapeFactory(const TShapeFactory&) = delete;
    TShapeFactory& operator=(const TShapeFactory&) = delete;

    // The layer `name` of election `key` (-1: the catalogue's current
    // record); dataSize takes effect only when the election's layers are
    // first made.
    TCDSESRIShape* GetShape(int key, const QString& name, int dataSize) override;

    static QString CacheKey(int key);
    // The cached elections, in the order they were made, and the layer
    // names of one (empty when it is not cached).
    QStringList CacheKeys() const;
    QStringList LayerNames(const QString& cacheKey) const;

private:
    using TLayer = std::pair<QString, std::unique_ptr<TCDSESRIShape>>;
    struct TElection {
        QString key;
        std::vector<TLayer> layers;
    };

    const TElection* Find(const QString& cacheKey) const;
    TElection MakeLayers(const QString& cacheKey, uint32_t dataSize);
    std::unique_ptr<TCDSESRIShape> MakeClone(TCDSESRIShape& source, uint32_t dataSize);

    TElectionCatalogue& FCatalogue;
    std::shared_ptr<TShippedShapes> FShipped;
    std::vector<TElection> FElections;
};

// The layer codes of an election: its Plano split as comma text, or when
// that is empty the default of its type and year.
QStringList ShapeLayerCodes(const QString& plano, const QString& tipo, int anio);

// The shipped dataset behind an election's layer of that name: "ESTADO"
// always, the district, municipal, section and head-town layers where the
// election's layer codes name them; none otherwise.
std::optional<TShippedShape> ShippedShapeOfLayer(const QString& name, const QStringList& codes);

// The district layer of an election whose layer codes name districts (DL01,
// DF97 or DF05): the one atlas.json's districtLayers files under the
// election's districting (ElectionDistricting: the one its district names
// follow, or in an atlas without named districtings one of its kind and
// year), else the local districts for DL01; null when it has none.  Throws as TShippedShapes
// does when a district layer named cannot be opened.
TCDSESRIShape* ElectionDistrictLayer(TShippedShapes& shipped, const QStringList& codes,
                                     const QString& tipo, int anio);

// A clone of a shipped dataset that shares its records, with its own cursor
// and a zeroed user-data block of dataSize bytes per record, dressed with the
// source's drawing properties.
std::unique_ptr<TCDSESRIShape> CloneShape(TCDSESRIShape& source, uint32_t dataSize);

// A shape cache over the shipped datasets, for the data module.
std::unique_ptr<TShapeFactory> MakeShapeFactory(TElectionCatalogue& catalogue,
                                                std::shared_ptr<TShippedShapes> shipped);

} // namespace vm
