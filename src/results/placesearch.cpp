#include "placesearch.h"

#include <algorithm>
#include <set>

namespace vm {
namespace {

constexpr TSourceLevel kLevels[] = {slDistrital, slMunicipal, slSeccional};

bool isNumber(const QString& text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

} // namespace

QString TPlaceIndex::Fold(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing) out.append(c.toCaseFolded());
    return out;
}

TPlaceIndex::TPlaceIndex(TRSLVResultadosServer& server) {
    if (!server.Active()) return;
    const int recNo = server.RecNo();
    for (TSourceLevel level : kLevels) {
        if (server.SourceLevelToInteger(level) < 1) continue;
        TField* field = server.FieldBySourceLevel(level);
        if (!field) continue;
        std::set<int> seen;
        std::vector<TPlace> found;
        for (server.First(); !server.Eof(); server.Next()) {
            if (field->IsNull()) continue;
            const int key = field->AsInteger();
            if (key <= 0 || !seen.insert(key).second) continue;
            found.push_back({level, key, field->DisplayText()});
        }
        std::sort(found.begin(), found.end(),
                  [](const TPlace& a, const TPlace& b) { return a.Key < b.Key; });
        places_.insert(places_.end(), found.begin(), found.end());
    }
    if (recNo > 0) server.SetRecNo(recNo);
    for (const TPlace& p : places_)
        folded_.push_back(Fold(p.Name));
}

std::vector<TPlaceIndex::TPlace> TPlaceIndex::Find(const QString& query, int limit) const {
    const QString q = Fold(query.simplified());
    std::vector<TPlace> starts, inside;
    if (q.isEmpty()) return {};
    if (isNumber(q)) {
        bool ok = false;
        const int number = q.toInt(&ok);
        for (const TPlace& p : places_)
            if (ok && p.Key == number) starts.push_back(p);
    } else {
        for (size_t i = 0; i < places_.size(); ++i) {
            if (places_[i].Level == slSeccional) continue;
            const qsizetype at = folded_[i].indexOf(q);
            if (at < 0) continue;
            // A district's name follows its number ("Distrito 1. Quenvaro").
            const qsizetype nameAt =
                places_[i].Level == slDistrital ? folded_[i].indexOf(u'.') + 2 : 0;
            (at == 0 || at == nameAt ? starts : inside).push_back(places_[i]);
        }
    }
    starts.insert(starts.end(), inside.begin(), inside.end());
    if (int(starts.size()) > limit) starts.resize(size_t(std::max(limit, 0)));
    return starts;
}

} // namespace vm
