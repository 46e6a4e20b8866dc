// TThematicMap: an election's thematic map, the logic the map tab and the
// command line share.  It hooks the election's shape layers (state outline,
// districts, municipalities, sections, head towns) onto a layered image with
// a legend, and decides for every place painted its colour (the party in
// first, second or third place, or participation on an absolute or measured
// scale), its label and its visibility, reading the values from the results
// server.  Zooming, fitting, locating a place and hit tests live here too, so
// a widget only forwards events and paints the image.
//
// Municipalities that several districts share are valued as a whole: when
// the table groups municipalities within districts the map reads the
// municipal layer from a second results server over the same table grouped
// by municipality alone, which the map owns.  The shape layers belong to the
// shape cache; the map references them, re-hooks their events and unhooks
// them when it goes.  The legend belongs to the image.
//
// Failure: a place whose results are not found is not drawn and cannot be
// located or clicked into; the results servers' own errors pass through.
#pragma once

#include "carto/cdsesrishape.h"
#include "layeredimage.h"
#include "legendlayer.h"
#include "marginmap.h"
#include "paintinfo.h"
#include "participationclasses.h"
#include "voteweights.h"

#include "results/resultsserver.h"
#include "results/sourcelevel.h"

#include <QHash>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QImage;

namespace vm {

class TChangeMap;

// The per-record user data of every map layer.
struct TShapeInfoRecord {
    int32_t FSrcRecNo; // results record; 0 not looked up yet, -1 not found
    void* FNode;       // the table row first linked to this place (filter mode)
    std::array<TRSLVColumnasItem*, 3> FLugares; // the columns in places 1 to 3
    TColor32 FParticip;                         // left to the window
    // Set when the whole layer was ranked in one pass: FLugares, their votes
    // and the place's valid votes (NaN without a total) are then known.
    bool FValued;
    std::array<double, 3> FVotos;
    double FValidos;

    // Finds the first record of server whose key field at level equals key,
    // once; later calls keep the stored answer.
    void LookupSrcRecNo(TRSLVResultadosServer& server, int key, TSourceLevel level);
};

enum class TMapRelBound : uint8_t { rbAbsolute, rbRelative };

class TThematicMap {
public:
    // The layer `name` of the election, its per-record data of dataSize bytes
    // cleared, or null when the election has none.
    using TShapeSource = std::function<TCDSESRIShape*(const QString& name, int dataSize)>;
    // Whether any table row of a place is ticked (filter mode).
    using TPlaceTicked = std::function<bool(TSourceLevel level, int key)>;

    static constexpr int kShapeCount = 5; // state, districts, municipalities, sections, head towns
    // A place with no column in the asked place (no valid votes, or fewer
    // competitors): the grey of places without valid votes.
    static constexpr TColor32 kNoPlace = ColorRefToColor32(kNoVotesGrey, 254);
    static constexpr TColor32 kNoTotals = 0x80000000;
    static constexpr TColor32 kUndefined = 0xFF000000;
    static constexpr TColor32 kHighParticipation = 0xFFFF0000;
    static constexpr TColorRef kLabelBrown = 0x2A2AA5; // red A5, green 2A, blue 2A
    // Places filter mode hides: white with grey stripes.
    static constexpr TColor32 kFilteredFill = 0xFFFFFFFF;
    static constexpr TColor32 kFilteredHatch = 0xFF8C8C8C;

    TThematicMap(TLayeredImage& image, TRSLVResultadosServer& server);
    ~TThematicMap();
    TThematicMap(const TThematicMap&) = delete;
    TThematicMap& operator=(const TThematicMap&) = delete;

    // Hooks the election's layers onto the image with the legend; the map
    // starts as a first-place map on absolute bounds, fitted to the image.
    void SetupCartography(const TShapeSource& shapes, const QImage* logo = nullptr);

    // --- what the map shows
    TMapInfoType MapType() const { return FMapType; }
    int MapPlace() const { return FMapPlace; }
    // The kind of map shown, to be put back after other kinds were read
    // (a change map keeps its change).
    struct TMapKind {
        TMapInfoType Type = TMapInfoType::miLugar;
        int Place = 1;
    };
    TMapKind Kind() const { return {FMapType, FMapPlace}; }
    void SetKind(TMapKind kind);
    void SetMapLugar(int place);
    void SetMapParticipacion();
    // The margin over the second place, and participation in classes.
    void SetMapMargen();
    void SetMapParticipacionClases();
    // Weighting by votes applies to place and margin maps whose filled
    // layer is municipal or sectional; elsewhere the setting is kept but
    // has no effect.
    bool Weighted() const { return weighted_; }
    void SetWeighted(bool weighted);
    bool CanWeight() const;
    // The change of one party's share since the previous election
    // (history/changemap.h), which the map keeps.
    void SetMapCambio(std::shared_ptr<const TChangeMap> change);
    const TChangeMap* Change() const { return change_.get(); }
    bool Relative() const { return FMinRelKind == TMapRelBound::rbRelative; }
    void SetRelative(bool relative);
    double MinMapValue() const { return FMinRelValue[size_t(FMinRelKind)]; }
    double MaxMapValue() const { return FMaxRelValue[size_t(FMaxRelKind)]; }
    bool ShowLabels(TSourceLevel level) const;
    void SetShowLabels(TSourceLevel level, bool show);
    // Labels may carry the place's figure: the share of the party in the
    // place asked for on place maps, participation on participation maps,
    // the lead in points on the margin map; the change map has none.
    bool ShowPercent(TSourceLevel level) const;
    void SetShowPercent(TSourceLevel level, bool show);
    // " (27.9%)", or " (12.3 pts)" on the margin map; empty without a value.
    static QString PercentSuffix(TMapInfoType kind, double value);
    // The legend's title and source line, those of the map's own election.
    void SetLegendTexts(const QString& title, const QString& fuente);

