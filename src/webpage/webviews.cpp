/*
 * Turns the thematic map's state into the page's data. ReadWebElection switches the map through
 * the six views in ViewIds order, asks it to describe its places, and keeps each place's fill
 * blended over the background, plus a legend per view. Places and parties are collected only on
 * the first pass, and later views index them by that pass's order; a place first described in a
 * later view is left out. A guard object restores the map's kind on return, also when an exception
 * leaves. ApplyWebView and WebViewOf translate between view ids and the map's modes.
 */
#include "webviews.h"

#include "carto/render/marginmap.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <map>

namespace vm {
namespace {

// Same order as ViewIds, indexed by the same view number.
const char* const kViewNames[] = {"Primer lugar",       "Segundo lugar",
                                  "Tercer lugar",       "Participación",
                                  "Margen de victoria", "Participación por clases"};

// The fill as it shows over the background: ARGB over an opaque colour.
TColor32 blend(TColor32 fill, QColor background) {
    // Alpha compositing with rounding. For example, a channel of 200 at alpha 128 over 255 gives
    // (25600 + 32385 + 127) / 255 = 227. The result is always opaque.
    const unsigned a = fill >> 24;
    auto channel = [a](unsigned src, int dst) {
        return (src * a + unsigned(dst) * (255 - a) + 127) / 255;
    };
    return 0xFF000000 | channel((fill >> 16) & 0xFF, background.red()) << 16 |
           channel((fill >> 8) & 0xFF, background.green()) << 8 |
           channel(fill & 0xFF, background.blue());
}

// Counts rows by a key, keeping the first fill seen for each.
template <class Key> struct TTally {
    // Ordered by key, which the margin and class legends use as their sort order.
    std::map<Key, TWebLegendRow> rows;
    std::vector<Key> order; // first seen first
    void add(const Key& key, TColor32 fill, const QString& text) {
        auto [it, fresh] = rows.try_emplace(key, TWebLegendRow{fill, text, 0});
        if (fresh) order.push_back(key);
        ++it->second.Places;
    }
};

// Counts places per party at the given rank (0 for first place). Each row takes the fill of the
// first place seen for that party.
void placeLegend(TWebElection& e, TWebView& view, size_t rank) {
    TTally<int> tally;
    for (size_t i = 0; i < e.Places.size(); ++i) {
        const int party = e.Places[i].Party[rank];
        tally.add(party, view.Fill[i],
                  party < 0 ? QStringLiteral("Sin datos") : e.Parties[size_t(party)].Acronym);
    }
    std::vector<int> order = tally.order;
    // Real parties come before "Sin datos", then those with more places. stable_sort keeps the
    // first-seen order among ties. Every key in order exists in rows, so operator[] adds nothing.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return (a >= 0) > (b >= 0) ||
               ((a >= 0) == (b >= 0) && tally.rows[a].Places > tally.rows[b].Places);
    });
    for (int key : order)
        view.Legend.push_back(tally.rows[key]);
    view.LegendHeading = QStringLiteral("Lugares ganados");
}

// Five marks of the scale (lowest, quartiles, highest), each in the colour
// of the place that holds that participation, then the outliers.
void participationLegend(TWebElection& e, TWebView& view, const QLocale& locale) {
    // Participation above 0.9 and undefined values stay out of the scale. They are counted in
    // their own rows, which use the fill of the last such place.
    std::vector<size_t> byValue;
    int high = 0, undefined = 0;
    TColor32 highFill = 0, undefinedFill = 0;
    for (size_t i = 0; i < e.Places.size(); ++i) {
        const double value = e.Places[i].Participation;
        if (!std::isfinite(value)) {
            ++undefined;
            undefinedFill = view.Fill[i];
        } else if (value > 0.9) {
            ++high;
            highFill = view.Fill[i];
        } else {
            byValue.push_back(i);
        }
    }
    std::stable_sort(byValue.begin(), byValue.end(), [&](size_t a, size_t b) {
        return e.Places[a].Participation < e.Places[b].Participation;
    });
    if (!byValue.empty())
        for (int q = 0; q <= 4; ++q) {
            // Index (n-1)*q/4 picks the lowest, the quartiles and the highest by position. For
            // example, n = 9 gives 0, 2, 4, 6 and 8. These rows carry -1 as their place count,
            // unlike the outlier rows.
            const size_t i = byValue[(byValue.size() - 1) * size_t(q) / 4];
            const QString text =
                locale.toString(e.Places[i].Participation * 100, 'f', 1) + QStringLiteral(" %");
            // Adjacent marks whose texts are equal appear once. For example, a single place gives
            // five equal marks and one row.
            if (!view.Legend.empty() && view.Legend.back().Text == text) continue;
            view.Legend.push_back({view.Fill[i], text, -1});
        }
    if (high) view.Legend.push_back({highFill, QStringLiteral("Más de 90 %"), high});
    if (undefined) view.Legend.push_back({undefinedFill, QStringLiteral("Sin datos"), undefined});
    view.LegendHeading = QStringLiteral("Participación electoral");
}

