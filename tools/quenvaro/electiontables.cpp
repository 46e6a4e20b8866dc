/*
 * Generates the synthetic result table of one election from the map's sections. The constructor
 * precomputes per-year weights for spreading the registered voters and the most urban section of
 * each district. Write lays out the fields, takes rows from BoothRows (from 1991) or AggregateRows
 * (before 1991) and saves the table. Both row builders call Cast. Cast turns voters into turnout,
 * null, unregistered and party votes, drawing from noise fields and from streams keyed by seed,
 * election key, section and booth, so a given seed reproduces every table.
 */
#include "electiontables.h"

#include "data/superclientdataset.h"
#include "results/columnaslist.h"
#include "results/definitionsloader.h"

#include "core/errors.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace vm::gen {

namespace {

constexpr int kFirstYear = 1977, kLastYear = 2012;

double clamp(double v, double lo, double hi) {
    return std::max(lo, std::min(hi, v));
}

// Voters per booth: a booth serves fewer voters in the early years.
int boothCapacity(int year) {
    // 470 voters per booth in 1991, rising by 5 a year to 575 in 2012.
    return 470 + 5 * (year - 1991);
}

double baseTurnout(const TElection& e) {
    struct TYear {
        int year;
        double turnout;
    };
    static const TYear kFederal[] = {{1979, .52}, {1982, .68}, {1985, .50}, {1988, .52},
                                     {1991, .62}, {1994, .76}, {1997, .57}, {2000, .64},
                                     {2003, .42}, {2006, .59}, {2009, .45}, {2012, .63}};
    // A federal year missing from the table falls through to the local rates below.
    if (!e.IsLocal())
        for (const TYear& y : kFederal)
            if (y.year == e.year) return y.turnout;
    if (e.office == TOffice::Gobernador) return e.year < 1991 ? .60 : .55;
    return e.year < 1991 ? .58 : .50;
}

// Urban voters lean to the right-of-centre opposition, rural ones to the
// old ruling party.
double urbanLean(TFamily family) {
    switch (family) {
    case TFamily::Pan:
        return 0.8;
    case TFamily::Pri:
        return -0.6;
    case TFamily::Left:
        return 0.2;
    default:
        return 0.0;
    }
}

// Integer votes from shares: floors first, then the largest remainders.
void apportion(int total, const std::vector<double>& shares, std::vector<int>& out) {
    double sum = 0;
    for (double s : shares)
        sum += s;
    std::vector<std::pair<double, size_t>> rest;
    int given = 0;
    out.assign(shares.size(), 0);
    for (size_t i = 0; i < shares.size(); ++i) {
        const double exact = sum > 0 ? total * shares[i] / sum : 0;
        out[i] = int(std::floor(exact));
        given += out[i];
        rest.emplace_back(-(exact - out[i]), i);
    }
    // Remainders are negated so the largest come first, with ties going to the lower index. For
    // example, 10 votes over shares 1,1,1 floor to 3,3,3, and the last vote goes to index 0. If
    // every share is zero, the total is dealt out one by one.
    std::sort(rest.begin(), rest.end());
    for (size_t i = 0; given < total && !rest.empty(); i = (i + 1) % rest.size(), ++given)
        ++out[rest[i].second];
}

} // namespace

TElectionTables::TElectionTables(const TQuenvaroMap& map, const TDistrictings& districtings,
                                 uint64_t seed)
    : map_(map), districtings_(districtings), seed_(seed), pan_(seed, "field-pan"),
      left_(seed, "field-left"), other_(seed, "field-other"), turnout_(seed, "field-turnout"),
      nulls_(seed, "field-nulls"), drift_(seed, "field-drift") {
    for (int year = kFirstYear; year <= kLastYear; ++year) {
        double sum = 0;
        for (const TMapSection& s : map_.Sections())
            sum += s.population * std::exp((0.25 + 0.9 * s.urban) * (year - kLastYear) / 35.0);
        yearWeightSum_.push_back(sum);
    }
    // On ties the first section is kept. A district without sections keeps 0.
    specialSections_.assign(TQuenvaroMap::kDistricts, 0);
    std::vector<double> best(TQuenvaroMap::kDistricts, -1);
    for (const TMapSection& s : map_.Sections())
        if (s.urban > best[size_t(s.district - 1)]) {
            best[size_t(s.district - 1)] = s.urban;
            specialSections_[size_t(s.district - 1)] = s.number;
        }
}

