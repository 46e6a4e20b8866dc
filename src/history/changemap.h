// TChangeMap: the change of one party's share of the valid votes, in
// percentage points, from the previous election of the same office to this
// one, per municipality (and per district where both elections share the
// districting); the classes and colours a change map paints them in.
//
// The previous election of a place is the latest earlier one of the office
// that holds it: the extraordinary council election of 2008 compares its
// three municipalities with 2007, and the councils of 2010 compare those
// three with 2008.  A party that had no column of its own in one of the two
// elections (it ran inside a coalition) has no comparison there, never a
// change of its whole share; the folded view credits coalitions to their
// leading party and so compares those years too.  A party on neither ballot
// did not run there.
//
// Classes: five, symmetric around zero, equal widths on whole or half
// points (the central one holds zero; the outer bound near the change nine
// places in ten stay within), coloured with ColorBrewer's
// diverging RdBu (losses red, gains blue), which stays readable to
// colour-blind readers.
//
// Holds plain values.  Failure: the first election of an office has no
// change map (EHistoryError with the reason FirstElectionReason gives).
#pragma once

#include "historyengine.h"

#include "core/colour.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <limits>
#include <optional>

namespace vm {

// ColorBrewer RdBu, 5 classes: strong loss, loss, about equal, gain,
// strong gain.
inline constexpr std::array<TColor32, 5> kChangePalette = {0xFFCA0020, 0xFFF4A582, 0xFFF7F7F7,
                                                           0xFF92C5DE, 0xFF0571B0};
// No comparison: a light fill under dark hatching.  Not run: grey.
inline constexpr TColor32 kChangeNoComparisonFill = 0xFFFFFFFF;
inline constexpr TColor32 kChangeHatch = 0xFF404040;
inline constexpr TColor32 kChangeNotRun = 0xFFB4B4B4;

enum class TChangeStatus { csChange, csNoComparison, csNotRun, csNoData };

struct TPlaceChange {
    TChangeStatus status = TChangeStatus::csNoData;
    double previous = std::numeric_limits<double>::quiet_NaN(); // shares of the valid votes
    double current = std::numeric_limits<double>::quiet_NaN();
    double points = std::numeric_limits<double>::quiet_NaN(); // (current - previous) * 100
    int previousKey = -1;                                     // the election compared with
};

struct TChangeLegendEntry {
    TColor32 fill = 0;
    bool hatched = false;
    QString text;
};

class TChangeMap {
public:
    TChangeMap(THistoryEngine& engine, const TElection& current, const QString& party, bool folded);

    // Why an election has no change map (the first of its office), or none.
    static std::optional<QString> FirstElectionReason(const THistoryEngine& engine,
                                                      const TElection& election);
    // The parties an election offers for a change map: field name and
    // acronym, in definition order (acronyms repeat: PSD and PSDE).
    static std::vector<std::pair<QString, QString>> Parties(THistoryEngine& engine,
                                                            const TElection& election);

    const TElection& Current() const { return current_; }
    const TElection& Previous() const { return previous_; }
    const QString& Party() const { return party_; }
    QString PartyAcronym() const { return acronym_; }
    bool Folded() const { return folded_; }
    bool DistrictsCompared() const { return districtsCompared_; }

    // The change of a place; csNoData for a place this election lacks, and
    // csNoComparison for every district when the districtings differ.
    TPlaceChange Place(TSourceLevel level, int key) const;
    // The class of a change, 0 (strongest loss) to 4 (strongest gain).
    int ClassOf(double points) const;
    // The class bounds in points, ascending: -b2, -b1, b1, b2.
    const std::array<double, 4>& Bounds() const { return bounds_; }
    // The fill of a place; its hatch colour (0 for none).
    TColor32 Fill(const TPlaceChange& change) const;
    TColor32 Hatch(const TPlaceChange& change) const;

    QString Title() const;
    // A place's change in words, for a hint: "PRI: 35.20 % a 37.31 % (+2.1
    // puntos)", or why there is none.
    QString PlaceText(TSourceLevel level, int key) const;
    // The comparisons other than with Previous(), and places left out.
    const QStringList& Notes() const { return notes_; }
    std::vector<TChangeLegendEntry> Legend() const;

private:
    void Compare(THistoryEngine& engine, TSourceLevel level, int key, const TElection& previous);
    double Share(THistoryEngine& engine, const TElection& e, TSourceLevel level, int key) const;
    void ChooseBounds();

    TElection current_, previous_;
    QString party_, acronym_;
    bool folded_ = false;
    bool districtsCompared_ = false;
    QHash<int, TPlaceChange> municipalities_, districts_;
    std::array<double, 4> bounds_{-3, -1, 1, 3};
    QStringList notes_;
};

} // namespace vm
