/*
 * Writes the election catalogue: one record per election, in the order given, filled from the
 * TElection fields, then saved as an XML packet.
 */
#include "cataloguefile.h"

#include "data/cataloguetable.h"
#include "dataset/clientdataset.h"

namespace vm::gen {

void WriteCatalogue(const std::vector<TElection>& elections, const QString& fileName) {
    TClientDataSet catalogue;
    CreateCatalogueTable(catalogue);
    for (const TElection& e : elections) {
        catalogue.Append();
        catalogue.FieldByName(QStringLiteral("Key")).SetAsInteger(e.key);
        catalogue.FieldByName(QStringLiteral("Anio")).SetAsInteger(e.year);
        catalogue.FieldByName(QStringLiteral("Tipo")).SetAsString(e.tipo);
        catalogue.FieldByName(QStringLiteral("Precedencia")).SetAsInteger(e.precedence);
        catalogue.FieldByName(QStringLiteral("Grupo")).SetAsString(e.grupo);
        catalogue.FieldByName(QStringLiteral("NombreTabla")).SetAsString(e.table);
        // Holds KeyFields joined by semicolons, e.g. Distrito;Municipio;Seccion;CveCasilla for a
        // booth-level deputies table.
        catalogue.FieldByName(QStringLiteral("IndexFields")).SetAsString(e.KeyFields().join(u';'));
        catalogue.FieldByName(QStringLiteral("Descripcion")).SetAsString(e.description);
        catalogue.FieldByName(QStringLiteral("Comentarios")).SetAsString(e.comments);
        // Plano is assigned only when planoOf produced a layer list; otherwise the field stays
        // unset.
        if (!e.plano.isEmpty()) catalogue.FieldByName(QStringLiteral("Plano")).SetAsString(e.plano);
        catalogue.FieldByName(QStringLiteral("Orden")).SetAsString(e.orden);
        catalogue.Post();
    }
    catalogue.SaveToFile(fileName, TDataPacketFormat::dfXML);
}

} // namespace vm::gen