    // --- layers
    TCDSESRIShape* ShapeLayer(TSourceLevel level) const;
    TCDSESRIShape* CabeceraLayer() const { return FShapes[4]; }
    bool HasLevel(TSourceLevel level) const { return ShapeLayer(level) != nullptr; }
    bool GetShapeVisible(TSourceLevel level) const;
    // Turning off the district or the municipal layer while the other is off
    // is refused (false): one of the two always stays on.
    bool SetShapeVisible(TSourceLevel level, bool visible);
    TLegendLayer* Legend() const { return FLegendLayer; }
    // The sections the election's booths name that the section layer does
    // not draw, with their votes: not on the map, but in every total.  The
    // legend's title block says so.
    struct TUnmatchedSections {
        int Sections = 0;
        double Votes = 0.0;
    };
    const TUnmatchedSections& UnmatchedSections() const { return unmatched_; }
    uint8_t AlphaValue(TSourceLevel level) const;
    void CalcAlphaValues();

    // --- filter mode
    void SetFilter(TPlaceTicked ticked);
    // The places measured relative bounds take, whether filter mode is on
    // or not; null takes every place.
    void SetBoundsFilter(TPlaceTicked ticked) { boundsTicked_ = std::move(ticked); }

    // --- view
    TSourceLevel MapLevel() const { return FMapLevel; }
    double MapScale() const { return FMapScale; }
    // The whole election fitted into the image; the map level becomes state.
    void FitToImage();
    // "Encajar": a zoomed map returns to the whole state, a whole one loses
    // its highlights.  Enabled while either has something to undo.
    void ZoomOut();
    bool CanZoomOut() const;
    // Zooms by factor keeping the map point under pixel in place; pans by a
    // pixel offset.
    void ZoomAt(QPointF pixel, double factor);
    void Pan(QPointF offset);
    void PlaceLegend();
    void ResetLegend();

    // Finds a place on the map, highlights it (sections highlight nothing and
    // show their municipality) and zooms to it; false changes nothing.
    bool CanLocate(TSourceLevel level) const;
    bool Locate(TSourceLevel level, int key, int municipio = 0);
    int HighDto() const { return FHighDto; }
    int HighMun() const { return FHighMun; }
    int HighSec() const { return FHighSec; }

    // --- places
    struct TPlaceInfo {
        TSourceLevel Level = slUndef;
        int Key = 0;
        QString Name;
        std::array<TRSLVColumnasItem*, 3> Lugares{};
        std::array<double, 3> Votos{};
        double Participacion = 0.0; // NaN when undefined
        TColor32 Fill = 0;
        TColor32 Hatch = 0;     // stripes over the fill (ties on the margin map)
        double MarginPts = 0.0; // lead over the second place; NaN without valid votes
        TMarginClass Margin = TMarginClass::mcSinVotos;
        QString ClassName; // the class on margin and classed maps
    };
    // The layer level a click at pixel falls on, and the place's key there.
    std::optional<TPlaceInfo> HitTest(QPoint pixel);
    std::optional<TPlaceInfo> PlaceInfo(TSourceLevel level, int key);
    // Every place the filled layer and the coarser visible ones paint, in
    // layer order, with the colour it is filled with at this moment.
    std::vector<TPlaceInfo> DescribePlaces();

