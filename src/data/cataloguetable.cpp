#include "cataloguetable.h"

#include "dataset/clientdataset.h"
#include "dataset/packets.h"

namespace vm {

namespace {

void addField(TClientDataSet& table, const char* name, TFieldType type, int size = 0) {
    TFieldDef def;
    def.name = QLatin1String(name);
    def.type = type;
    def.size = size;
    table.FieldDefs().push_back(def);
}

} // namespace

void CreateCatalogueTable(TClientDataSet& catalogue) {
    addField(catalogue, "Key", TFieldType::ftInteger);
    addField(catalogue, "Anio", TFieldType::ftInteger);
    addField(catalogue, "Tipo", TFieldType::ftString, 8);
    addField(catalogue, "Precedencia", TFieldType::ftSmallint);
    addField(catalogue, "Grupo", TFieldType::ftString, 2);
    addField(catalogue, "NombreTabla", TFieldType::ftString, 32);
    addField(catalogue, "IndexFields", TFieldType::ftString, 40);
    addField(catalogue, "Descripcion", TFieldType::ftString, 40);
    addField(catalogue, "Comentarios", TFieldType::ftMemo);
    addField(catalogue, "Plano", TFieldType::ftString, 10);
    addField(catalogue, "Orden", TFieldType::ftString, 60);
    catalogue.CreateDataSet();
    // Column numbers are 1-based; 0x8000 marks a descending column.
    std::vector<TPacketParam>& params = catalogue.Records()->Params();
    params.push_back(
        PacketParamFromText(QStringLiteral("DEFAULT_ORDER"), QStringLiteral("32770 4")));
    params.push_back(PacketParamFromText(QStringLiteral("PRIMARY_KEY"), QStringLiteral("2 4")));
    params.push_back(PacketParamFromText(QStringLiteral("UNIQUE_KEY"), QStringLiteral("2 4")));
    params.push_back(PacketParamFromText(QStringLiteral("LCID"), QStringLiteral("1034")));
    params.push_back(PacketParamFromText(
        QStringLiteral("BackwardsIndex"),
        QStringLiteral("Fields=Anio;Precedencia DescFields=Anio Options=ixPrimary,ixUnique"),
        QStringLiteral("string")));
    params.push_back(
        PacketParamFromText(QStringLiteral("ForwardIndex"),
                            QStringLiteral("Fields=Anio;Precedencia Options=ixPrimary,ixUnique"),
                            QStringLiteral("string")));
}

} // namespace vm
