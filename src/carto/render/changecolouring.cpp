/*
 * Turns a change map's answers for each place into the colours and legend entries that the
 * thematic map paints; every value comes from the change map, and this code only reshapes it.
 */
#include "changecolouring.h"

namespace vm {

TColor32 ChangeFill(const TChangeMap& change, TSourceLevel level, int key, uint8_t alpha,
                    TColor32 undefined) {
    const TPlaceChange place = change.Place(level, key);
    // A place with no data skips the change map's fill and takes the caller's undefined colour,
    // alpha included.
    if (place.status == TChangeStatus::csNoData) return undefined;
    // The change map's alpha byte is discarded and the layer's alpha is put in its place, so alpha
    // 0 keeps the RGB but paints nothing.
    return (change.Fill(place) & 0x00FFFFFF) | (TColor32(alpha) << 24);
}

TColor32 ChangeHatch(const TChangeMap& change, TSourceLevel level, int key) {
    return change.Hatch(change.Place(level, key));
}

std::vector<TLegendClass> ChangeLegendClasses(const TChangeMap& change) {
    std::vector<TLegendClass> classes;
    for (const TChangeLegendEntry& entry : change.Legend())
        classes.push_back({entry.fill, entry.hatched, entry.text});
    return classes;
}

QString ChangeLegendHeading(const TChangeMap& change) {
    QStringList lines{change.Title(), QStringLiteral("puntos de la votación válida")};
    lines << change.Notes();
    return lines.join(u'\n');
}

} // namespace vm
