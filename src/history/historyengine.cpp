/*
 * Builds the history of one place across the elections of one office. Build gets the office's
 * elections from RequestElections, sums the place in each through cached TElectionSums, and turns
 * the sums into votes by field, folded through Fold or taken column by column. It ranks the top
 * three of each row, and AssembleColumns then merges the fields of all rows into one column list
 * in definition order. The engine also finds a place's previous election and names places. Sums
 * are cached by election key once made, so later builds reuse the indexed tables.
 */
#include "historyengine.h"

#include "data/atlas.h"

#include "data/clientdatasetfactory.h"
#include "results/columnaslist.h"
#include "results/districtnames.h"
#include "results/placenames.h"

#include <algorithm>
#include <cmath>

namespace vm {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double orZero(double value) {
    return std::isnan(value) ? 0.0 : value;
}

struct TOfficeText {
    TTipoEleccion office;
    const char* code;
    const char* name;
};

// The order of this table is the order in which Offices lists offices.
const TOfficeText kOffices[] = {
    {teGobernador, "G", "Gobernador"},      {teDiputadosLocal, "DL", "Diputados Locales"},
    {teAyuntamiento, "A", "Ayuntamientos"}, {tePresidente, "P", "Presidente"},
    {teSenadores, "S", "Senadores"},        {teDiputadosFederal, "DF", "Diputados Federales"},
};

// An ordinary election has O as the second letter of its type; any other letter marks an
// extraordinary one, and a code shorter than two letters counts as ordinary.
bool isExtraordinary(const TElection& e) {
    return e.type.size() >= 2 && e.type[1] != u'O';
}

using TVotes = TFieldVotes;

// Field names match ignoring case; null when the field has no entry.
double* votesOf(TVotes& votes, const QString& field) {
    for (auto& [name, value] : votes)
        if (name.compare(field, Qt::CaseInsensitive) == 0) return &value;
    return nullptr;
}

// Moves `amount` to `leader`, which joins the list when it had no column.
void credit(TVotes& votes, const QString& leader, double amount) {
    // A NaN balance (not on the ballot) counts as 0 before the amount is added.
    if (double* v = votesOf(votes, leader))
        *v = orZero(*v) + amount;
    else
        votes.emplace_back(leader, amount);
}

// Takes a party's votes away (they are credited elsewhere); a party that
// had no column that year still shows 0.
double takeAll(TVotes& votes, const QString& field) {
    // The 0 entry added for an absent party is what later gives it a column holding 0 in this row
    // instead of NaN.
    double* v = votesOf(votes, field);
    if (!v) {
        votes.emplace_back(field, 0.0);
        return 0.0;
    }
    const double taken = orZero(*v);
    *v = 0.0;
    return taken;
}

void removeField(TVotes& votes, const QString& field) {
    votes.erase(std::remove_if(votes.begin(), votes.end(),
                               [&](const auto& entry) {
                                   return entry.first.compare(field, Qt::CaseInsensitive) == 0;
                               }),
                votes.end());
}

} // namespace

THistoryEngine::THistoryEngine(std::vector<TElection> elections, TRSLVColumnasList& columns,
                               TClientDatasetFactory& tables, const TCoalitions& coalitions)
    : elections_(std::move(elections)), columns_(columns), tables_(tables),
      coalitions_(coalitions) {
    // Orders by year, then precedence; the sort is stable, so elections equal on both keep the
    // order they were given in.
    std::stable_sort(elections_.begin(), elections_.end(), [](const auto& a, const auto& b) {
        return std::tie(a.year, a.precedence) < std::tie(b.year, b.precedence);
    });
}

THistoryEngine::~THistoryEngine() = default;

TTipoEleccion THistoryEngine::OfficeFromCode(const QString& code) {
    for (const TOfficeText& o : kOffices)
        if (code.compare(QLatin1String(o.code), Qt::CaseInsensitive) == 0) return o.office;
    return teIndefinido;
}

QString THistoryEngine::OfficeCode(TTipoEleccion office) {
    for (const TOfficeText& o : kOffices)
        if (o.office == office) return QLatin1String(o.code);
    return {};
}

QString THistoryEngine::OfficeName(TTipoEleccion office) {
    for (const TOfficeText& o : kOffices)
        if (o.office == office) return QString::fromUtf8(o.name);
    return {};
}

