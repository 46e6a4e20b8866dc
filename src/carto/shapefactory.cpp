#include "shapefactory.h"

#include "data/atlas.h"
#include "results/commatext.h"
#include "results/districtnames.h"
#include "results/tipoeleccion.h"

namespace vm {
namespace {

// Layer name, the code that asks for it, the dataset it clones; in the
// order the layers are made after "ESTADO".
struct TLayerKind {
    const char* name;
    const char* code;
    TShippedShape source;
};

const TLayerKind kLayers[] = {
    {"MUNICIPIO", "MUNI", TShippedShape::ssMunicipios},
    {"DISTRITO", "DL01", TShippedShape::ssDtosLoc},
    {"SECCION", "SECC", TShippedShape::ssSecciones},
    {"CABECERA_MUNICIPAL", "CAMU", TShippedShape::ssCabecera},
};

} // namespace

QStringList ShapeLayerCodes(const QString& plano, const QString& tipo, int anio) {
    const QStringList codes = SplitCommaText(plano);
    if (!codes.isEmpty()) return codes;
    if (tipo.startsWith(u'F')) {
        if (anio >= 1997 && anio <= 2004) return SplitCommaText(QStringLiteral("DF97,MUNI,SECC"));
        if (anio >= 2005 && anio <= 2999) return SplitCommaText(QStringLiteral("DF05,MUNI,SECC"));
    } else if (tipo.startsWith(u'L') && anio >= 2001 && anio <= 2999) {
        return SplitCommaText(QStringLiteral("DL01,MUNI,SECC,CAMU"));
    }
    return {QStringLiteral("MUNI")};
}

std::optional<TShippedShape> ShippedShapeOfLayer(const QString& name, const QStringList& codes) {
    if (name == QLatin1String("ESTADO")) return TShippedShape::ssEstatal;
    for (const TLayerKind& kind : kLayers)
        if (name == QLatin1String(kind.name))
            return codes.contains(QLatin1String(kind.code), Qt::CaseInsensitive)
                       ? std::optional(kind.source)
                       : std::nullopt;
    return std::nullopt;
}

TCDSESRIShape* ElectionDistrictLayer(TShippedShapes& shipped, const QStringList& codes,
                                     const QString& tipo, int anio) {
    const bool local = codes.contains(QStringLiteral("DL01"), Qt::CaseInsensitive);
    if (!local && !codes.contains(QStringLiteral("DF97"), Qt::CaseInsensitive) &&
        !codes.contains(QStringLiteral("DF05"), Qt::CaseInsensitive))
        return nullptr;
    const QString districting =
        ElectionDistricting(TPlaceNames::Current(), TipoEleccionFromCode(tipo), anio);
    const QString file = TAtlas::Current().DistrictLayers().value(districting);
    if (!districting.isEmpty() && !file.isEmpty()) return &shipped.DistrictLayer(file);
    return local ? &shipped.esrishpDtosLoc() : nullptr;
}

TShapeFactory::TShapeFactory(TElectionCatalogue& catalogue, std::shared_ptr<TShippedShapes> shipped)
    : FCatalogue(catalogue), FShipped(std::move(shipped)) {}

TShapeFactory::~TShapeFactory() {
    // Last election first, and within one the last layer first.
    while (!FElections.empty()) {
        std::vector<TLayer>& layers = FElections.back().layers;
        while (!layers.empty())
            layers.pop_back();
        FElections.pop_back();
    }
}

QString TShapeFactory::CacheKey(int key) {
    return QString::asprintf("%4.4d", key);
}

const TShapeFactory::TElection* TShapeFactory::Find(const QString& cacheKey) const {
    for (const TElection& e : FElections)
        if (e.key.compare(cacheKey, Qt::CaseInsensitive) == 0) return &e;
    return nullptr;
}

QStringList TShapeFactory::CacheKeys() const {
    QStringList keys;
    for (const TElection& e : FElections)
        keys << e.key;
    return keys;
}

QStringList TShapeFactory::LayerNames(const QString& cacheKey) const {
    QStringList names;
    if (const TElection* e = Find(cacheKey))
        for (const TLayer& layer : e->layers)
            names << layer.first;
    return names;
}

TCDSESRIShape* TShapeFactory::GetShape(int key, const QString& name, int dataSize) {
    // The layers are chosen from the record the catalogue stands on after
    // looking the key up (its previous one when the key is unknown).
    FCatalogue.LocateTableIndexRecord(key);
    // Asked for "the current record", the layers belong to that record's
    // election and are cached under its own key.
    const QString cacheKey = CacheKey(key == -1 ? FCatalogue.GetKey(-1) : key);
    const TElection* election = Find(cacheKey);
    if (!election) {
        FElections.push_back(MakeLayers(cacheKey, uint32_t(dataSize)));
        election = &FElections.back();
    }
    for (const TLayer& layer : election->layers) {
        if (layer.first.compare(name, Qt::CaseInsensitive) == 0) {
            layer.second->ClearData();
            return layer.second.get();
        }
    }
    return nullptr;
}

TShapeFactory::TElection TShapeFactory::MakeLayers(const QString& cacheKey, uint32_t dataSize) {
    const QStringList codes = ShapeLayerCodes(FCatalogue.GetPlano(-1), FCatalogue.GetTipo(-1),
                                              FCatalogue.GetAnioAsInt(-1));
    TElection election{cacheKey, {}};
    election.layers.emplace_back(QStringLiteral("ESTADO"),
                                 MakeClone(FShipped->esrishpEstatal(), dataSize));
    for (const TLayerKind& kind : kLayers) {
        if (kind.source == TShippedShape::ssDtosLoc) {
            if (TCDSESRIShape* districts = ElectionDistrictLayer(
                    *FShipped, codes, FCatalogue.GetTipo(-1), FCatalogue.GetAnioAsInt(-1)))
                election.layers.emplace_back(QString::fromLatin1(kind.name),
                                             MakeClone(*districts, dataSize));
            continue;
        }
        if (!codes.contains(QLatin1String(kind.code), Qt::CaseInsensitive)) continue;
        election.layers.emplace_back(QString::fromLatin1(kind.name),
                                     MakeClone(FShipped->Get(kind.source), dataSize));
    }
    return election;
}

std::unique_ptr<TCDSESRIShape> TShapeFactory::MakeClone(TCDSESRIShape& source, uint32_t dataSize) {
    return CloneShape(source, dataSize);
}

std::unique_ptr<TCDSESRIShape> CloneShape(TCDSESRIShape& source, uint32_t dataSize) {
    auto clone = std::make_unique<TCDSESRIShape>();
    clone->SetDataSize(dataSize);
    // A fresh cursor on the shared records: no index, filter or range of the source.
    if (source.Active()) clone->CloneCursor(source, true);
    // The layer's kind: a point layer keeps its symbols clear of labels.
    clone->SetBuiltShapeType(source.ShapeType());
    clone->SetFrameColor(source.FrameColor());
    clone->SetLegendName(source.LegendName());
    clone->SetScale(source.Scale());
    clone->SetSymbol(source.Symbol());
    clone->SetThickness(source.Thickness());
    clone->SetVisible(source.Visible());
    clone->SetFont(source.Font());
    return clone;
}

std::unique_ptr<TShapeFactory> MakeShapeFactory(TElectionCatalogue& catalogue,
                                                std::shared_ptr<TShippedShapes> shipped) {
    return std::make_unique<TShapeFactory>(catalogue, std::move(shipped));
}

} // namespace vm
