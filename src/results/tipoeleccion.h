// The kind of office an election is for, and its reading from the
// catalogue's positional type code ("LOD": local, ordinary, deputies).
#pragma once

#include <QString>

namespace vm {

enum TTipoEleccion {
    teIndefinido,
    teAyuntamiento,
    teDiputadosLocal,
    teDiputadosFederal,
    tePresidente,
    teSenadores,
    teGobernador,
};

// Position 3 names the office; "D" is local or federal by position 1.  A code
// too short for a position does not match at it.
TTipoEleccion TipoEleccionFromCode(const QString& tipo);

} // namespace vm