int TElectionTables::Registered(const TMapSection& s, int year) const {
    // The state total grows geometrically from 1.45 million in 1977 to 2.75 million in 2012. Each
    // section takes its weight's share, so the sections add up to the total up to rounding.
    const double state = 1.45e6 * std::pow(2.75 / 1.45, (year - kFirstYear) / 35.0);
    const double weight =
        s.population * std::exp((0.25 + 0.9 * s.urban) * (year - kLastYear) / 35.0);
    return int(std::lround(state * weight / yearWeightSum_[size_t(year - kFirstYear)]));
}

// A family's field drifts slowly: two noise layers blended by the year.
double TElectionTables::Field(TFamily family, QPointF p, int year) const {
    // t runs from 0 to 1.3, so Pan and Left move from their own layer toward the drift layer,
    // which is read at an offset per family. The Pri field is a fixed mix of both layers and does
    // not drift.
    const double t = (year - kFirstYear) / 35.0 * 1.3;
    const double drift = drift_.At(p.x() + 1e6 * int(family), p.y(), 50000.0);
    switch (family) {
    case TFamily::Pan:
        return std::cos(t) * pan_.At(p.x(), p.y(), 70000.0) + std::sin(t) * drift;
    case TFamily::Left:
        return std::cos(t) * left_.At(p.x(), p.y(), 60000.0) + std::sin(t) * drift;
    case TFamily::Pri:
        return -0.6 * (pan_.At(p.x(), p.y(), 70000.0) + left_.At(p.x(), p.y(), 60000.0));
    default:
        return other_.At(p.x(), p.y(), 40000.0);
    }
}

// The votes of `voters` registered voters at section s (or, with
// fixedVoters, of that many voters cast in a special booth).
void TElectionTables::Cast(const TElection& e, const TMapSection& s, int voters, bool fixedVoters,
                           uint64_t booth, std::vector<int>& votes) const {
    // The local stream is shared by all booths of a section, council by all sections of a
    // municipality, and rng differs per booth. Each draw advances its stream, so reordering the
    // draws changes every vote.
    TRandom local(seed_, "section-votes", uint64_t(e.key) * 100000 + uint64_t(s.number));
    TRandom council(seed_, "municipal-votes", uint64_t(e.key) * 1000 + uint64_t(s.municipality));
    TRandom rng(seed_, "booth-votes",
                (uint64_t(e.key) * 100000 + uint64_t(s.number)) * 1000 + booth);
    const QPointF p = s.centre;
    double turnout = baseTurnout(e) + 0.07 * turnout_.At(p.x(), p.y(), 45000.0) -
                     0.05 * (s.urban - 0.3) + 0.03 * rng.Normal();
    turnout = clamp(turnout, 0.36, 0.79);
    // Fixed voters are already votes cast. Otherwise turnout applies: 500 registered at 0.6 cast
    // 300.
    const int cast = fixedVoters ? voters : int(std::lround(voters * turnout));
    double nullRate = 0.028 + 0.01 * nulls_.At(p.x(), p.y(), 30000.0) +
                      (e.year < 1991 ? 0.006 : 0) + 0.004 * rng.Normal();
    nullRate = clamp(nullRate, 0.011, 0.049);
    const int nulos = int(std::lround(cast * nullRate));
    const int noReg = int(std::lround(cast * 0.002 * rng.Unit()));
    std::vector<double> shares;
    std::vector<size_t> parties;
    for (size_t c = 0; c < e.ballot.size(); ++c) {
        const TBallotColumn& col = e.ballot[c];
        // Candidacies are skipped because their strength is 0, whose logarithm is minus infinity.
        // Their votes come only from the transfer below.
        if (!col.members.isEmpty()) continue;
        // apportion normalizes these weights, so only their ratios matter.
        double u = std::log(col.strength) + 0.45 * Field(col.family, p, e.year) +
                   urbanLean(col.family) * (s.urban - 0.3) + 0.15 * local.Normal() +
                   0.06 * rng.Normal();
        if (e.office == TOffice::Ayuntamiento) u += 0.3 * council.Normal();
        shares.push_back(std::exp(u));
        parties.push_back(c);
    }
    std::vector<int> split;
    apportion(cast - nulos - noReg, shares, split);
    // One slot per ballot column, then unregistered and null votes.
    votes.assign(e.ballot.size() + 2, 0);
    for (size_t i = 0; i < parties.size(); ++i)
        votes[parties[i]] = split[i];
    // Ballots marked for several members of a common candidacy count apart.
    for (size_t c = 0; c < e.ballot.size(); ++c)
        for (const QString& member : e.ballot[c].members)
            for (size_t m = 0; m < e.ballot.size(); ++m)
                if (e.ballot[m].field == member) {
                    // Each member gives its candidacy between 0 and 10 percent of its votes, about
                    // 4 percent. At 0.04, 1000 PRI votes move 40. Totals are kept.
                    const int moved = int(votes[m] * clamp(0.04 + 0.015 * rng.Normal(), 0.0, 0.1));
                    votes[m] -= moved;
                    votes[c] += moved;
                }
    votes[e.ballot.size()] = noReg;
    votes[e.ballot.size() + 1] = nulos;
}

