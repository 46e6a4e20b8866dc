#include "tipoeleccion.h"

namespace vm {

TTipoEleccion TipoEleccionFromCode(const QString& tipo) {
    if (tipo.size() < 3) return teIndefinido;
    switch (tipo[2].unicode()) {
    case u'A':
        return teAyuntamiento;
    case u'D':
        return tipo[0] == u'L' ? teDiputadosLocal : teDiputadosFederal;
    case u'G':
        return teGobernador;
    case u'P':
        return tePresidente;
    case u'S':
        return teSenadores;
    default:
        return teIndefinido;
    }
}

} // namespace vm
