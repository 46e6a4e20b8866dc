// The catalogue key of the latest election of one type, for the tests and
// screenshots that open a real election of the shipped data; -1 when the
// catalogue has none.
#pragma once

#include "results/datamodule.h"
#include "results/tipoeleccion.h"

namespace vm::test {

inline int LatestElectionKey(TTarvDataMod& dm, TTipoEleccion type) {
    int key = -1, year = 0;
    TClientDataSet& catalogue = dm.cdsTablesIndex();
    for (catalogue.First(); !catalogue.Eof(); catalogue.Next())
        if (dm.GetTipoEleccion(-1) == type && dm.GetAnioAsInt(-1) > year) {
            year = dm.GetAnioAsInt(-1);
            key = dm.Catalogue().GetKey(-1);
        }
    return key;
}

} // namespace vm::test