std::vector<TElectionTables::TRow> TElectionTables::BoothRows(const TElection& e) const {
    std::vector<TRow> rows;
    const int capacity = boothCapacity(e.year);
    const bool countingTables =
        e.office == TOffice::Presidente && (e.year == 2006 || e.year == 2012);
    auto add = [&](const TMapSection& s, int district, int key, int registered, int cast) {
        TRow row{district, s.municipality, s.number, key, true, registered, {}};
        TRandom rng(seed_, "installed",
                    (uint64_t(e.key) * 100000 + uint64_t(s.number)) * 100000 + uint64_t(key));
        // Booths with fixed votes are always installed. Others fail to install with probability
        // 0.0015 and then report zeros.
        row.installed = cast > 0 || rng.Unit() >= 0.0015;
        if (row.installed)
            Cast(e, s, cast > 0 ? cast : registered, cast > 0, uint64_t(key), row.votes);
        else
            row.votes.assign(e.ballot.size() + 2, 0);
        rows.push_back(std::move(row));
    };
    for (const TMapSection& s : map_.Sections()) {
        if (!e.municipalities.empty() && std::find(e.municipalities.begin(), e.municipalities.end(),
                                                   s.municipality) == e.municipalities.end())
            continue;
        const int district = e.HasDistrict() ? districtings_.District(e.districting, s.number) : 0;
        const int registered = Registered(s, e.year);
        // Dispersed rural settlements keep their extraordinary booths over the years.
        TRandom layout(seed_, "extraordinary", uint64_t(s.number));
        const double extraordinaryShare =
            s.urban < 0.03 && layout.Unit() < 0.07 ? layout.Uniform(0.15, 0.35) : 0.0;
        const int extraordinary = int(std::lround(registered * extraordinaryShare));
        const int main = registered - extraordinary;
        // The booth count rounds up, and the remainder goes to the first booths. 1000 voters at
        // capacity 470 give booths of 334, 333 and 333.
        const int booths = std::max(1, (main + capacity - 1) / capacity);
        for (int i = 0; i < booths; ++i)
            add(s, district, i, main / booths + (i < main % booths ? 1 : 0), 0);
        if (extraordinary > 0) {
            const int parts = std::max(1, (extraordinary + capacity - 1) / capacity);
            for (int j = 0; j < parts; ++j)
                add(s, district, 0x200 | j,
                    extraordinary / parts + (j < extraordinary % parts ? 1 : 0), 0);
        }
        TRandom transit(seed_, "special", uint64_t(e.key) * 100000 + uint64_t(s.number));
        // The special booths sit at the most urban section of the map district, not of the
        // election's districting. They have no registered voters and 180 to 650 votes cast.
        if (specialSections_[size_t(s.district - 1)] == s.number)
            for (int j = 0; j < 2; ++j)
                add(s, district, 0x100 | j, 0, int(transit.Uniform(180, 650)));
        // specialSections_[0] is itself a special section, so these draws follow the two
        // special-booth draws on the same stream.
        if (countingTables && s.number == specialSections_[0])
            for (int j = 0; j < 3; ++j)
                add(s, district, 0xFF00 | j, int(transit.Uniform(250, 800)), 0);
    }
    // Booth keys encode the kind: regular from 0, special 0x100, extraordinary 0x200, counting
    // tables 0xFF00. Within a section the sort therefore keeps that order.
    std::sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) {
        return std::tie(a.district, a.municipality, a.section, a.booth) <
               std::tie(b.district, b.municipality, b.section, b.booth);
    });
    return rows;
}

