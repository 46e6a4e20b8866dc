#include "placebooths.h"

#include "commatext.h"

#include <vector>

namespace vm {
namespace {

const QString kValidGroup = QStringLiteral("VotVal");

int slotOf(TSourceLevel level) {
    return level == slDistrital ? 0 : level == slMunicipal ? 1 : level == slSeccional ? 2 : -1;
}

// The table's fields that count as valid votes.
std::vector<TField*> validFields(TRSLVResultadosServer& server, TClientDataSet& table) {
    std::vector<TField*> fields;
    for (int i = 0; i < server.ActiveColumnsCount(); ++i) {
        const TRSLVColumnasItem& column = server.GetActiveColumns(i);
        if (!SplitCommaText(column.Grouping()).contains(kValidGroup, Qt::CaseInsensitive)) continue;
        if (TField* field = table.FindField(column.FieldName())) fields.push_back(field);
    }
    return fields;
}

} // namespace

bool TPlaceBooths::IsSpecialBooth(int64_t cveCasilla) {
    return cveCasilla >= 0 && cveCasilla <= 0xFFFF && (cveCasilla >> 8) == 1;
}

TPlaceBooths::TPlaceBooths(TRSLVResultadosServer& server) {
    TClientDataSet* table = server.SourceDataSet();
    if (!table || !table->Active()) return;
    const std::vector<TField*> valid = validFields(server, *table);
    const std::array<TField*, 3> keys = {
        table->FindField(TRSLVResultadosServer::GetFieldNameBySourceLevel(slDistrital)),
        table->FindField(TRSLVResultadosServer::GetFieldNameBySourceLevel(slMunicipal)),
        table->FindField(TRSLVResultadosServer::GetFieldNameBySourceLevel(slSeccional))};
    TField* booth = table->FindField(TRSLVResultadosServer::GetFieldNameBySourceLevel(slCasilla));
    // A cursor of our own, so that the caller's stays where it is.
    TClientDataSet cursor;
    cursor.CloneCursor(*table, true);
    const auto fieldOf = [&](TField* f) { return f ? cursor.FindField(f->FieldName()) : nullptr; };
    std::vector<TField*> votes;
    for (TField* f : valid)
        votes.push_back(fieldOf(f));
    const std::array<TField*, 3> key = {fieldOf(keys[0]), fieldOf(keys[1]), fieldOf(keys[2])};
    TField* cve = fieldOf(booth);
    for (cursor.First(); !cursor.Eof(); cursor.Next()) {
        const bool special = cve && !cve->IsNull() && IsSpecialBooth(cve->AsLargeInt());
        double sum = 0;
        if (!special)
            for (TField* f : votes)
                if (f && !f->IsNull()) sum += f->AsFloat();
        for (size_t s = 0; s < key.size(); ++s) {
            if (!key[s] || key[s]->IsNull()) continue;
            TPlace& place = places_[s][key[s]->AsInteger()];
            place.ordinaryValid += sum;
            place.special = place.special || special;
        }
    }
}

const TPlaceBooths::TPlace* TPlaceBooths::Find(TSourceLevel level, int key) const {
    const int slot = slotOf(level);
    if (slot < 0) return nullptr;
    const auto it = places_[size_t(slot)].constFind(key);
    return it == places_[size_t(slot)].cend() ? nullptr : &*it;
}

double TPlaceBooths::OrdinaryValidVotes(TSourceLevel level, int key) const {
    const TPlace* place = Find(level, key);
    return place ? place->ordinaryValid : 0;
}

bool TPlaceBooths::HasSpecialBooths(TSourceLevel level, int key) const {
    const TPlace* place = Find(level, key);
    return place && place->special;
}

} // namespace vm
