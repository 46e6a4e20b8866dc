// MapLayers: the shape layers of the map commands, cloned from the shipped
// containers under a folder as the thematic map asks for them by name, with
// the per-record data it asks for.  The layers follow an election's layer
// codes (ShapeLayerCodes); a name the codes do not cover has no layer.  It
// owns the shipped containers and the clones.
#pragma once

#include "carto/shapefactory.h"
#include "carto/shippedshapes.h"

#include <map>
#include <memory>
#include <utility>

namespace vm::cli {

class Args;
class TElectionInput;

// The layer codes of the input's election: its catalogue entry's (Plano,
// or type and year); without one, districts when the table has them,
// municipalities, head towns, and sections when the table has them.
QStringList ElectionLayerCodes(TElectionInput& input);
// --shapes, or the current atlas's shapes folder.
QString ShapesFolder(const Args& a);
// The title and source line the results window gives the election (the
// table's base name and none without a catalogue entry).
std::pair<QString, QString> ElectionLegendTexts(TElectionInput& input);

class MapLayers {
public:
    MapLayers(const QString& folder, const QStringList& codes) : shipped_(folder), codes_(codes) {}
    // The election's type and year choose its district layer.
    void setElection(const QString& tipo, int anio) {
        tipo_ = tipo;
        anio_ = anio;
    }
    TCDSESRIShape* get(const QString& name, int dataSize) {
        TCDSESRIShape* source = nullptr;
        if (name == QLatin1String("DISTRITO")) {
            source = ElectionDistrictLayer(shipped_, codes_, tipo_, anio_);
        } else if (const std::optional<TShippedShape> shape = ShippedShapeOfLayer(name, codes_)) {
            source = &shipped_.Get(*shape);
        }
        if (!source) return nullptr;
        auto& clone = clones_[name];
        if (!clone) clone = CloneShape(*source, uint32_t(dataSize));
        return clone.get();
    }

private:
    TShippedShapes shipped_;
    QStringList codes_;
    QString tipo_;
    int anio_ = 0;
    std::map<QString, std::unique_ptr<TCDSESRIShape>> clones_;
};

} // namespace vm::cli