// held counts the places each party wins, leaving out classes at or above mcEmpate.
void marginLegend(TWebElection& e, TWebView& view, const std::vector<TMarginClass>& classes) {
    // By party (most places first), then by class.
    std::map<int, int> held;
    for (size_t i = 0; i < e.Places.size(); ++i)
        if (classes[i] < TMarginClass::mcEmpate) ++held[e.Places[i].Party[0]];
    TTally<std::pair<int, int>> tally;
    for (size_t i = 0; i < e.Places.size(); ++i) {
        const TMarginClass c = classes[i];
        const int party = c < TMarginClass::mcEmpate ? e.Places[i].Party[0] : -1;
        const QString text = party >= 0
                                 ? QStringLiteral("%1, %2 pts")
                                       .arg(e.Parties[size_t(party)].Acronym, MarginClassText(c))
                             : c == TMarginClass::mcEmpate ? QStringLiteral("Empate")
                                                           : QStringLiteral("Sin votos");
        // Keys put winners (0) before the rest (1). Among winners, -held*1000 puts parties with
        // more places first, and party*8 plus the class keep one party's rows together in class
        // order. For example, party 2 with 5 places and class 1 gives -5000 + 16 + 1 = -4983.
        // Others sort by class.
        tally.add(
            {party < 0 ? 1 : 0, party < 0 ? int(c) : -held[party] * 1000 + party * 8 + int(c)},
            view.Fill[i], text);
    }
    for (auto& [key, row] : tally.rows)
        view.Legend.push_back(row);
    view.LegendHeading = QStringLiteral("Margen sobre el segundo lugar");
}

void classLegend(TWebElection& e, TWebView& view, const TParticipationClasses& classes) {
    TTally<int> tally;
    for (size_t i = 0; i < e.Places.size(); ++i) {
        // A class label gets its index, and the special-booth name 1000, any other name 1001. So
        // the map's classes come first in their own order, then special booths, then the rest. If
        // a name matches several labels, the last one counts.
        int order = 1000;
        for (int k = 0; k < classes.ClassCount(); ++k)
            if (view.ClassName[i] == classes.Label(k)) order = k;
        if (order == 1000 && view.ClassName[i] != QLatin1String("con casilla especial"))
            order = 1001;
        tally.add(order, view.Fill[i], view.ClassName[i]);
    }
    for (auto& [key, row] : tally.rows)
        view.Legend.push_back(row);
    view.LegendHeading = QStringLiteral("Participación por clases");
}

} // namespace

// This order fixes the view number used by ReadWebElection and its legends (0–2 places, 3
// participation, 4 margin, 5 classes) and the names in kViewNames.
const std::array<const char*, 6>& TWebElection::ViewIds() {
    static const std::array<const char*, 6> ids = {
        "primero", "segundo", "tercero", "participacion", "margen", "participacion-clases"};
    return ids;
}

bool ApplyWebView(TThematicMap& map, const QString& id) {
    const auto& ids = TWebElection::ViewIds();
    const auto it =
        std::find_if(ids.begin(), ids.end(), [&](const char* v) { return id == QLatin1String(v); });
    if (it == ids.end()) return false;
    switch (it - ids.begin()) {
    case 0:
    case 1:
    case 2:
        // Indices 0–2 become places 1–3.
        map.SetMapLugar(int(it - ids.begin()) + 1);
        break;
    case 3:
        map.SetMapParticipacion();
        break;
    case 4:
        map.SetMapMargen();
        break;
    default:
        map.SetMapParticipacionClases();
        break;
    }
    return true;
}

QString WebViewOf(const TThematicMap& map) {
    const auto& ids = TWebElection::ViewIds();
    switch (map.MapType()) {
    case TMapInfoType::miLugar:
        // Clamped to 1–3, so a fourth or later place shows as the third-place view. Unknown map
        // types fall back to first place.
        return QLatin1String(ids[size_t(std::clamp(map.MapPlace(), 1, 3) - 1)]);
    case TMapInfoType::miParticipacion:
        return QLatin1String(ids[3]);
    case TMapInfoType::miMargen:
        return QLatin1String(ids[4]);
    case TMapInfoType::miParticipacionClases:
        return QLatin1String(ids[5]);
    default:
        return QLatin1String(ids[0]);
    }
}