    // --- the value rules, for the record the level's server stands on
    void CalcLugarValue(double& value, TColor32& colour, TSourceLevel level,
                        TShapeInfoRecord& data);
    void CalcParticipacionValue(double& value, TColor32& colour, TSourceLevel level,
                                TShapeInfoRecord& data);
    void CalcRelativeBounds(TSourceLevel level);
    static TColorRef LabelFontColor(TColor32 fill);
    // key is the place's, for the rules that read its booths.
    void CalcMargenValue(double& value, TColor32& colour, TSourceLevel level,
                         TShapeInfoRecord& data, int key);
    void CalcParticipacionClasesValue(double& value, TColor32& colour, TSourceLevel level,
                                      TShapeInfoRecord& data, int key);
    // The breaks of the classed participation map last painted or measured.
    const TParticipationClasses& ParticipationClasses() const { return classes_; }
    // Measures what the filled layer's classes and weights depend on: the
    // participation breaks and the most votes of the places drawn.
    void MeasureLevel(TSourceLevel level);
    // Ranks every place of a layer not ranked yet in one pass over the
    // results, keeping the places and votes in each place's block.
    void RankLevel(TSourceLevel level);
    void FeedLegend(TSourceLevel level);
    // A label's size in points for the zoom in force, from `smallest` at
    // `from` times the whole state up to `largest`.
    int LabelPoints(int smallest, int largest, double from = 1.0) const;
    TVoteWeights& Weights() { return weights_; }
    TMarginLegend& MarginLegend() { return marginLegend_; }
    TParticipationLegend& ParticipationLegend() { return participationLegend_; }

    // The server a level's places are read from (the whole-municipality one
    // for municipalities split among districts).
    TRSLVResultadosServer& ServerFor(TSourceLevel level);
    // Positions ServerFor(level) on the place; false when it has none.
    bool PositionOn(TSourceLevel level, TShapeInfoRecord& data, int key);

private:
    TCDSESRIShape* AddShapeLayer(const TShapeSource& shapes, const QString& name, bool visible,
                                 TSourceLevel level);
    void Unhook();
    void ShapeBeforePaint(TCDSESRIShape& sender);
    void PlacePaintInfo(TCDSESRIShape& source, TPaintInfoRecord& info, void* data,
                        TSourceLevel level);
    void CabeceraPaintInfo(TCDSESRIShape& source, TPaintInfoRecord& info);
    void SectionPaintInfo(TPaintInfoRecord& info, int key, double value);
    void showKind(TMapInfoType type);
    void RunValueProc(double& value, TColor32& colour, TSourceLevel level, TShapeInfoRecord& data,
                      int key);
    uint8_t FillAlpha(TSourceLevel level, int key);
    bool SectionsZoomed() const;
    template <class Fn> void ForEachDrawnPlace(TSourceLevel level, Fn fn);
    bool PlaceDrawn(TSourceLevel level, const TShapeInfoRecord& data, int key) const;
    QString PlaceName(TCDSESRIShape& source, TSourceLevel level);
    int PlaceKey(TCDSESRIShape& source, TSourceLevel level) const;
    TRSLVColumnasItem* VotosTotales() const;
    void FitViewport(const TShapeBoundingBox& box);
    void SetViewportAll(const TShapeBoundingBox& viewport, double scale);
    void MakeMunicipalServer();
    const QHash<int, int>& KeyIndex(TSourceLevel level);
    void CountUnmatchedSections();

    TLayeredImage& image_;
    TRSLVResultadosServer& ResServer;

    std::array<uint8_t, 3> FAlphaValues{}; // districts, municipalities, sections
    int FHighDto = 0;
    int FHighMun = 0;
    int FHighSec = 0;
    TLegendLayer* FLegendLayer = nullptr;
    TSourceLevel FMapLevel = slEstatal;
    int FMapPlace = 1;
    double FMapScale = 0.0;
    TMapInfoType FMapType = TMapInfoType::miLugar;
    TMapRelBound FMinRelKind = TMapRelBound::rbAbsolute;
    TMapRelBound FMaxRelKind = TMapRelBound::rbAbsolute;
    std::array<double, 2> FMinRelValue{0.0, 0.0};
    std::array<double, 2> FMaxRelValue{1.0, 1.0};
    std::array<TCDSESRIShape*, kShapeCount> FShapes{};

    std::array<bool, 3> showLabels_{true, true, true};
    std::array<bool, 3> showPercent_{false, false, false};
    QString title_;
    QString fuente_;
    TPlaceTicked placeTicked_;
    TPlaceTicked boundsTicked_;
    bool feedLegend_ = false; // on only while FeedLegend walks a layer
    bool zoomed_ = false;     // wheel zoom or pan away from the fitted view
    std::unique_ptr<TRSLVResultadosServer> munServer_;
    std::shared_ptr<const TChangeMap> change_;
    std::array<QHash<int, int>, 2 * 6> keyIndex_{}; // by server (main, municipal) and level
    std::array<bool, 2 * 6> keyIndexMade_{};
    bool weighted_ = false;
    double fitScale_ = 0.0; // the scale of the whole state fitted
    TUnmatchedSections unmatched_;
    TColor32 lastHatch_ = 0;
    TMarginClass lastMargin_ = TMarginClass::mcSinVotos;
    QString lastClassName_;
    TMarginLegend marginLegend_;
    TParticipationClasses classes_;
    TParticipationLegend participationLegend_{classes_};
    TVoteWeights weights_{ResServer};
};

} // namespace vm
