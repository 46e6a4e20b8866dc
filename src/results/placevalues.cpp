#include "placevalues.h"

#include "columnaslist.h"

namespace vm {

std::unique_ptr<TRSLVResultadosServer> MakeWholeMunicipalServer(TRSLVResultadosServer& server) {
    TField* dto = server.FieldBySourceLevel(slDistrital);
    TRSLVColumnasList* list = server.ColumnasList();
    if (!dto || !list || server.SourceLevelToInteger(slMunicipal) < 1) return nullptr;
    TRSLVColumnasItem* column = list->GetRSLVColumnasByFieldName(dto->FieldName());
    if (!column) return nullptr;
    const TOpciones saved = column->Opciones();
    column->SetOpciones(saved & ~TOpciones(opAgrupar));
    auto whole = std::make_unique<TRSLVResultadosServer>();
    try {
        whole->SetColumnasList(list);
        whole->SetSourceDataSet(server.SourceDataSet());
        whole->SetActive(true);
    } catch (...) {
        column->SetOpciones(saved);
        throw;
    }
    column->SetOpciones(saved);
    return whole;
}

TLugares RankLugares(TRSLVResultadosServer& server, TSourceLevel level) {
    TLugares top{};
    std::array<double, 3> votes{};
    for (TRSLVColumnasItem* column : server.GetValidCurrentColumns(level)) {
        const double v = server.GetColumnAbsoluteValue(*column, level);
        if (!(v > 0)) continue;
        for (size_t i = 0; i < top.size(); ++i) {
            if (top[i] && !(v > votes[i])) continue;
            for (size_t j = top.size() - 1; j > i; --j) {
                top[j] = top[j - 1];
                votes[j] = votes[j - 1];
            }
            top[i] = column;
            votes[i] = v;
            break;
        }
    }
    return top;
}

} // namespace vm
