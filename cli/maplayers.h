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
    TCDSESRIShape* get(const QString& name, int dataSize) {
        const std::optional<TShippedShape> shape = ShippedShapeOfLayer(name, codes_);
        if (!shape) return nullptr;
        auto& clone = clones_[name];
        if (!clone) clone = CloneShape(shipped_.Get(*shape), uint32_t(dataSize));
        return clone.get();
    }

private:
    TShippedShapes shipped_;
    QStringList codes_;
    std::map<QString, std::unique_ptr<TCDSESRIShape>> clones_;
};

} // namespace vm::cli
