/*
 * Classifies each place by how far its first party leads the second, colours it with a shade of
 * the winner's colour chosen by that class, and draws a TMarginLegend body tabulating places per
 * party and class. AddPlace accumulates a row per first party plus tie and no-vote counts; Paint
 * then reads SortedRows and sets the legend's position to the measured size. MarginShades caches
 * per colour under a mutex and serves both the places and the legend rows.
 */
#include "marginmap.h"

#include "colourvision.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace vm {
namespace {

// CIELAB lightness of the shades: four levels this far apart, centred on
// the party's own lightness but kept inside [kDarkest, kLightest].
constexpr double kLightStep = 18;
constexpr double kLightest = 92;
constexpr double kDarkest = 28;

constexpr TColor32 kBackground = 0xA0FFFFFF;
constexpr int kSwatch = 15;
constexpr int kRowHeight = 18;
constexpr int kPad = 5;

// One decimal in the system locale, for example 0.4567 → "45.7 %" with a point separator.
QString percent(double fraction) {
    return QLocale::system().toString(fraction * 100, 'f', 1) + QStringLiteral(" %");
}

// With a non-zero hatch, each pixel where (i + 14 − j) mod 8 is below 3 is painted, giving
// diagonal stripes three pixels wide every eight; a hatch of 0 means none.
void swatch(QPainter& p, int x, int y, TColor32 fill, TColor32 hatch = 0) {
    LegendFillRect(p, x, y, x + kSwatch, y + kSwatch, fill);
    if (hatch != 0)
        for (int i = 0; i < kSwatch; ++i)
            for (int j = 0; j < kSwatch; ++j)
                if ((i + (kSwatch - 1 - j)) % 8 < 3)
                    LegendFillRect(p, x + i, y + j, x + i + 1, y + j + 1, hatch);
    LegendFrameRect(p, x, y, x + kSwatch, y + kSwatch, 0x7F000000);
}

} // namespace

// Integer test of 100·lead ≥ break·valid, largest break first, so no division is done. With
// first=600, second=500 and valid=1000, lead is 10000, a 10-point margin. Zero valid or zero first
// votes means no votes, and equal first and second means a tie.
TMarginClass ClassifyMargin(int64_t first, int64_t second, int64_t valid) {
    if (valid <= 0 || first <= 0) return TMarginClass::mcSinVotos;
    if (first == second) return TMarginClass::mcEmpate;
    const int64_t lead = 100 * (first - second);
    if (lead >= kMarginBreaks[2] * valid) return TMarginClass::mc20oMas;
    if (lead >= kMarginBreaks[1] * valid) return TMarginClass::mc10a20;
    if (lead >= kMarginBreaks[0] * valid) return TMarginClass::mc5a10;
    return TMarginClass::mcMenos5;
}

// Example: 600, 500, 1000 → 10 points. A valid of zero, negative or NaN gives NaN.
double MarginPoints(double first, double second, double valid) {
    if (!(valid > 0)) return std::numeric_limits<double>::quiet_NaN();
    return 100 * (first - second) / valid;
}

QString MarginClassText(TMarginClass c) {
    switch (c) {
    case TMarginClass::mcMenos5:
        return QStringLiteral("< 5");
    case TMarginClass::mc5a10:
        return QStringLiteral("5–10");
    case TMarginClass::mc10a20:
        return QStringLiteral("10–20");
    case TMarginClass::mc20oMas:
        return QStringLiteral("≥ 20");
    case TMarginClass::mcEmpate:
        return QStringLiteral("Empate");
    case TMarginClass::mcSinVotos:
        break;
    }
    return QStringLiteral("Sin votos");
}

QString MarginClassName(TMarginClass c) {
    // Indexed by the enum value, so this order must follow TMarginClass.
    static const char* const kNames[] = {"0-5", "5-10", "10-20", "20+", "empate", "sin votos"};
    return QString::fromLatin1(kNames[size_t(c)]);
}