std::vector<TTipoEleccion> THistoryEngine::Offices() const {
    std::vector<TTipoEleccion> offices;
    for (const TOfficeText& o : kOffices)
        if (!OfficeElections(o.office).empty()) offices.push_back(o.office);
    return offices;
}

std::vector<TElection> THistoryEngine::OfficeElections(TTipoEleccion office) const {
    std::vector<TElection> list;
    for (const TElection& e : elections_)
        if (TipoEleccionFromCode(e.type) == office) list.push_back(e);
    return list;
}

std::optional<TElection> THistoryEngine::PreviousElection(const TElection& election,
                                                          TSourceLevel level, int key) {
    // Finds the election by key in its office's list, which is in year order; if the key is not
    // there, at is the end and the walk starts from the last election.
    const std::vector<TElection> list = OfficeElections(TipoEleccionFromCode(election.type));
    auto at = std::find_if(list.begin(), list.end(),
                           [&](const TElection& e) { return e.key == election.key; });
    // Walks back: an ordinary election is always the answer, while an extraordinary one counts
    // only at municipal or section level and only if its table holds the place. A municipality an
    // earlier extraordinary election covered gets that election; any other municipality goes on to
    // the ordinary election before it.
    while (at != list.begin()) {
        --at;
        if (!isExtraordinary(*at)) return *at;
        if (level == slMunicipal || level == slSeccional)
            if (Sums(*at).Place(level, key)) return *at;
    }
    return std::nullopt;
}

// Unlike PreviousElection, this skips extraordinary elections whatever the place; when the
// election is not in the list, the result is the office's latest ordinary election.
std::optional<TElection> THistoryEngine::PreviousOrdinary(const TElection& election) const {
    const std::vector<TElection> list = OfficeElections(TipoEleccionFromCode(election.type));
    std::optional<TElection> previous;
    for (const TElection& e : list) {
        if (e.key == election.key) break;
        if (!isExtraordinary(e)) previous = e;
    }
    return previous;
}

TElectionSums& THistoryEngine::Sums(const TElection& election) {
    // The slot is filled on the first request and then kept, with its table taken from the
    // factory.
    std::unique_ptr<TElectionSums>& slot = sums_[election.key];
    if (!slot)
        slot = std::make_unique<TElectionSums>(election, tables_.GetClientDataSet(election.table),
                                               columns_);
    return *slot;
}

QString THistoryEngine::DistrictingOf(const TElection& election) const {
    return SelectDistrictNames(TipoEleccionFromCode(election.type), election.year);
}

// Only these pairs of office and level are single contests, so only there is the first-ranked
// party a winner.
bool THistoryEngine::IsContest(TTipoEleccion office, TSourceLevel level) const {
    switch (office) {
    case teGobernador:
    case teSenadores:
        return level == slEstatal;
    case teAyuntamiento:
        return level == slMunicipal;
    case teDiputadosLocal:
    case teDiputadosFederal:
        return level == slDistrital;
    default:
        return false;
    }
}

QString THistoryEngine::PlaceName(TSourceLevel level, int key, const QString& districting) {
    const TPlaceNames& places = TPlaceNames::Current();
    switch (level) {
    case slEstatal:
        return TAtlas::Current().Name();
    case slMunicipal:
        if (key >= 1 && key <= places.MunicipalityCount()) return places.Municipality(key);
        return QStringLiteral("Municipio %1").arg(key);
    case slDistrital:
        if (const TDistricting* d = places.Districting(districting)) {
            const QStringList names = DistrictNames(*d, places, false);
            // The key indexes the names directly, so index 0 is never used; a key outside the list
            // falls back to a numbered name.
            if (key >= 1 && key < names.size()) return names.at(key);
        }
        return QStringLiteral("Distrito %1").arg(key);
    case slSeccional: {
        QString name = QStringLiteral("Sección %1").arg(key);
        // The municipality comes from the latest election already summed that knows the section;
        // elections not yet summed are not consulted, so before any Build a section gets only its
        // number.
        for (auto e = elections_.rbegin(); e != elections_.rend(); ++e) {
            auto found = sums_.find(e->key);
            if (found == sums_.end()) continue;
            if (const int m = found->second->MunicipalityOfSection(key))
                return name + QStringLiteral(", ") + PlaceName(slMunicipal, m);
        }
        return name;
    }
    default:
        return {};
    }
}

