// The data module on the data the build generates: its catalogue, its shape
// datasets through the shape cache and its election tables; for the window
// tests and the screenshot programs.
#pragma once

#include "carto/shapefactory.h"
#include "carto/shippedshapes.h"
#include "data/clientdatasetfactory.h"
#include "results/datamodule.h"

#include <memory>

namespace vm::test {

inline void UseShippedData(TTarvDataMod& dm) {
    dm.SetShapeCache(MakeShapeFactory(
        dm.Catalogue(), std::make_shared<TShippedShapes>(QStringLiteral(VELMARIN_SHIPPED_SHAPES))));
    ClientDatasetFactory().Clear();
    ClientDatasetFactory().SetFolder(QStringLiteral(VELMARIN_SHIPPED_ATLAS "/db"));
}

} // namespace vm::test
