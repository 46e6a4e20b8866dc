/*
 * Maps how one party's share of valid votes changed between an election and the earlier election
 * each place is compared with. The constructor does all the work: it resolves the party's column,
 * picks the latest earlier ordinary election, and compares each municipality with its own previous
 * election, noting those compared with another one. It compares districts only when both elections
 * have them under the same districting, then sets the class bounds. Place, ClassOf, Fill, Hatch,
 * PlaceText, Title and Legend only read the stored changes and bounds. Shares are fractions of
 * valid votes; changes are percentage points.
 */
#include "changemap.h"

#include "results/columnaslist.h"
#include "results/districtnames.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <map>

namespace vm {

namespace {

// Marks a share that cannot be computed; Compare tells the cases apart with std::isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

QString districtingOf(const TElection& e) {
    return SelectDistrictNames(TipoEleccionFromCode(e.type), e.year);
}

QString electionName(const TElection& e) {
    return e.Caption();
}

// One decimal in the default locale, with a plus sign only for gains: 2.5 gives "+2.5", while 0
// and negatives get no added sign.
QString pointsText(double points) {
    QString text = QLocale().toString(points, 'f', 1);
    if (points > 0) text.prepend(u'+');
    return text;
}

} // namespace

// Gives a reason only when the election is the front of the engine's list for its office, so
// callers can refuse it before any work.
std::optional<QString> TChangeMap::FirstElectionReason(const THistoryEngine& engine,
                                                       const TElection& election) {
    const std::vector<TElection> list = engine.OfficeElections(TipoEleccionFromCode(election.type));
    if (!list.empty() && list.front().key == election.key)
        return QStringLiteral("%1 es la primera elección de %2 del catálogo: no hay elección "
                              "anterior con que compararla")
            .arg(election.Caption(),
                 THistoryEngine::OfficeName(TipoEleccionFromCode(election.type)));
    return std::nullopt;
}

// Yields pairs of field name and label, for party columns only, in the order of the election's
// columns; a blank acronym falls back to the field name.
std::vector<std::pair<QString, QString>> TChangeMap::Parties(THistoryEngine& engine,
                                                             const TElection& election) {
    std::vector<std::pair<QString, QString>> parties;
    for (const TRSLVColumnasItem* column : engine.Sums(election).Columns()) {
        if (!column->EsPartido()) continue;
        parties.emplace_back(column->FieldName(), column->Acronimo().isEmpty()
                                                      ? column->FieldName()
                                                      : column->Acronimo());
    }
    return parties;
}

TChangeMap::TChangeMap(THistoryEngine& engine, const TElection& current, const QString& party,
                       bool folded)
    : current_(current), party_(party), folded_(folded) {
    if (const std::optional<QString> reason = FirstElectionReason(engine, current))
        throw EHistoryError(*reason);
    const TRSLVColumnasItem* column = engine.Columns().GetRSLVColumnasByFieldName(party);
    if (!column) throw EHistoryError(QStringLiteral("No hay un partido %1").arg(party));
    // Keeps the column's own field name, so Title and the fold lookup use the catalogue's spelling
    // rather than the caller's.
    party_ = column->FieldName();
    acronym_ = column->Acronimo().isEmpty() ? party_ : column->Acronimo();

    // The election most places compare with: the latest earlier ordinary
    // one (an extraordinary election's places compare with it as well).
    const std::optional<TElection> ordinary = engine.PreviousOrdinary(current);
    if (!ordinary) throw EHistoryError(*FirstElectionReason(engine, current));
    previous_ = *ordinary;

    // A std::map, so the notes come out ordered by election key.
    std::map<int, QStringList> others; // by election key: the places compared with it
    TElectionSums& sums = engine.Sums(current);
    // Each municipality gets its own previous election. Those with none are skipped, have no
    // entry, and Place returns a default change for them.
    for (int key : sums.Keys(slMunicipal)) {
        const std::optional<TElection> previous =
            engine.PreviousElection(current, slMunicipal, key);
        if (!previous) continue;
        Compare(engine, slMunicipal, key, *previous);
        if (previous->key != previous_.key) others[previous->key] << QString::number(key);
    }
    for (const auto& [key, places] : others) {
        for (const TElection& e : engine.OfficeElections(TipoEleccionFromCode(current.type)))
            if (e.key == key)
                notes_ << QStringLiteral("Municipios %1: comparados con %2")
                              .arg(places.join(QStringLiteral(", ")), electionName(e));
    }
    // District numbers only name the same places under the same districting; otherwise every
    // district reads as uncompared.
    districtsCompared_ = sums.HasLevel(slDistrital) &&
                         engine.Sums(previous_).HasLevel(slDistrital) &&
                         districtingOf(current) == districtingOf(previous_);
    if (districtsCompared_)
        for (int key : sums.Keys(slDistrital))
            Compare(engine, slDistrital, key, previous_);
    else if (sums.HasLevel(slDistrital))
        notes_ << QStringLiteral("Distritos sin comparación: %1 tuvo otra distritación")
                      .arg(electionName(previous_));
    // Only municipalities are checked, and the note is left out in the folded view, which compares
    // coalitions as one party.
    const bool uncompared =
        std::any_of(municipalities_.cbegin(), municipalities_.cend(), [](const TPlaceChange& c) {
            return c.status == TChangeStatus::csNoComparison;
        });
    if (uncompared && !folded_)
        notes_ << QStringLiteral("Sin comparación: %1 compitió en coalición en una de las dos "
                                 "elecciones; la vista agrupada las compara")
                      .arg(acronym_);
    ChooseBounds();
}

// Returns the party's votes over the place's valid votes: 1200 of 4800 gives 0.25. A missing
// place, or valid votes that are not positive (NaN included), gives NaN. Folded, the party is
// matched by name among the folded columns and a NaN sum stays NaN. Otherwise the column index i
// selects votes[i].
double TChangeMap::Share(THistoryEngine& engine, const TElection& e, TSourceLevel level,
                         int key) const {
    TElectionSums& sums = engine.Sums(e);
    const std::optional<TPlaceVotes> place = sums.Place(level, key);
    if (!place || !(place->valid > 0)) return kNaN;
    if (folded_) {
        for (const auto& [field, votes] : engine.Fold(sums.Columns(), place->votes))
            if (field.compare(party_, Qt::CaseInsensitive) == 0)
                return std::isnan(votes) ? kNaN : votes / place->valid;
        return kNaN;
    }
    for (size_t i = 0; i < sums.Columns().size(); ++i)
        if (sums.Columns()[i]->FieldName().compare(party_, Qt::CaseInsensitive) == 0)
            return place->votes[i] / place->valid;
    return kNaN;
}

// With both shares known the change is in points: 0.30 against 0.25 gives 5. One known share gives
// csNoComparison, and neither gives csNotRun. A key already stored is replaced.
void TChangeMap::Compare(THistoryEngine& engine, TSourceLevel level, int key,
                         const TElection& previous) {
    TPlaceChange change;
    change.previousKey = previous.key;
    change.current = Share(engine, current_, level, key);
    change.previous = Share(engine, previous, level, key);
    const bool now = !std::isnan(change.current), before = !std::isnan(change.previous);
    if (now && before) {
        change.status = TChangeStatus::csChange;
        change.points = (change.current - change.previous) * 100;
    } else {
        change.status = now || before ? TChangeStatus::csNoComparison : TChangeStatus::csNotRun;
    }
    (level == slDistrital ? districts_ : municipalities_).insert(key, change);
}

// Equal classes, their bounds on half points and at least half a point
// wide; the outer bounds at about the change nine places in ten stay
// within, so one outlier does not wash the others into the middle class.
void TChangeMap::ChooseBounds() {
    // Districts contribute only when they were compared, since otherwise Compare never filled
    // them.
    std::vector<double> sizes;
    for (const QHash<int, TPlaceChange>* places : {&municipalities_, &districts_})
        for (const TPlaceChange& c : *places)
            if (c.status == TChangeStatus::csChange) sizes.push_back(std::fabs(c.points));
    double spread = 0;
    if (!sizes.empty()) {
        std::sort(sizes.begin(), sizes.end());
        // Index ceil(0.9·n)−1 of the sorted sizes: with n = 10 it takes the ninth smallest, and
        // with n = 1 the only one.
        spread =
            sizes[std::min(sizes.size() - 1, size_t(std::ceil(0.9 * double(sizes.size()))) - 1)];
    }
    // b1 is a third of the spread rounded up to a half point, so the outer bound lands near the
    // spread. A spread of 7.2 gives b1 = 2.5 and bounds ±2.5, ±7.5. With no changes, b1 = 0.5 and
    // the bounds are ±0.5, ±1.5.
    const double b1 = std::max(0.5, std::ceil(spread / 3 * 2) / 2);
    bounds_ = {-3 * b1, -b1, b1, 3 * b1};
}

TPlaceChange TChangeMap::Place(TSourceLevel level, int key) const {
    // Every district reads as uncompared here, whatever Compare stored. Levels other than district
    // and municipal, and unknown keys, give a default change.
    if (level == slDistrital && !districtsCompared_) {
        // Another districting: the district of that number is another place.
        TPlaceChange none;
        none.status = TChangeStatus::csNoComparison;
        return none;
    }
    const QHash<int, TPlaceChange>& places = level == slDistrital ? districts_ : municipalities_;
    if (level != slDistrital && level != slMunicipal) return {};
    return places.value(key, TPlaceChange{});
}

// Negative bounds belong to the class above them and positive bounds to the class below. With b1 =
// 2.5, −2.5 and 2.5 are class 2, −7.5 is class 1, 7.5 is class 3 and 7.6 is class 4.
int TChangeMap::ClassOf(double points) const {
    if (points < bounds_[0]) return 0;
    if (points < bounds_[1]) return 1;
    if (points <= bounds_[2]) return 2;
    if (points <= bounds_[3]) return 3;
    return 4;
}

// The palette runs from class 0 (largest loss) to 4 (largest gain); any other status gives 0.
TColor32 TChangeMap::Fill(const TPlaceChange& change) const {
    switch (change.status) {
    case TChangeStatus::csChange:
        return kChangePalette[size_t(ClassOf(change.points))];
    case TChangeStatus::csNoComparison:
        return kChangeNoComparisonFill;
    case TChangeStatus::csNotRun:
        return kChangeNotRun;
    default:
        return 0;
    }
}

// A hatch is drawn over the fill only for places without comparison; 0 means none.
TColor32 TChangeMap::Hatch(const TPlaceChange& change) const {
    return change.status == TChangeStatus::csNoComparison ? kChangeHatch : 0;
}

QString TChangeMap::Title() const {
    return QStringLiteral("Cambio de %1%2: %3 a %4")
        .arg(acronym_, folded_ ? QStringLiteral(" (agrupado)") : QString(),
             QString::number(previous_.year), QString::number(current_.year));
}

// Shares appear as percentages with two decimals, and the change with one decimal and its sign.
QString TChangeMap::PlaceText(TSourceLevel level, int key) const {
    const TPlaceChange place = Place(level, key);
    const QLocale locale;
    auto share = [&](double v) { return locale.toString(v * 100, 'f', 2) + QStringLiteral(" %"); };
    switch (place.status) {
    case TChangeStatus::csChange:
        return QStringLiteral("%1: %2 a %3 (%4 puntos)")
            .arg(acronym_, share(place.previous), share(place.current), pointsText(place.points));
    case TChangeStatus::csNoComparison:
        return QStringLiteral("%1: sin comparación (sin columna propia en una de las dos "
                              "elecciones)")
            .arg(acronym_);
    case TChangeStatus::csNotRun:
        return QStringLiteral("%1 no compitió").arg(acronym_);
    default:
        return {};
    }
}

// Entries run from class 4 down to 0, then the special fills. Only the no-comparison entry is
// flagged, matching the one status Hatch marks.
std::vector<TChangeLegendEntry> TChangeMap::Legend() const {
    const auto& b = bounds_;
    std::vector<TChangeLegendEntry> entries = {
        {kChangePalette[4], false, QStringLiteral("más de %1 puntos").arg(pointsText(b[3]))},
        {kChangePalette[3], false,
         QStringLiteral("%1 a %2").arg(pointsText(b[2]), pointsText(b[3]))},
        {kChangePalette[2], false,
         QStringLiteral("%1 a %2").arg(pointsText(b[1]), pointsText(b[2]))},
        {kChangePalette[1], false,
         QStringLiteral("%1 a %2").arg(pointsText(b[0]), pointsText(b[1]))},
        {kChangePalette[0], false, QStringLiteral("menos de %1 puntos").arg(pointsText(b[0]))},
        {kChangeNoComparisonFill, true, QStringLiteral("sin comparación")},
        {kChangeNotRun, false, QStringLiteral("no compitió")},
    };
    return entries;
}

} // namespace vm