THistoryColumn THistoryEngine::MakeColumn(const QString& field) const {
    THistoryColumn column;
    column.field = field;
    column.acronym = field;
    // With a definition, its field name replaces the requested spelling, and its acronym, header,
    // colour and type fill in, an empty acronym falling back to the field name; without one, the
    // acronym is the field itself.
    if (const TRSLVColumnasItem* d = columns_.GetRSLVColumnasByFieldName(field)) {
        column.field = d->FieldName();
        column.acronym = d->Acronimo().isEmpty() ? d->FieldName() : d->Acronimo();
        column.name = d->Encabezado();
        column.colour = d->Color();
        column.commonCandidacy = d->Tipo() == tcCandidaturaComun;
    }
    return column;
}

TVotes THistoryEngine::Fold(const std::vector<const TRSLVColumnasItem*>& columns,
                            const std::vector<double>& own, QStringList* notes,
                            QStringList* absorbed) const {
    // Starts from each ballot column's own votes, in column order.
    TVotes votes;
    for (size_t i = 0; i < columns.size(); ++i)
        votes.emplace_back(columns[i]->FieldName(), own.at(i));
    auto note = [&](const TRSLVColumnasItem& column, const QString& leader) {
        const QString acronym =
            column.Acronimo().isEmpty() ? column.FieldName() : column.Acronimo();
        const QString text = QStringLiteral("%1 → %2").arg(acronym, leader);
        if (notes && !notes->contains(text)) notes->append(text);
    };
    // A common candidacy's member sum goes to its first member.
    for (const TRSLVColumnasItem* column : columns) {
        if (column->Tipo() != tcCandidaturaComun) continue;
        const QStringList members = column->Miembros().split(u',', Qt::SkipEmptyParts);
        if (members.isEmpty()) continue;
        // The candidacy's own votes plus every member's, each member then left at 0. A candidacy
        // with 30 votes and members A (100) and B (20) leaves A with 150, B with 0, and no
        // candidacy column.
        double sum = orZero(*votesOf(votes, column->FieldName()));
        for (const QString& member : members) {
            sum += takeAll(votes, member.trimmed());
            // Only members after the first are marked absorbed; the first receives the sum, so its
            // column still means something.
            if (absorbed && member != members.first()) absorbed->append(member.trimmed());
        }
        removeField(votes, column->FieldName());
        credit(votes, members.first().trimmed(), sum);
        note(*column, members.first().trimmed());
    }
    // A listed coalition's votes go to its leading party.
    for (const TRSLVColumnasItem* column : columns) {
        const TCoalition* coalition = coalitions_.Find(column->FieldName());
        // Common candidacies were folded above and are skipped here, even when the file lists
        // them.
        if (!coalition || column->Tipo() == tcCandidaturaComun) continue;
        // The coalition's own votes plus its other parties'; the leader keeps its own votes and
        // receives the sum. A coalition with 100, leader A with 50 and other party B with 20 gives
        // A 170 and B 0.
        double sum = orZero(*votesOf(votes, column->FieldName()));
        for (const QString& other : coalition->others) {
            sum += takeAll(votes, other);
            if (absorbed) absorbed->append(other);
        }
        removeField(votes, column->FieldName());
        credit(votes, coalition->leader, sum);
        note(*column, coalition->leader);
    }
    // Fields without a definition, such as a leader named only in the coalitions file, rank after
    // every defined column.
    auto rank = [this](const QString& field) {
        const TRSLVColumnasItem* d = columns_.GetRSLVColumnasByFieldName(field);
        return d ? d->Index() : columns_.ColumnCount();
    };
    // Stable, so fields of equal rank keep the order in which they were added.
    std::stable_sort(votes.begin(), votes.end(),
                     [&](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
    return votes;
}

THistoryRow THistoryEngine::MakeRow(TElectionSums& sums, const THistoryRequest& request,
                                    const TPlaceVotes& place) const {
    THistoryRow row;
    row.election = sums.Election();
    row.extraordinary = sums.Extraordinary();
    row.rollBased = sums.RollBased();
    row.contest = IsContest(request.office, request.level);
    row.registered = place.registered;
    row.total = place.total;
    row.valid = place.valid;
    // Participation is total votes over registered voters; NaN when the register sums to zero.
    row.participation = place.registered > 0 ? place.total / place.registered : kNaN;
    return row;
}

namespace {

// The three greatest, ties to the earlier; nothing with no votes ranks.
std::array<THistoryRank, 3> topThree(std::vector<THistoryRank> candidates) {
    // !(votes > 0) also drops NaN, so a party not on the ballot never ranks.
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [](const THistoryRank& r) { return !(r.votes > 0); }),
                     candidates.end());
    // Stable descending sort: between equal votes the earlier candidate stays first.
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const THistoryRank& a, const THistoryRank& b) { return a.votes > b.votes; });
    // Ranks left unfilled keep an empty field and NaN votes.
    std::array<THistoryRank, 3> ranks{};
    for (size_t i = 0; i < ranks.size() && i < candidates.size(); ++i)
        ranks[i] = candidates[i];
    return ranks;
}

} // namespace