// Before 1991 only the sums per district and municipality were kept.
std::vector<TElectionTables::TRow> TElectionTables::AggregateRows(const TElection& e) const {
    // The map both sums the sections and returns rows sorted. Council elections use district 0,
    // giving one row per municipality.
    std::map<std::pair<int, int>, TRow> rows;
    std::vector<int> votes;
    for (const TMapSection& s : map_.Sections()) {
        const int district = e.HasDistrict() ? districtings_.District(e.districting, s.number) : 0;
        TRow& row = rows[{district, s.municipality}];
        row.district = district, row.municipality = s.municipality;
        const int registered = Registered(s, e.year);
        row.registered += registered;
        Cast(e, s, registered, false, 0, votes);
        // Sizes a new row's votes on its first section.
        row.votes.resize(votes.size(), 0);
        for (size_t i = 0; i < votes.size(); ++i)
            row.votes[i] += votes[i];
    }
    std::vector<TRow> list;
    for (auto& [key, row] : rows)
        list.push_back(std::move(row));
    return list;
}

int TElectionTables::Write(const TElection& e, const QString& folder, TDateTime created) const {
    static const std::unique_ptr<TRSLVColumnasList> definitions = CreateGlobalColumnDefinitions();
    auto rank = [&](const QString& field) {
        for (int i = 0; i < definitions->ColumnCount(); ++i)
            if (definitions->GetRSLVColumnasByIndex(i).FieldName() == field) return i;
        // A ballot field with no column definition stops the write before any table is built.
        throw Exception(QStringLiteral("No column definition for the field %1").arg(field));
    };
    // Parties in the order of the column definitions.
    std::vector<size_t> order(e.ballot.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::vector<int> ranks;
    for (const TBallotColumn& c : e.ballot)
        ranks.push_back(rank(c.field));
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ranks[a] < ranks[b]; });

    TSuperClientDataSet table;
    auto field = [&](const QString& name, TFieldType type) {
        TFieldDef def;
        def.name = name;
        def.type = type;
        table.FieldDefs().push_back(def);
    };
    // The row loop below writes fields by position f, so it must follow this exact order of
    // definitions.
    if (e.HasDistrict()) field(QStringLiteral("Distrito"), TFieldType::ftSmallint);
    field(QStringLiteral("Municipio"), TFieldType::ftSmallint);
    if (e.HasBooths()) {
        field(QStringLiteral("Seccion"), TFieldType::ftInteger);
        field(QStringLiteral("CveCasilla"), TFieldType::ftWord);
        field(QStringLiteral("Instalada"), TFieldType::ftSmallint);
    }
    field(e.HasBooths() ? QStringLiteral("ListaNominal") : QStringLiteral("Padron"),
          TFieldType::ftInteger);
    for (size_t c : order)
        field(e.ballot[c].field, TFieldType::ftInteger);
    field(QStringLiteral("NoReg"), TFieldType::ftInteger);
    field(QStringLiteral("Nulos"), TFieldType::ftInteger);
    table.CreateDataSet();

    const std::vector<TRow> rows = e.HasBooths() ? BoothRows(e) : AggregateRows(e);
    for (const TRow& row : rows) {
        table.Append();
        int f = 0;
        if (e.HasDistrict()) table.Fields(f++).SetAsInteger(row.district);
        table.Fields(f++).SetAsInteger(row.municipality);
        if (e.HasBooths()) {
            table.Fields(f++).SetAsInteger(row.section);
            table.Fields(f++).SetAsInteger(row.booth);
            table.Fields(f++).SetAsInteger(row.installed ? 1 : 0);
        }
        table.Fields(f++).SetAsInteger(row.registered);
        for (size_t c : order)
            table.Fields(f++).SetAsInteger(row.votes[c]);
        table.Fields(f++).SetAsInteger(row.votes[e.ballot.size()]);
        table.Fields(f++).SetAsInteger(row.votes[e.ballot.size() + 1]);
        table.Post();
    }
    // The clock returns the given time, so the saved table does not depend on when it was run.
    table.SetClock([created] { return created; });
    table.SetCompressionLevel(TCompressionLevel::clDefault);
    table.SetDescription(QStringLiteral("Quenvaro, %1 %2").arg(e.description).arg(e.year));
    QDir().mkpath(folder);
    table.SaveToFile(QDir(folder).filePath(e.table), e.format);
    return int(rows.size());
}

} // namespace vm::gen