// Alpha is applied after the lookup, so one cached entry serves every alpha.
std::array<TColor32, kMarginClassCount> MarginShades(TColorRef party, uint8_t alpha) {
    // Painting asks once per place; the shades of the few party colours of
    // an election are worked out once.
    static std::mutex lock;
    static std::unordered_map<TColorRef, std::array<TColor32, kMarginClassCount>> known;
    std::array<TColor32, kMarginClassCount> shades{};
    {
        std::lock_guard guard(lock);
        const auto it = known.find(party);
        if (it != known.end()) {
            shades = it->second;
        } else {
            const TColor32 colour = ColorRefToColor32(party);
            // With half = 27, the centre is clamped to [55, 65], so shade lightnesses stay within
            // [28, 92]. A party of L=40 gets centre 55, and shades 82, 64, 46 and 28 for the first
            // four classes, lightest at index 0.
            const double half = 1.5 * kLightStep;
            const double centre =
                std::clamp(ColourToLab(colour).L, kDarkest + half, kLightest - half);
            for (int i = 0; i < kMarginClassCount; ++i)
                shades[size_t(i)] = ShadeAtLightness(colour, centre + half - i * kLightStep);
            known.emplace(party, shades);
        }
    }
    // The copy is changed outside the lock; the cache keeps the stored shades.
    for (TColor32& c : shades)
        c = (c & 0x00FFFFFF) | (TColor32(alpha) << 24);
    return shades;
}

TMarginPaint MarginPaint(TMarginClass c, const TRSLVColumnasItem* first,
                         const TRSLVColumnasItem* second, uint8_t alpha) {
    const auto withAlpha = [alpha](TColor32 colour) {
        return (colour & 0x00FFFFFF) | (TColor32(alpha) << 24);
    };
    // No votes, or no first party, gives the no-vote grey and 0 as the second value, meaning no
    // hatch.
    if (c == TMarginClass::mcSinVotos || !first) return {withAlpha(kMarginSinVotos), 0};
    const auto shades = MarginShades(first->Color(), alpha);
    if (c == TMarginClass::mcEmpate) {
        const TColorRef other = second ? second->Color() : first->Color();
        // A tie fills with the first party's lightest shade and hatches with the second's darkest;
        // without a second, the first's own darkest.
        return {shades[0], MarginShades(other, alpha)[kMarginClassCount - 1]};
    }
    return {shades[size_t(c)], 0};
}

int TMarginLegend::TRow::Places() const {
    int n = 0;
    for (int c : Counts)
        n += c;
    return n;
}

void TMarginLegend::Reset() {
    rows_.clear();
    ties_ = noVotes_ = 0;
}

bool TMarginLegend::HasRow(const TRSLVColumnasItem* column) const {
    return std::any_of(rows_.begin(), rows_.end(),
                       [column](const TRow& row) { return row.Column == column; });
}

// Ties and no-vote places go only to their counters. share is stored when a party's row is
// created, and later values for that party are ignored.
void TMarginLegend::AddPlace(TRSLVColumnasItem* first, TMarginClass c, double share) {
    if (c == TMarginClass::mcEmpate) {
        ++ties_;
        return;
    }
    if (c == TMarginClass::mcSinVotos || !first) {
        ++noVotes_;
        return;
    }
    auto it = std::find_if(rows_.begin(), rows_.end(),
                           [first](const TRow& row) { return row.Column == first; });
    if (it == rows_.end()) {
        rows_.push_back({first, {}, share});
        it = rows_.end() - 1;
    }
    ++it->Counts[size_t(c)];
}

// Returns a sorted copy. Equal totals keep the order their first places were added.
std::vector<TMarginLegend::TRow> TMarginLegend::SortedRows() const {
    std::vector<TRow> rows = rows_;
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TRow& a, const TRow& b) { return a.Places() > b.Places(); });
    return rows;
}

QString WeightedLegendNote() {
    return QStringLiteral("Opacidad: raíz de los votos válidos (sin casillas especiales)");
}