std::vector<TElection> THistoryEngine::RequestElections(const THistoryRequest& request,
                                                        THistory& history) const {
    history.officeName = OfficeName(request.office);
    // An office missing from kOffices has no name, and the request fails here.
    if (history.officeName.isEmpty()) throw EHistoryError(QStringLiteral("Cargo desconocido"));
    std::vector<TElection> elections = OfficeElections(request.office);
    if (elections.empty())
        throw EHistoryError(
            QStringLiteral("El catálogo no tiene elecciones de %1").arg(history.officeName));
    if (request.level != slEstatal && request.level != slDistrital &&
        request.level != slMunicipal && request.level != slSeccional)
        throw EHistoryError(QStringLiteral("La historia se da por estado, distrito, municipio o "
                                           "sección"));
    if (request.level == slDistrital) {
        if (request.office == teAyuntamiento)
            throw EHistoryError(
                QStringLiteral("Las elecciones de Ayuntamientos no tienen nivel distrital"));
        // With no districting requested, districts follow that of the office's latest election,
        // the last in the list since it is in year order.
        history.districting =
            request.districting.isEmpty() ? DistrictingOf(elections.back()) : request.districting;
        QStringList known;
        for (const TElection& e : elections)
            if (!known.contains(DistrictingOf(e))) known << DistrictingOf(e);
        if (!known.contains(history.districting))
            throw EHistoryError(
                QStringLiteral("Distritación desconocida \"%1\": las elecciones de %2 usan %3")
                    .arg(history.districting, history.officeName,
                         known.join(QStringLiteral(", "))));
    }
    // Districts keep to one districting; the state and the districts never
    // take the extraordinary election.
    const bool placeLevel = request.level == slMunicipal || request.level == slSeccional;
    // Districts drop elections of other districtings; the state and district levels drop
    // extraordinary elections, which the municipal and section levels keep.
    std::erase_if(elections, [&](const TElection& e) {
        return (request.level == slDistrital && DistrictingOf(e) != history.districting) ||
               (isExtraordinary(e) && !placeLevel);
    });
    return elections;
}

// Ranks entries as they stood on the ballot: each party that is not a member of a common
// candidacy, with its own votes, then each common candidacy with its own votes plus its members'.
std::vector<THistoryRank> THistoryEngine::OwnCandidates(const TElectionSums& sums,
                                                        const TPlaceVotes& place) const {
    const auto& columns = sums.Columns();
    QStringList members;
    for (const TRSLVColumnasItem* column : columns)
        if (column->Tipo() == tcCandidaturaComun)
            members << column->Miembros().split(u',', Qt::SkipEmptyParts);
    std::vector<THistoryRank> candidates;
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i]->EsPartido() && !members.contains(columns[i]->FieldName()))
            candidates.push_back({columns[i]->FieldName(),
                                  MakeColumn(columns[i]->FieldName()).acronym, columns[i]->Color(),
                                  place.votes[i]});
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i]->Tipo() != tcCandidaturaComun) continue;
        // Members without votes add 0; the candidacy's own votes are used as they stand.
        double sum = place.votes[i];
        for (const QString& member : columns[i]->Miembros().split(u',', Qt::SkipEmptyParts))
            for (size_t m = 0; m < columns.size(); ++m)
                if (columns[m]->FieldName().compare(member.trimmed(), Qt::CaseInsensitive) == 0)
                    sum += orZero(place.votes[m]);
        candidates.push_back({columns[i]->FieldName(), MakeColumn(columns[i]->FieldName()).acronym,
                              columns[i]->Color(), sum});
    }
    return candidates;
}

