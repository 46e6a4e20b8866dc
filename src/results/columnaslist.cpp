#include "columnaslist.h"

#include "columnasitemgroup.h"

namespace vm {

// The count is taken before the loop so that the member sums added here are
// not visited.  Writing the acronym first names the new definition after it
// through the filling rules; the field name and name written later replace
// that for good.  Member sums add to no group total: their votes are already
// counted through the candidacy and its parties.
void TRSLVColumnasList::CreateCandComSumItems() {
    const int count = columnas_.Count();
    for (int i = 0; i < count; ++i) {
        TRSLVColumnasItem& source = columnas_.Items(i);
        if (source.Tipo() != tcCandidaturaComun) continue;
        TRSLVColumnasItemGroup& group = columnas_.AddGroup();
        group.SetAcronimo(source.Acronimo());
        group.SetColor(source.Color());
        group.SetEncabezado(source.Encabezado());
        group.SetFieldName(QStringLiteral("SUMA_") + source.FieldName());
        group.SetGrouping(QString());
        group.SetImageIndex(source.ImageIndex());
        group.SetMiembros(source.FieldName() + u',' + source.Miembros());
        group.SetNombre(QStringLiteral("SUMA_") + source.Nombre());
        group.SetTipo(tcSumatoriaMiembros);
        group.SetGroupSource(&source);
    }
}

TRSLVColumnasItem* TRSLVColumnasList::GetRSLVColumnasByName(const QString& aName) const {
    for (int i = 0; i < columnas_.Count(); ++i) {
        TRSLVColumnasItem& item = columnas_.Items(i);
        if (item.Nombre().compare(aName, Qt::CaseInsensitive) == 0) return &item;
    }
    return nullptr;
}

TRSLVColumnasItem* TRSLVColumnasList::GetRSLVColumnasByFieldName(const QString& aFieldName) const {
    for (int i = 0; i < columnas_.Count(); ++i) {
        TRSLVColumnasItem& item = columnas_.Items(i);
        if (item.FieldName().compare(aFieldName, Qt::CaseInsensitive) == 0) return &item;
    }
    return nullptr;
}

} // namespace vm