// Caption, header of the classes, one row per party, the tie and no-vote
// rows when they occur, and the weighting note.
void TMarginLegend::Paint(QPainter& painter, TPixelRect& position) {
    painter.setFont(LegendFont(8));
    const QFontMetrics fm = painter.fontMetrics();
    const std::vector<TRow> rows = SortedRows();
    const QString caption = QStringLiteral("Margen sobre el segundo lugar (pts)");
    const QString places = QStringLiteral("Lugares"), share = QStringLiteral("% votos");
    // Counts are at least as wide as "000".
    int nameW = 0, countW = fm.horizontalAdvance(QStringLiteral("000"));
    for (const TRow& row : rows) {
        nameW = std::max(nameW, fm.horizontalAdvance(row.Column->Encabezado()));
        for (int c : row.Counts)
            countW = std::max(countW, fm.horizontalAdvance(QString::number(c)));
    }
    // A gap after the widest count keeps it off the next class's swatch.
    int cellW = kSwatch + 3 + countW + 6;
    for (int c = 0; c < kMarginClassCount; ++c)
        cellW = std::max(cellW, fm.horizontalAdvance(MarginClassText(TMarginClass(c))) + 4);
    // The places column is right-aligned 8 pixels before its end; shares are right-aligned at the
    // end, sized for "100.0 %".
    const int placesW = std::max(fm.horizontalAdvance(places), countW) + 8;
    const int shareW = std::max(fm.horizontalAdvance(share), fm.horizontalAdvance(percent(1))) + 4;
    const int gridLeft = position.Left + nameW + 8;
    int width = nameW + 8 + kMarginClassCount * cellW + placesW + shareW;
    width = std::max(width, fm.horizontalAdvance(caption));
    const QString note = weighted_ ? WeightedLegendNote() : QString();
    if (weighted_) width = std::max(width, fm.horizontalAdvance(note));
    const int extra = (ties_ > 0) + (noVotes_ > 0) + (weighted_ ? 1 : 0);
    // Caption and class header take two rows, then the parties, then the tie, no-vote and note
    // rows present.
    const int height = kPad + 2 * kRowHeight + kRowHeight * (int(rows.size()) + extra) + 2;
    position.Right = position.Left + width;
    // The bottom only ever grows, while the right edge is set to the measured width.
    position.Bottom = std::max(position.Bottom, position.Top + height);
    const int left = position.Left, top = position.Top;
    LegendFillRect(painter, left - 5, top, position.Right + 5, top + height, kBackground);
    LegendFrameRect(painter, left - 5, top, position.Right + 5, top + height, 0xA0000000);

    int y = top + kPad;
    LegendText(painter, left, y, caption);
    y += kRowHeight;
    for (int c = 0; c < kMarginClassCount; ++c)
        LegendText(painter, gridLeft + c * cellW, y, MarginClassText(TMarginClass(c)));
    const int placesX = gridLeft + kMarginClassCount * cellW;
    LegendText(painter, placesX + placesW - 8 - fm.horizontalAdvance(places), y, places);
    LegendText(painter, placesX + placesW + shareW - fm.horizontalAdvance(share), y, share);
    y += kRowHeight;
    for (const TRow& row : rows) {
        // Texts drawn at y + 1 line up with the 15-pixel swatches beside them.
        LegendText(painter, left, y + 1, row.Column->Encabezado());
        const auto shades = MarginShades(row.Column->Color());
        for (int c = 0; c < kMarginClassCount; ++c) {
            const int x = gridLeft + c * cellW;
            swatch(painter, x, y, shades[size_t(c)]);
            LegendText(painter, x + kSwatch + 3, y + 1, QString::number(row.Counts[size_t(c)]));
        }
        const QString n = QString::number(row.Places()), s = percent(row.Share);
        LegendText(painter, placesX + placesW - 8 - fm.horizontalAdvance(n), y + 1, n);
        LegendText(painter, placesX + placesW + shareW - fm.horizontalAdvance(s), y + 1, s);
        y += kRowHeight;
    }
    if (ties_ > 0) {
        // The tie and no-vote rows show a single swatch and count under the first class column.
        swatch(painter, gridLeft, y, 0xFFFFFFFF, 0xFF404040);
        LegendText(painter, left, y + 1, QStringLiteral("Empate"));
        LegendText(painter, gridLeft + kSwatch + 3, y + 1, QString::number(ties_));
        y += kRowHeight;
    }
    if (noVotes_ > 0) {
        swatch(painter, gridLeft, y, kMarginSinVotos);
        LegendText(painter, left, y + 1, QStringLiteral("Sin votos"));
        LegendText(painter, gridLeft + kSwatch + 3, y + 1, QString::number(noVotes_));
        y += kRowHeight;
    }
    if (weighted_) LegendText(painter, left, y + 1, note);
}

} // namespace vm
