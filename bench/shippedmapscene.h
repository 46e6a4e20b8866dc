// The shipped election a map benchmark draws (TShippedElectionScene) with a
// shape source that clones the shipped datasets of the layers named, as the
// shape cache does, and the plain reference layers.
#pragma once

#include "carto/render/layeredimage.h"
#include "carto/render/shapelayer.h"
#include "carto/render/thematicmap.h"

#include "shippedelectionscene.h"

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace vm::bench {

struct TShippedMapScene : TShippedElectionScene {
    using TLayer = std::pair<const char*, TShippedShape>;

    TShippedMapScene(const char* layerCode, std::vector<TLayer> layers)
        : TShippedElectionScene(layerCode), layers_(std::move(layers)) {}

    // The layers of the map tab for an election with districts: state,
    // districts, municipalities and head towns.
    static std::vector<TLayer> DistrictMapLayers() {
        return {{"ESTADO", TShippedShape::ssEstatal},
                {"DISTRITO", TShippedShape::ssDtosLoc},
                {"MUNICIPIO", TShippedShape::ssMunicipios},
                {"CABECERA_MUNICIPAL", TShippedShape::ssCabecera}};
    }

    // A fresh clone of the layer's dataset for every request; the scene
    // keeps them.
    TThematicMap::TShapeSource source() {
        return [this](const QString& name, int dataSize) -> TCDSESRIShape* {
            for (const auto& [n, s] : layers_)
                if (name == QLatin1String(n)) {
                    clones.push_back(CloneShape(shipped.Get(s), uint32_t(dataSize)));
                    return clones.back().get();
                }
            return nullptr;
        };
    }

    // The reference of a map benchmark: the shipped datasets in fixed
    // colours (`filled` in a light blue, the others outlines only) on image.
    void addPlain(std::initializer_list<TShippedShape> shapes, TShippedShape filled,
                  TLayeredImage& image) {
        for (TShippedShape s : shapes) {
            plain.push_back(CloneShape(shipped.Get(s), 4));
            TCDSESRIShape& ds = *plain.back();
            ds.SetFillColor(s == filled ? 0xFE80C0E0 : 0);
            SetShapeImage(ds, &image);
            ds.SetVisible(true);
        }
    }

    std::vector<std::unique_ptr<TCDSESRIShape>> clones, plain;

private:
    std::vector<TLayer> layers_;
};

} // namespace vm::bench
