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

namespace {

// The three columns with the most votes among `valid`, whose votes `voteOf`
// gives by index, with their votes.
template <class VoteOf>
TLugares rankValid(const TRSLVColumnList& valid, VoteOf voteOf, std::array<double, 3>& votes) {
    TLugares top{};
    votes = {};
    for (size_t c = 0; c < valid.size(); ++c) {
        TRSLVColumnasItem* column = valid[c];
        const double v = voteOf(c);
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

} // namespace

TLugares RankLugares(TRSLVResultadosServer& server, TSourceLevel level) {
    const TRSLVColumnList valid = server.GetValidCurrentColumns(level);
    std::array<double, 3> votes;
    return rankValid(
        valid, [&](size_t c) { return server.GetColumnAbsoluteValue(*valid[c], level); }, votes);
}

std::vector<TRankedPlace> RankLugaresAt(TRSLVResultadosServer& server, TSourceLevel level,
                                        std::span<const int> recNos, const QString& totalGroup) {
    std::vector<double> values;
    server.LevelValuesAt(server.SourceLevelToInteger(level), recNos, {totalGroup}, values);
    const size_t width = size_t(server.ActiveColumnsCount()) + 1;
    std::vector<TRankedPlace> places(recNos.size());
    TRSLVColumnList valid;
    std::vector<double> votes;
    for (size_t i = 0; i < places.size(); ++i) {
        const std::span<const double> row(values.data() + i * width, width);
        server.ValidColumnsOf(row.first(width - 1), valid, votes);
        places[i].Lugares = rankValid(
            valid, [&](size_t c) { return votes[c]; }, places[i].Votos);
        places[i].Total = row[width - 1];
    }
    return places;
}

} // namespace vm
