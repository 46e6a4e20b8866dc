// Colour science and colour-blind safety of the map palettes: ΔE2000 against
// the published test pairs, the colour-vision simulation, and for every
// palette a map legend shows in classes, that neighbouring classes keep a
// ΔE2000 of at least 10 for people with protanopia, deuteranopia and
// tritanopia (Machado 2009, in linear RGB) as well as normal vision.
#include "carto/render/colourvision.h"
#include "carto/render/marginmap.h"
#include "carto/render/participationclasses.h"
#include "history/changemap.h"

#include "results/columnaslist.h"
#include "results/definitionsloader.h"

#include <gtest/gtest.h>

#include <vector>

namespace vm::test {
namespace {

constexpr double kLeastDeltaE = 10.0;

struct TNamedPalette {
    QString name;
    std::vector<TColor32> colours; // the classes in legend order
};

// Every palette whose neighbouring classes must stay apart.  A new classed
// map adds its palette here.
std::vector<TNamedPalette> palettesUnderTest() {
    std::vector<TNamedPalette> palettes;
    // The margin classes of every party, coalition and common candidacy.
    const auto defs = CreateGlobalColumnDefinitions();
    for (int i = 0; i < defs->ColumnCount(); ++i) {
        const TRSLVColumnasItem& column = defs->GetRSLVColumnasByIndex(i);
        if (!column.EsMapeable()) continue;
        const auto shades = MarginShades(column.Color());
        palettes.push_back({QStringLiteral("margen ") + column.FieldName(),
                            std::vector<TColor32>(shades.begin(), shades.end())});
    }
    for (int n = 2; n <= TParticipationClasses::kMaxClasses; ++n)
        palettes.push_back(
            {QStringLiteral("participación, %1 clases").arg(n), TParticipationClasses::Palette(n)});
    palettes.push_back({QStringLiteral("cambio"),
                        std::vector<TColor32>(kChangePalette.begin(), kChangePalette.end())});
    return palettes;
}

TEST(ColourVision, DeltaE2000MatchesThePublishedPairs) {
    // Sharma, Wu and Dalal (2005), pairs 1, 7, 17 and 25.
    struct Pair {
        TLab x, y;
        double expected;
    } pairs[] = {
        {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
        {{50, 0, 0}, {50, -1, 2}, 2.3669},
        {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
    };
    for (const Pair& p : pairs) {
        EXPECT_NEAR(DeltaE2000(p.x, p.y), p.expected, 1e-4);
        EXPECT_NEAR(DeltaE2000(p.y, p.x), p.expected, 1e-4);
    }
    EXPECT_EQ(DeltaE2000({40, 10, 10}, {40, 10, 10}), 0.0);
}

TEST(ColourVision, SimulationKeepsGreysAndMergesRedWithGreen) {
    for (TColourVision v : {TColourVision::cvProtanopia, TColourVision::cvDeuteranopia,
                            TColourVision::cvTritanopia}) {
        const auto white = SimulateVision(0xFFFFFFFF, v);
        for (double c : white)
            EXPECT_NEAR(c, 1.0, 0.01);
        EXPECT_EQ(SimulateVision(0xFF000000, v), (std::array<double, 3>{0, 0, 0}));
    }
    // A red and a green of equal lightness that a deuteranope barely tells apart.
    const TColor32 red = 0xFFB45A3C, green = 0xFF6E8232;
    EXPECT_GT(DeltaE2000(ColourToLab(red), ColourToLab(green)), 30);
    EXPECT_LT(LeastAdjacentDeltaE(std::vector<TColor32>{red, green}, TColourVision::cvDeuteranopia),
              LeastAdjacentDeltaE(std::vector<TColor32>{red, green}, TColourVision::cvNormal) / 3);
    EXPECT_EQ(LinearToSrgb(SrgbToLinear(0xFF3A7BC8)), 0xFF3A7BC8u);
}

TEST(ColourVision, NeighbouringClassesStayApartForEveryVision) {
    const std::vector<TNamedPalette> palettes = palettesUnderTest();
    ASSERT_GT(palettes.size(), 60u);
    for (const TNamedPalette& p : palettes)
        for (TColourVision v : {TColourVision::cvNormal, TColourVision::cvProtanopia,
                                TColourVision::cvDeuteranopia, TColourVision::cvTritanopia})
            EXPECT_GE(LeastAdjacentDeltaE(p.colours, v), kLeastDeltaE)
                << p.name.toStdString() << ", vision " << int(v);
}

// The shades hold the party's hue and bracket its own lightness where there
// is room to.
TEST(ColourVision, MarginShadesKeepTheHue) {
    const TColorRef pri = RGBRef(65, 168, 2);
    const auto shades = MarginShades(pri);
    const TLab own = ColourToLab(ColorRefToColor32(pri));
    EXPECT_GT(ColourToLab(shades[0]).L, own.L);
    EXPECT_LT(ColourToLab(shades[3]).L, own.L);
    for (TColor32 s : shades) {
        const TLab lab = ColourToLab(s);
        EXPECT_NEAR(std::atan2(lab.b, lab.a), std::atan2(own.b, own.a), 0.12);
    }
    EXPECT_EQ(MarginShades(pri, 100)[2] >> 24, 100u);
}

} // namespace
} // namespace vm::test