void THistoryEngine::AssembleColumns(THistory& history,
                                     const std::vector<TFieldVotes>& rowVotes) const {
    // Collects every field with a number in at least one row; a field that is NaN in every row
    // gets no column.
    std::vector<std::pair<int, QString>> fields;
    for (const TVotes& votes : rowVotes)
        for (const auto& [field, v] : votes) {
            if (std::isnan(v)) continue;
            const TRSLVColumnasItem* d = columns_.GetRSLVColumnasByFieldName(field);
            const int rank = d ? d->Index() : columns_.ColumnCount();
            // Clang before 16 refuses a lambda that captures a structured
            // binding (which C++20 allows), so it captures a plain reference.
            const QString& name = field;
            // Duplicates are found ignoring case, and the first spelling met is the one kept.
            if (std::none_of(fields.begin(), fields.end(), [&](const auto& f) {
                    return f.second.compare(name, Qt::CaseInsensitive) == 0;
                }))
                fields.emplace_back(rank, field);
        }
    // Definition order, with undefined fields last; the sort is stable, so those keep the order in
    // which they were first seen.
    std::stable_sort(fields.begin(), fields.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [rank, field] : fields)
        history.columns.push_back(MakeColumn(field));
    for (size_t r = 0; r < history.rows.size(); ++r) {
        THistoryRow& row = history.rows[r];
        // Starting from NaN keeps a column that is missing from a year's votes at NaN in that row.
        row.votes.assign(history.columns.size(), kNaN);
        for (const auto& [field, v] : rowVotes[r]) {
            const int c = history.ColumnIndex(field);
            if (c >= 0) row.votes[size_t(c)] = v;
        }
    }
}

THistory THistoryEngine::Build(const THistoryRequest& request) {
    THistory history;
    history.request = request;
    std::vector<TFieldVotes> rowVotes;
    std::vector<QStringList> rowAbsorbed;
    // Elections whose table lacks the place are skipped rather than shown as empty rows.
    for (const TElection& e : RequestElections(request, history)) {
        TElectionSums& sums = Sums(e);
        const std::optional<TPlaceVotes> place = sums.Place(request.level, request.key);
        if (!place) continue;
        THistoryRow row = MakeRow(sums, request, *place);
        TVotes votes;
        std::vector<THistoryRank> candidates;
        QStringList absorbed;
        // Folded rows rank the folded fields, so a coalition's votes rank under its leader;
        // unfolded rows rank each ballot entry through OwnCandidates.
        if (request.folded) {
            votes = Fold(sums.Columns(), place->votes, &history.foldNotes, &absorbed);
            for (const auto& [field, v] : votes) {
                const THistoryColumn c = MakeColumn(field);
                candidates.push_back({c.field, c.acronym, c.colour, v});
            }
        } else {
            for (size_t i = 0; i < sums.Columns().size(); ++i)
                votes.emplace_back(sums.Columns()[i]->FieldName(), place->votes[i]);
            candidates = OwnCandidates(sums, *place);
        }
        row.ranks = topThree(std::move(candidates));
        history.rows.push_back(std::move(row));
        rowVotes.push_back(std::move(votes));
        rowAbsorbed.push_back(std::move(absorbed));
    }
    // Named after the loop, so a section's name can use the sums just loaded.
    history.placeName = PlaceName(request.level, request.key, history.districting);
    if (history.rows.empty())
        throw EHistoryError(QStringLiteral("No hay resultados de %1 en las elecciones de %2")
                                .arg(history.placeName, history.officeName));
    // Columns exist only once every row is read, so the inCoalition flags are set afterwards by
    // looking up each absorbed field's column.
    AssembleColumns(history, rowVotes);
    for (size_t r = 0; r < history.rows.size(); ++r) {
        THistoryRow& row = history.rows[r];
        row.inCoalition.assign(history.columns.size(), false);
        for (const QString& field : rowAbsorbed[r]) {
            // An absorbed field that has no column is skipped.
            const int c = history.ColumnIndex(field);
            if (c >= 0) row.inCoalition[size_t(c)] = true;
        }
    }
    return history;
}

} // namespace vm