TWebElection ReadWebElection(TThematicMap& map, TSourceLevel level, QColor background,
                             const QLocale& locale) {
    TWebElection e;
    e.Level = level;
    const TThematicMap::TMapKind kind = map.Kind();
    // Restores the map's entry kind when it leaves scope, also on a throw, since the loop switches
    // the map through every view.
    struct TRestore {
        TThematicMap& map;
        TThematicMap::TMapKind kind;
        ~TRestore() { map.SetKind(kind); }
    } restore{map, kind};

    TRSLVResultadosServer& server = map.ServerFor(level);
    // May be null when the server has no such column; TotalVotes is then 0.
    TRSLVColumnasItem* totals = server.ColumnByName(QStringLiteral("VotosTotales"));
    QHash<const TRSLVColumnasItem*, int> parties;
    QHash<int, size_t> index;
    std::vector<TMarginClass> margins;
    const auto& ids = TWebElection::ViewIds();
    for (size_t v = 0; v < ids.size(); ++v) {
        ApplyWebView(map, QLatin1String(ids[v]));
        TWebView view;
        view.Id = QLatin1String(ids[v]);
        view.Name = QString::fromUtf8(kViewNames[v]);
        const std::vector<TThematicMap::TPlaceInfo> described = map.DescribePlaces();
        for (const TThematicMap::TPlaceInfo& p : described) {
            if (p.Level != level) continue;
            // Places are registered only on the first pass. index maps a key to its position in
            // e.Places and skips keys described twice.
            if (v == 0 && !index.contains(p.Key)) {
                index.insert(p.Key, e.Places.size());
                TWebPlace place;
                place.Key = p.Key;
                place.Name = p.Name;
                place.Votes = p.Votos;
                place.Participation = p.Participacion;
                place.MarginPts = p.MarginPts;
                TShapeInfoRecord data{};
                // Shares and the total are read from the server only when positioning on the place
                // succeeds. Otherwise the shares stay NaN and the total 0.
                const bool positioned = map.PositionOn(level, data, p.Key);
                for (size_t r = 0; r < 3; ++r) {
                    TRSLVColumnasItem* column = p.Lugares[r];
                    place.Share[r] = std::nan("");
                    if (!column) continue;
                    auto it = parties.find(column);
                    if (it == parties.end()) {
                        // Parties are numbered in order of first appearance across places and
                        // ranks, keyed by column pointer.
                        it = parties.insert(column, int(e.Parties.size()));
                        e.Parties.push_back(
                            {column->Acronimo(), ColorRefToColor32(column->Color(), 255)});
                    }
                    place.Party[r] = *it;
                    if (positioned) place.Share[r] = server.GetColumnRelativeValue(*column, level);
                }
                place.TotalVotes =
                    positioned && totals ? server.GetColumnAbsoluteValue(*totals, level) : 0;
                e.Places.push_back(place);
                margins.push_back(p.Margin);
            }
        }
        // A place this view does not describe keeps the bare background colour and no hatch.
        view.Fill.assign(e.Places.size(), blend(0, background));
        view.Hatch.assign(e.Places.size(), 0);
        const bool classed =
            view.Id == QLatin1String("margen") || view.Id == QLatin1String("participacion-clases");
        if (classed) view.ClassName.assign(e.Places.size(), QString());
        for (const TThematicMap::TPlaceInfo& p : described) {
            if (p.Level != level) continue;
            const auto it = index.constFind(p.Key);
            if (it == index.constEnd()) continue;
            view.Fill[*it] = blend(p.Fill, background);
            // Only a hatch with nonzero alpha counts. The stored colour is blended and so opaque,
            // which makes nonzero mean striped.
            if (p.Hatch >> 24) view.Hatch[*it] = blend(p.Hatch, background);
            if (classed) view.ClassName[*it] = p.ClassName;
            // The margin view's classes replace those from the first pass, so marginLegend sees
            // the classes as that view paints them.
            if (view.Id == QLatin1String("margen")) margins[*it] = p.Margin;
        }
        // The view number chooses the legend: 0–2 by rank, 3 participation, 4 margin, 5 classes.
        if (v < 3)
            placeLegend(e, view, v);
        else if (v == 3)
            participationLegend(e, view, locale);
        else if (v == 4)
            marginLegend(e, view, margins);
        else
            classLegend(e, view, map.ParticipationClasses());
        e.Views.push_back(std::move(view));
    }
    return e;
}

} // namespace vm
