/*
 * Colours the place layers of a map (districts, municipalities, sections) by election results,
 * draws the state outline and head towns, keeps the legend in step, and moves the view by zooming,
 * panning and locating. SetupCartography builds the layers through AddShapeLayer, which hooks
 * OnBeforePaint and OnGetPaintInfo callbacks capturing this. Before a place layer paints,
 * ShapeBeforePaint sets the layers' alphas, ranks the places, measures classes or weights and
 * feeds the legend. Then, for each place, PlacePaintInfo moves the results server onto the place's
 * record (PositionOn, through a per-level key index) and RunValueProc picks the value rule for the
 * map kind. Each rule leaves side results in lastHatch_, lastMargin_ or lastClassName_ for its
 * caller to read at once; feedLegend_ decides whether a rule also adds legend rows, and each
 * layer's record block (TShapeInfoRecord) caches the place's record number and ranking.
 */
#include "thematicmap.h"

#include "changecolouring.h"

#include "fontmap.h"
#include "shapelayer.h"

#include "core/numeric.h"
#include "results/placevalues.h"

#include <QImage>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vm {
namespace {

// The value the rules start from: a rule that finds nothing to measure leaves it unchanged, so
// callers set it before each call.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The column looked up by name for total votes (participation maps and the unmatched footnote);
// "VotVal" is the group whose aggregate counts as valid votes in margins and rankings.
const QString kVotosTotales = QStringLiteral("VotosTotales");
const QString kVotosValidos = QStringLiteral("VotVal");
// Section numbers are written once the map is zoomed this far past the
// whole state.
constexpr double kSectionLabelZoom = 4.0;
// A located section is shown in a box this many times its own.
constexpr double kSectionContext = 3.0;
// The wheel zooms out to the whole state at this share of its fitted size,
// and in to this many times it.
constexpr double kZoomOutLimit = 0.5;
// With a fitted scale of 2, for example, the wheel keeps the scale between 1 and 1000.
constexpr double kZoomInLimit = 500.0;

// Index into the per-level arrays of the three place layers.
int placeIndex(TSourceLevel level) {
    // The slot of a place level in showLabels_, showPercent_ and FAlphaValues; the state and the
    // head towns get -1, and every caller tests for it before indexing.
    switch (level) {
    case slDistrital:
        return 0;
    case slMunicipal:
        return 1;
    case slSeccional:
        return 2;
    default:
        return -1;
    }
}

// Counting the state as 1, as the outline thickness and label sizes do.
int levelDepth(TSourceLevel level) {
    // Any level below 1 counts as the state and any above 4 as a section; the result indexes the
    // label alpha tables with depth - 1 and sets outline thickness.
    return std::clamp(int(level), 1, 4);
}

// A layer without room for a record's block still paints, looking the
// place up each time.
TShapeInfoRecord& infoOf(void* data, TShapeInfoRecord& scratch) {
    // The scratch record is reset to its defaults, so its FSrcRecNo is 0 and PositionOn looks the
    // place up again on every call: nothing is cached for such a layer.
    if (data) return *static_cast<TShapeInfoRecord*>(data);
    scratch = {};
    return scratch;
}

// Restores a dataset's current record when a walk over it ends.
class TRecordKeeper {
public:
    // The record number is taken at construction; the destructor restores it only when it was
    // positive. Copying is deleted so the restore runs once.
    explicit TRecordKeeper(TClientDataSet& ds) : ds_(ds), recNo_(ds.RecNo()) {}
    ~TRecordKeeper() {
        if (recNo_ > 0) ds_.SetRecNo(recNo_);
    }
    TRecordKeeper(const TRecordKeeper&) = delete;
    TRecordKeeper& operator=(const TRecordKeeper&) = delete;

private:
    TClientDataSet& ds_;
    int recNo_;
};

} // namespace

// FSrcRecNo 0 means not yet looked up, -1 not found, anything else the cached record; Locate also
// moves the server's cursor as it searches.
void TShapeInfoRecord::LookupSrcRecNo(TRSLVResultadosServer& server, int key, TSourceLevel level) {
    if (FSrcRecNo != 0) return;
    const QString field = TRSLVResultadosServer::GetFieldNameBySourceLevel(level);
    FSrcRecNo = server.Locate(field, QVariant(key)) ? server.RecNo() : -1;
}

// Only references are kept: the image and the results server must outlive the map.
TThematicMap::TThematicMap(TLayeredImage& image, TRSLVResultadosServer& server)
    : image_(image), ResServer(server) {}

// The layers' callbacks capture this, so they are cleared before the object goes.
TThematicMap::~TThematicMap() {
    Unhook();
}

// Empty slots are skipped; afterwards every slot is null, so the layers no longer call back or
// draw into the image.
void TThematicMap::Unhook() {
    for (TCDSESRIShape* ds : FShapes) {
        if (!ds) continue;
        ds->OnGetPaintInfo = nullptr;
        ds->OnBeforePaint = nullptr;
        ds->OnAfterPaint = nullptr;
        SetShapeImage(*ds, nullptr);
    }
    FShapes = {};
}

// --- set-up

void TThematicMap::SetupCartography(const TShapeSource& shapes, const QImage* logo) {
    // Layers from an earlier set-up are unhooked first so they stop painting through this map.
    Unhook();
    // Both bounds start absolute; FMinRelValue and FMaxRelValue are indexed by the bound kind, and
    // their absolute entries, 0 and 1, are what CalcRelativeBounds falls back on.
    FMinRelKind = FMaxRelKind = TMapRelBound::rbAbsolute;
    FMinRelValue = {0.0, 0.0};
    FMaxRelValue = {1.0, 1.0};
    // The legend layer is made once and reused by later set-ups, keeping its steps.
    if (!FLegendLayer) {
        FLegendLayer = new TLegendLayer(TPixelRect{10, 10, 90, 240}, image_, logo);
        FLegendLayer->SetSteps(3);
    }
    // Made before any index is built: it drops every cached key index, whose record numbers belong
    // to the server they were read from.
    MakeMunicipalServer();
    // Slot i holds level i + 1 (ShapeLayer reads FShapes[level - 1]); slot 4, the head towns, lies
    // outside ShapeLayer's reach.
    FShapes[0] = AddShapeLayer(shapes, QStringLiteral("ESTADO"), true, slEstatal);
    // A district layer is added only when the results have a district level; if it is missing or
    // the source gave none, the municipal layer starts visible instead, so one of the two is
    // shown.
    const bool hasDto = ResServer.SourceLevelToInteger(slDistrital) >= 1;
    if (hasDto)
        FShapes[1] =
            AddShapeLayer(shapes, TRSLVResultadosServer::GetFieldNameBySourceLevel(slDistrital),
                          true, slDistrital);
    if (ResServer.SourceLevelToInteger(slMunicipal) >= 1)
        FShapes[2] =
            AddShapeLayer(shapes, TRSLVResultadosServer::GetFieldNameBySourceLevel(slMunicipal),
                          !FShapes[1], slMunicipal);
    // The section layer starts hidden; the window's "Secciones" shows it.
    if (ResServer.SourceLevelToInteger(slSeccional) >= 1)
        FShapes[3] =
            AddShapeLayer(shapes, TRSLVResultadosServer::GetFieldNameBySourceLevel(slSeccional),
                          false, slSeccional);
    // Head towns have no place level: they get CabeceraPaintInfo and no before-paint ranking.
    FShapes[4] = AddShapeLayer(shapes, QStringLiteral("CABECERA_MUNICIPAL"), true, slUndef);
    // Each layer goes to the bottom in turn, so the last one asked lies
    // lowest; the head towns then rise above the outlines.
    for (TCDSESRIShape* ds : FShapes)
        if (ds) {
            // Each call sends the layer to the bottom, so after the loop the last present slot
            // lies lowest.
            SetShapeImage(*ds, &image_);
            ds->SetLayerIndex(0);
        }
    // The head towns then rise to the highest index among the present layers; with all five
    // present that is 4.
    if (FShapes[4])
        FShapes[4]->SetLayerIndex(
            int(std::count_if(FShapes.begin(), FShapes.end(), [](auto* ds) { return ds; })) - 1);
    // The legend goes above every map layer.
    image_.Move(FLegendLayer, image_.Count() - 1);
    // Needs the section layer and the key index, so it runs after the layers exist.
    CountUnmatchedSections();
    FMapType = TMapInfoType::miLugar;
    FMapPlace = 1;
    // Sets fitScale_, which the zoom limits and label sizes measure from; the legend is placed
    // after the kind is set because its width depends on it.
    FitToImage();
    PlaceLegend();
    ResetLegend();
}

TCDSESRIShape* TThematicMap::AddShapeLayer(const TShapeSource& shapes, const QString& name,
                                           bool visible, TSourceLevel level) {
    // A null layer leaves its slot empty. The block must hold a TShapeInfoRecord because
    // paint-info and ranking code read the block as one.
    TCDSESRIShape* ds = shapes(name, int(sizeof(TShapeInfoRecord)));
    if (!ds) return nullptr;
    if (ds->GetBlockDataSize() < sizeof(TShapeInfoRecord))
        throw Exception(
            QStringLiteral("The map layer %1 has no room for the map's data").arg(name));
    // The state layer gets no paint-info callback here and keeps the look the layer itself gives
    // it.
    if (level == slUndef)
        ds->OnGetPaintInfo = [this](TCDSESRIShape& source, TPaintInfoRecord& info, void*) {
            CabeceraPaintInfo(source, info);
        };
    else if (level != slEstatal)
        ds->OnGetPaintInfo = [this, level](TCDSESRIShape& source, TPaintInfoRecord& info,
                                           void* data) {
            PlacePaintInfo(source, info, data, level);
        };
    // Only the three place levels rank and feed the legend before painting.
    if (placeIndex(level) >= 0) {
        ds->OnBeforePaint = [this](TCDSESRIShape& sender) { ShapeBeforePaint(sender); };
        ds->OnAfterPaint = nullptr;
    }
    SetShapeImage(*ds, &image_);
    ds->SetVisible(visible);
    return ds;
}

// Municipalities split among districts are read whole from a second server.
void TThematicMap::MakeMunicipalServer() {
    // Every key index is marked unbuilt, so record numbers are read anew from the new server on
    // next use.
    munServer_.reset();
    keyIndexMade_ = {};
    munServer_ = MakeWholeMunicipalServer(ResServer);
}

TRSLVResultadosServer& TThematicMap::ServerFor(TSourceLevel level) {
    // Only the municipal level reads from the whole-municipality server, and only when one was
    // made.
    return level == slMunicipal && munServer_ ? *munServer_ : ResServer;
}

const QHash<int, int>& TThematicMap::KeyIndex(TSourceLevel level) {
    // Indexes built from the municipal server sit 6 slots further on: with slMunicipal being 3, it
    // uses slot 9 with that server and slot 3 without, so the two servers' record numbers never
    // mix.
    const size_t slot = (level == slMunicipal && munServer_ ? 6 : 0) + size_t(level);
    QHash<int, int>& index = keyIndex_[slot];
    if (keyIndexMade_[slot]) return index;
    index.clear();
    TRSLVResultadosServer& server = ServerFor(level);
    if (TField* field = server.FieldBySourceLevel(level))
        for (server.First(); !server.Eof(); server.Next())
            index.insert(field->AsInteger(), server.RecNo()); // keeps the first
    // An index is marked built even when the level has no key field, so an empty index is cached.
    keyIndexMade_[slot] = true;
    return index;
}

// Counts sections that have results but no polygon in the section layer and sums their total
// votes, for the legend's footnote.
void TThematicMap::CountUnmatchedSections() {
    unmatched_ = {};
    TCDSESRIShape* layer = FShapes[3];
    if (!layer) return;
    QSet<int> drawn;
    {
        // The walk goes over a cloned cursor of the layer, inside its own scope.
        TClientDataSet walker;
        walker.CloneCursor(*layer, true);
        TField* key =
            walker.FindField(TRSLVResultadosServer::GetFieldNameBySourceLevel(slSeccional));
        // Without a key field nothing is counted and the footnote stays empty.
        if (!key) return;
        for (walker.First(); !walker.Eof(); walker.Next())
            drawn.insert(key->AsInteger());
    }
    TRSLVResultadosServer& server = ServerFor(slSeccional);
    const int recNo = server.RecNo();
    TRSLVColumnasItem* votes = VotosTotales();
    const QHash<int, int>& index = KeyIndex(slSeccional);
    for (auto it = index.begin(); it != index.end(); ++it) {
        // Keys of 0 or below and keys that have a polygon are skipped.
        if (it.key() <= 0 || drawn.contains(it.key())) continue;
        ++unmatched_.Sections;
        // Without a total-votes column sections are still counted but their votes stay 0.
        if (!votes) continue;
        server.SetRecNo(it.value());
        const double v = server.GetColumnAbsoluteValue(*votes, slSeccional);
        // A non-finite value is skipped so one bad record cannot turn the sum into NaN.
        if (std::isfinite(v)) unmatched_.Votes += v;
    }
    // The server is put back on its earlier record, only when it had a positive one.
    if (recNo > 0) server.SetRecNo(recNo);
}

// A cached -1 returns false at once without another lookup; on success the server's current record
// is the place's, which every value rule then reads.
bool TThematicMap::PositionOn(TSourceLevel level, TShapeInfoRecord& data, int key) {
    if (data.FSrcRecNo == 0) {
        // The first record of the key, as a locate would find it, but
        // through an index made once per level.
        const QHash<int, int>& index = KeyIndex(level);
        data.FSrcRecNo = index.value(key, -1);
    }
    if (data.FSrcRecNo < 0) return false;
    ServerFor(level).SetRecNo(data.FSrcRecNo);
    return true;
}

// --- what the map shows

// A new kind of map: the legend takes its place and contents anew.
void TThematicMap::showKind(TMapInfoType type) {
    // The kind is set before PlaceLegend because the legend's width depends on it.
    FMapType = type;
    PlaceLegend();
    ResetLegend();
}

void TThematicMap::SetMapLugar(int place) {
    // Clamped to 1..3 because it indexes three-entry tables as FMapPlace - 1.
    FMapPlace = std::clamp(place, 1, 3);
    showKind(TMapInfoType::miLugar);
}

void TThematicMap::SetMapParticipacion() {
    showKind(TMapInfoType::miParticipacion);
}

void TThematicMap::SetMapMargen() {
    showKind(TMapInfoType::miMargen);
}

void TThematicMap::SetMapCambio(std::shared_ptr<const TChangeMap> change) {
    change_ = std::move(change);
    // Clearing the change falls back to the first-place map.
    showKind(change_ ? TMapInfoType::miCambio : TMapInfoType::miLugar);
}

void TThematicMap::SetMapParticipacionClases() {
    showKind(TMapInfoType::miParticipacionClases);
}

void TThematicMap::SetKind(TMapKind kind) {
    FMapPlace = std::clamp(kind.Place, 1, 3);
    // Asking for a change map while no change is set gives the first-place map.
    showKind(kind.Type == TMapInfoType::miCambio && !change_ ? TMapInfoType::miLugar : kind.Type);
}

void TThematicMap::SetWeighted(bool weighted) {
    weighted_ = weighted;
    // Weighting changes the legend's note and the margin legend, so the legend is rebuilt.
    ResetLegend();
}

bool TThematicMap::CanWeight() const {
    // Weighting applies only to place and margin maps, and only while sections or municipalities
    // are shown.
    if (FMapType != TMapInfoType::miLugar && FMapType != TMapInfoType::miMargen) return false;
    return GetShapeVisible(slSeccional) || GetShapeVisible(slMunicipal);
}

void TThematicMap::SetRelative(bool relative) {
    FMinRelKind = FMaxRelKind = relative ? TMapRelBound::rbRelative : TMapRelBound::rbAbsolute;
}

bool TThematicMap::ShowLabels(TSourceLevel level) const {
    const int i = placeIndex(level);
    if (i < 0) return false;
    // Section labels also need either a located level below the state or a zoom of at least
    // kSectionLabelZoom times the fitted scale.
    return showLabels_[size_t(i)] &&
           (level != slSeccional || FMapLevel > slEstatal || SectionsZoomed());
}

void TThematicMap::SetShowLabels(TSourceLevel level, bool show) {
    if (const int i = placeIndex(level); i >= 0) showLabels_[size_t(i)] = show;
}

bool TThematicMap::ShowPercent(TSourceLevel level) const {
    const int i = placeIndex(level);
    // Change maps never add a percentage.
    return FMapType != TMapInfoType::miCambio && i >= 0 && showPercent_[size_t(i)];
}

QString TThematicMap::PercentSuffix(TMapInfoType kind, double value) {
    if (!std::isfinite(value)) return {};
    // Margins are already in points; shares are scaled by 100, so 0.4567 gives " (45.7%)". A NaN
    // or infinite value gives no suffix.
    if (kind == TMapInfoType::miMargen) return QString::asprintf(" (%.1f pts)", value);
    return QString::asprintf(" (%2.1f%%)", value * 100);
}

void TThematicMap::SetShowPercent(TSourceLevel level, bool show) {
    if (const int i = placeIndex(level); i >= 0) showPercent_[size_t(i)] = show;
}

void TThematicMap::SetLegendTexts(const QString& title, const QString& fuente) {
    title_ = title;
    fuente_ = fuente;
    ResetLegend();
}

// --- layers

TCDSESRIShape* TThematicMap::ShapeLayer(TSourceLevel level) const {
    // Levels outside state..section, head towns included, give null.
    if (level < slEstatal || level > slSeccional) return nullptr;
    return FShapes[size_t(level) - 1];
}

bool TThematicMap::GetShapeVisible(TSourceLevel level) const {
    const TCDSESRIShape* ds = ShapeLayer(level);
    return ds && ds->Visible();
}

bool TThematicMap::SetShapeVisible(TSourceLevel level, bool visible) {
    TCDSESRIShape* ds = ShapeLayer(level);
    if (!ds) return false;
    // Hiding the district or municipal layer is refused while the other is hidden, so one of them
    // always stays; false tells the caller nothing changed.
    if (!visible && (level == slDistrital || level == slMunicipal)) {
        const TSourceLevel other = level == slDistrital ? slMunicipal : slDistrital;
        if (!GetShapeVisible(other)) return false;
    }
    ds->SetVisible(visible);
    return true;
}

uint8_t TThematicMap::AlphaValue(TSourceLevel level) const {
    const int i = placeIndex(level);
    // Levels that are not places get alpha 0.
    return i < 0 ? 0 : FAlphaValues[size_t(i)];
}

void TThematicMap::CalcAlphaValues() {
    // A layer's fill is made transparent (0) when any finer layer is visible, since that finer
    // layer covers it; otherwise 254. With sections shown, districts and municipalities get 0 and
    // sections 254; the tests for alpha above 240 elsewhere pick the layer whose fill shows.
    for (TSourceLevel level : {slDistrital, slMunicipal, slSeccional}) {
        bool finerVisible = false;
        for (int finer = int(level) + 1; finer <= int(slSeccional); ++finer)
            finerVisible = finerVisible || GetShapeVisible(TSourceLevel(finer));
        FAlphaValues[size_t(placeIndex(level))] = finerVisible ? 0 : 254;
    }
}

// --- the value rules

void TThematicMap::CalcLugarValue(double& value, TColor32& colour, TSourceLevel level,
                                  TShapeInfoRecord& data) {
    // FMapPlace runs 1..3, so place is 0..2.
    const size_t place = size_t(FMapPlace - 1);
    // A place not ranked by RankLevel is ranked here, and ranked again whenever the wanted place
    // has no column.
    if (!data.FValued && !data.FLugares[place])
        data.FLugares = RankLugares(ServerFor(level), level);
    TRSLVColumnasItem* column = data.FLugares[place];
    // The column's share of the valid votes, for a label that shows it.
    value = column ? ServerFor(level).GetColumnRelativeValue(*column, level) : kNaN;
    const uint8_t alpha = AlphaValue(level);
    // A place without a column at this rank is painted kNoVotesGrey.
    colour = ColorRefToColor32(column ? column->Color() : kNoVotesGrey, alpha);
    // A tie for the first place is striped with the other party's colour and
    // counted apart, as the margin map does: the legends of one map agree.
    TRSLVColumnasItem* second = data.FLugares[1];
    // Ties are checked only on the first-place map, by equal absolute votes of the first two
    // columns.
    const bool tie = place == 0 && column && second &&
                     ServerFor(level).GetColumnAbsoluteValue(*column, level) ==
                         ServerFor(level).GetColumnAbsoluteValue(*second, level);
    // PlacePaintInfo and PlaceInfo read lastHatch_ straight after this call.
    if (tie) lastHatch_ = ColorRefToColor32(second->Color(), alpha);
    // Only the showing layer (alpha above 240) adds rows, and only while FeedLegend runs.
    if (alpha <= 240 || !feedLegend_ || !FLegendLayer) return;
    if (tie)
        FLegendLayer->AddTie();
    else if (column)
        FLegendLayer->AddPartido(column);
    else if (place == 0)
        FLegendLayer->AddNoVotes();
}

void TThematicMap::CalcParticipacionValue(double& value, TColor32& colour, TSourceLevel level,
                                          TShapeInfoRecord&) {
    TRSLVColumnasItem* column = VotosTotales();
    if (!column) {
        colour = kNoTotals;
        return;
    }
    value = ServerFor(level).GetColumnRelativeValue(*column, level);
    if (std::isnan(value)) {
        colour = kUndefined;
        return;
    }
    if (value > 0.9) {
        colour = kHighParticipation;
        return;
    }
    const double lo = MinMapValue(), hi = MaxMapValue();
    // Equal bounds give no ramp: the full colour is used rather than dividing by nearly zero.
    if (std::fabs(hi - lo) < 1e-12) {
        colour = ColorRefToColor32(column->Color(), 255);
        return;
    }
    // A place outside the bounds is held to the ends of the ramp: wrapping
    // the byte would paint the highest places like the lowest.
    const double scaled = AlphaValue(level) * (value - lo) / (hi - lo) + 1;
    const int64_t alpha = std::isfinite(scaled) ? RoundHalfEven(scaled) - 1 : 0;
    colour = ColorRefToColor32(column->Color(), uint8_t(std::clamp<int64_t>(alpha, 0, 254)));
}

// The lead of the first place over the second, classed in integers from
// the absolute sums; valid votes are the place's "VotVal" group total.
void TThematicMap::CalcMargenValue(double& value, TColor32& colour, TSourceLevel level,
                                   TShapeInfoRecord& data, int key) {
    // Places ranked by RankLevel take their votes and valid total from the record; others are read
    // from the server now, with a missing or non-finite total counted as 0.
    TRSLVResultadosServer& server = ServerFor(level);
    if (!data.FValued && !data.FLugares[0]) data.FLugares = RankLugares(server, level);
    TRSLVColumnasItem* first = data.FLugares[0];
    TRSLVColumnasItem* second = data.FLugares[1];
    double v1 = 0, v2 = 0, total = 0;
    if (data.FValued) {
        v1 = data.FVotos[0];
        v2 = data.FVotos[1];
        total = std::isfinite(data.FValidos) ? data.FValidos : 0;
    } else {
        v1 = first ? server.GetColumnAbsoluteValue(*first, level) : 0;
        v2 = second ? server.GetColumnAbsoluteValue(*second, level) : 0;
        const std::optional<double> valid =
            server.GetGroupAggregateValue(kVotosValidos, server.SourceLevelToInteger(level));
        total = valid && std::isfinite(*valid) ? *valid : 0;
    }
    // The margin is classed on votes rounded to whole numbers.
    lastMargin_ = ClassifyMargin(std::llround(v1), std::llround(v2), std::llround(total));
    value = MarginPoints(v1, v2, total);
    const uint8_t layerAlpha = AlphaValue(level);
    // Weighting changes only the fill's alpha; the legend test below still uses the layer's own
    // alpha.
    const uint8_t alpha = weighted_ && CanWeight() ? FillAlpha(level, key) : layerAlpha;
    const TMarginPaint paint = MarginPaint(lastMargin_, first, second, alpha);
    colour = paint.Fill;
    lastHatch_ = paint.Hatch;
    if (layerAlpha > 240 && feedLegend_ && FMapType == TMapInfoType::miMargen) {
        double share = 0;
        // A party's state share is worked out once, when its row is new: its state votes over the
        // state's valid votes, or 0 when that total is missing or not positive.
        if (first && !marginLegend_.HasRow(first)) {
            const std::optional<double> state = server.GetGroupAggregateValue(
                kVotosValidos, server.SourceLevelToInteger(slEstatal));
            if (state && *state > 0)
                share = server.GetColumnAbsoluteValue(*first, slEstatal) / *state;
        }
        marginLegend_.AddPlace(first, lastMargin_, share);
    }
}

// Places whose booths include special booths form a class of their own,
// except at district level, where every district holds some.
void TThematicMap::CalcParticipacionClasesValue(double& value, TColor32& colour, TSourceLevel level,
                                                TShapeInfoRecord&, int key) {
    // Cleared first so an early return leaves no class name from the previous place for PlaceInfo
    // to read.
    lastClassName_.clear();
    TRSLVColumnasItem* column = VotosTotales();
    if (!column) {
        colour = kNoTotals;
        return;
    }
    value = ServerFor(level).GetColumnRelativeValue(*column, level);
    // Special booths are looked up for municipalities and sections only.
    const bool special = level != slDistrital && weights_.Booths().HasSpecialBooths(level, key);
    const int klass = special ? -1 : classes_.ClassOf(value);
    const uint8_t alpha = AlphaValue(level);
    // A special place keeps kSpecial's RGB with the layer's alpha; a negative class from ClassOf
    // is named "sin datos".
    colour = special ? (TParticipationClasses::kSpecial & 0x00FFFFFF) | (TColor32(alpha) << 24)
                     : classes_.Colour(klass, alpha);
    lastClassName_ = special     ? QStringLiteral("con casilla especial")
                     : klass < 0 ? QStringLiteral("sin datos")
                                 : classes_.Label(klass);
    if (alpha > 240 && feedLegend_) participationLegend_.AddPlace(klass, special);
}

// Walks the layer's records, restoring its cursor afterwards, and calls fn only for places the
// filter keeps and that have a results record; fn sees the server on that record. An absent or
// inactive layer is skipped.
template <class Fn> void TThematicMap::ForEachDrawnPlace(TSourceLevel level, Fn fn) {
    TCDSESRIShape* ds = ShapeLayer(level);
    if (!ds || !ds->Active()) return;
    TRecordKeeper keep(*ds);
    for (ds->First(); !ds->Eof(); ds->Next()) {
        TShapeInfoRecord scratch;
        TShapeInfoRecord& data = infoOf(ds->GetShapeData(ds->RecNo()), scratch);
        const int key = PlaceKey(*ds, level);
        if (!PlaceDrawn(level, data, key) || !PositionOn(level, data, key)) continue;
        fn(key, data);
    }
}

// The legend describes the layer's data, not the view: every place drawn
// counts, wherever the map is zoomed or panned to.  Painting itself then
// leaves the legend alone.
void TThematicMap::FeedLegend(TSourceLevel level) {
    // Only place levels feed; the flag is on just during this walk, so the rules add legend rows
    // here and not while painting.
    if (placeIndex(level) < 0) return;
    feedLegend_ = true;
    ForEachDrawnPlace(level, [&](int key, TShapeInfoRecord& data) {
        double value = kNaN;
        TColor32 colour = 0;
        RunValueProc(value, colour, level, data, key);
    });
    feedLegend_ = false;
}

// Ranks in one server call every place of the layer not yet valued, then stores the places, votes
// and valid total in each record, so the rules read them instead of ranking place by place.
void TThematicMap::RankLevel(TSourceLevel level) {
    TCDSESRIShape* ds = ShapeLayer(level);
    if (!ds || !ds->Active() || placeIndex(level) < 0) return;
    std::vector<TShapeInfoRecord*> places;
    std::vector<int> recNos;
    {
        TRecordKeeper keep(*ds);
        const QHash<int, int>& index = KeyIndex(level);
        // The field reference is read as the cursor moves, giving each record's key.
        const TField& key =
            ds->FieldByName(TRSLVResultadosServer::GetFieldNameBySourceLevel(level));
        for (ds->First(); !ds->Eof(); ds->Next()) {
            auto* data =
                static_cast<TShapeInfoRecord*>(static_cast<void*>(ds->GetShapeData(ds->RecNo())));
            // Layers without a block and places already valued are skipped, so each record is
            // ranked once.
            if (!data || data->FValued) continue;
            // The same 0 / -1 convention as PositionOn.
            if (data->FSrcRecNo == 0) data->FSrcRecNo = index.value(key.AsInteger(), -1);
            if (data->FSrcRecNo < 0) continue;
            places.push_back(data);
            recNos.push_back(data->FSrcRecNo);
        }
    }
    if (places.empty()) return;
    const std::vector<TRankedPlace> ranked =
        RankLugaresAt(ServerFor(level), level, recNos, kVotosValidos);
    // ranked[i] belongs to places[i]: both follow the order of recNos passed in.
    for (size_t i = 0; i < places.size(); ++i) {
        TShapeInfoRecord& data = *places[i];
        data.FLugares = ranked[i].Lugares;
        data.FVotos = ranked[i].Votos;
        data.FValidos = ranked[i].Total;
        data.FValued = true;
    }
}

void TThematicMap::MeasureLevel(TSourceLevel level) {
    // Participation classes are computed from the drawn places' shares, leaving out places with
    // special booths; with no total-votes column the values are empty.
    if (FMapType == TMapInfoType::miParticipacionClases) {
        TRSLVColumnasItem* column = VotosTotales();
        std::vector<double> values;
        ForEachDrawnPlace(level, [&](int key, TShapeInfoRecord&) {
            if (!column) return;
            if (level != slDistrital && weights_.Booths().HasSpecialBooths(level, key)) return;
            values.push_back(ServerFor(level).GetColumnRelativeValue(*column, level));
        });
        classes_.Compute(std::move(values));
    }
    // Weights are measured over the drawn places of municipalities and sections only.
    if (weighted_ && CanWeight() && level != slDistrital) {
        weights_.BeginMeasure();
        ForEachDrawnPlace(level, [&](int key, TShapeInfoRecord&) { weights_.Measure(level, key); });
    }
}

// District places are never weighted: the largest district holds less than
// twice the votes of the median one.
uint8_t TThematicMap::FillAlpha(TSourceLevel level, int key) {
    const uint8_t alpha = AlphaValue(level);
    // Districts and transparent layers keep the layer's alpha as it is.
    if (level == slDistrital || alpha == 0) return alpha;
    return weights_.Alpha(level, key, alpha);
}

// The square root of the zoom past `from` times the whole state: a label
// doubles when the map is four times larger.
int TThematicMap::LabelPoints(int smallest, int largest, double from) const {
    // With from 1, a fitted scale of 2 and a scale of 8, zoom is 4 and a 6-point label grows to
    // 12; zooms below 1 count as 1, and before any fit the zoom is 1.
    const double zoom = fitScale_ > 0 ? FMapScale / (fitScale_ * from) : 1.0;
    const double grown = smallest * std::sqrt(std::max(1.0, zoom));
    return std::clamp(int(std::lround(grown)), smallest, largest);
}

bool TThematicMap::SectionsZoomed() const {
    // With a fitted scale of 2, section numbers appear from scale 8.
    return fitScale_ > 0 && FMapScale >= kSectionLabelZoom * fitScale_;
}

void TThematicMap::RunValueProc(double& value, TColor32& colour, TSourceLevel level,
                                TShapeInfoRecord& data, int key) {
    // Cleared so a rule that sets no hatch does not pass on the previous place's.
    lastHatch_ = 0;
    switch (FMapType) {
    case TMapInfoType::miCambio:
        if (change_) {
            // The change map colours by the key on the server's current record, 0 when the level
            // has no key field.
            const TField* field = ServerFor(level).FieldBySourceLevel(level);
            colour = ChangeFill(*change_, level, field ? field->AsInteger() : 0, AlphaValue(level),
                                kUndefined);
            break;
        }
        CalcLugarValue(value, colour, level, data);
        break;
    case TMapInfoType::miLugar:
        CalcLugarValue(value, colour, level, data);
        // Weighting replaces only the alpha byte, and leaves transparent fills and kNoPlace alone.
        if (weighted_ && CanWeight() && (colour >> 24) != 0 && colour != kNoPlace)
            colour = (colour & 0x00FFFFFF) | (TColor32(FillAlpha(level, key)) << 24);
        break;
    case TMapInfoType::miMargen:
        CalcMargenValue(value, colour, level, data, key);
        break;
    case TMapInfoType::miParticipacionClases:
        CalcParticipacionClasesValue(value, colour, level, data, key);
        break;
    // Covers the plain participation map.
    default:
        CalcParticipacionValue(value, colour, level, data);
        break;
    }
}

// The bounds are measured over exactly the places painting draws; with none
// (every place hidden or undefined) the absolute bounds stand in, so the
// ramp and the legend never run backwards.
void TThematicMap::CalcRelativeBounds(TSourceLevel level) {
    // Starting at 0 and 1, the first value sets both ends; one place at 0.6 gives bounds 0.6..0.6.
    double hi = 0.0, lo = 1.0;
    bool any = false;
    ForEachDrawnPlace(level, [&](int key, TShapeInfoRecord& data) {
        // boundsTicked_, when set, leaves further places out of the bounds.
        if (boundsTicked_ && !boundsTicked_(level, key)) return;
        double value = kNaN;
        TColor32 colour = 0;
        CalcParticipacionValue(value, colour, level, data);
        if (!std::isfinite(value)) return;
        hi = std::max(hi, value);
        lo = std::min(lo, value);
        any = true;
    });
    const size_t rel = size_t(TMapRelBound::rbRelative), abs = size_t(TMapRelBound::rbAbsolute);
    // With no finite value, the relative bounds copy the absolute ones.
    FMaxRelValue[rel] = any ? hi : FMaxRelValue[abs];
    FMinRelValue[rel] = any ? lo : FMinRelValue[abs];
}

TColorRef TThematicMap::LabelFontColor(TColor32 fill) {
    // The weights 61, 174 and 21 add to 256, so shifting by 8 gives a weighted mean in 0..255; an
    // opaque pure blue gives 20, so its label is white.
    const unsigned a = fill >> 24, r = (fill >> 16) & 0xFF, g = (fill >> 8) & 0xFF, b = fill & 0xFF;
    const unsigned intensity = (r * 61 + g * 174 + b * 21) >> 8;
    return a > 224 && intensity <= 128 ? RGBRef(255, 255, 255) : kLabelBrown;
}

TRSLVColumnasItem* TThematicMap::VotosTotales() const {
    return ResServer.ColumnByName(kVotosTotales);
}

// --- painting

void TThematicMap::ShapeBeforePaint(TCDSESRIShape& sender) {
    // Recomputed on every paint because layer visibility may have changed since.
    CalcAlphaValues();
    // A sender that is no place layer stays slUndef, with alpha 0 and no legend work.
    TSourceLevel level = slUndef;
    for (TSourceLevel l : {slDistrital, slMunicipal, slSeccional})
        if (ShapeLayer(l) == &sender) level = l;
    const uint8_t alpha = AlphaValue(level);
    // The place maps rank every place; a large layer is ranked in one pass
    // rather than place by place as it paints.
    if (FMapType == TMapInfoType::miMargen || FMapType == TMapInfoType::miLugar) RankLevel(level);
    // Only the showing layer measures and feeds; ResetLegend empties the rows of the previous
    // paint before FeedLegend refills them.
    if (alpha > 240 && placeIndex(level) >= 0 &&
        (FMapType == TMapInfoType::miMargen || FMapType == TMapInfoType::miParticipacionClases)) {
        MeasureLevel(level);
        ResetLegend();
        FeedLegend(level);
    } else if (FMapType == TMapInfoType::miLugar) {
        if (alpha > 240) {
            if (weighted_ && CanWeight()) MeasureLevel(level);
            ResetLegend();
            FeedLegend(level);
        }
    } else if (Relative() && placeIndex(level) >= 0 && alpha > 0) {
        CalcRelativeBounds(level);
    }
    // The legend's range is set after the bounds may have changed.
    if (FLegendLayer) {
        FLegendLayer->SetLegendType(FMapType);
        FLegendLayer->SetMinValue(MinMapValue());
        FLegendLayer->SetMaxValue(MaxMapValue());
    }
}

int TThematicMap::PlaceKey(TCDSESRIShape& source, TSourceLevel level) const {
    return source.FieldByName(TRSLVResultadosServer::GetFieldNameBySourceLevel(level)).AsInteger();
}

bool TThematicMap::PlaceDrawn(TSourceLevel level, const TShapeInfoRecord&, int key) const {
    // Without a filter every place is drawn.
    return !placeTicked_ || placeTicked_(level, key);
}

QString TThematicMap::PlaceName(TCDSESRIShape& source, TSourceLevel level) {
    // Municipalities take their name from the layer's second field when it has one; otherwise the
    // server's key field is shown, with the first "Distrito" removed from district names, so
    // "Distrito 05" shows as "05".
    if (level == slMunicipal && source.FieldCount() > 1) return source.Fields(1).AsString();
    TField* field = ServerFor(level).FieldBySourceLevel(level);
    QString text = field ? field->DisplayText() : QString();
    if (level == slDistrital) {
        const qsizetype at = text.indexOf(QLatin1String("Distrito"), 0, Qt::CaseInsensitive);
        if (at >= 0) text.remove(at, 8);
        text = text.trimmed();
    }
    return text;
}

void TThematicMap::PlacePaintInfo(TCDSESRIShape& source, TPaintInfoRecord& info, void* data,
                                  TSourceLevel level) {
    TShapeInfoRecord scratch;
    TShapeInfoRecord& rec = infoOf(data, scratch);
    const int key = PlaceKey(source, level);
    if (!PlaceDrawn(level, rec, key)) {
        // Hidden by filter mode: a look of its own, grey stripes on white,
        // apart from every palette's flat fills, and no label.
        info.FillColor = AlphaValue(level) ? kFilteredFill : 0;
        info.HatchColor = AlphaValue(level) ? kFilteredHatch : 0;
        return;
    }
    if (level == slMunicipal) info.UseTrans = false;
    // A place without results is not drawn at all.
    if (!PositionOn(level, rec, key)) {
        info.IsVisible = false;
        return;
    }
    double value = kNaN;
    RunValueProc(value, info.FillColor, level, rec, key);
    info.HatchColor = lastHatch_;
    // On change maps the change's hatch replaces the rule's.
    if (FMapType == TMapInfoType::miCambio && change_ && AlphaValue(level) > 0)
        info.HatchColor = ChangeHatch(*change_, level, key);
    const int high = level == slDistrital ? FHighDto : level == slMunicipal ? FHighMun : FHighSec;
    // The located place gets a red dotted frame; 0 means nothing located, so key 0 is never
    // framed.
    if (key != 0 && key == high) {
        info.FrameColor = 0xFFFF0000;
        info.LineStyle = TLineStyle::lsDot;
    }
    const int depth = levelDepth(FMapLevel);
    if (level == slSeccional) {
        SectionPaintInfo(info, key, value);
        return;
    }
    if (ShowLabels(level)) {
        // Labels grow with the zoom, wheel or located alike, from a legible
        // size at the whole state (6 points: 8 pixels); alpha by the level
        // located.
        static constexpr int kDtoAlpha[] = {240, 240, 128, 96};
        static constexpr int kMunAlpha[] = {192, 192, 240, 128};
        const bool dto = level == slDistrital;
        info.DispFont.Height = FontHeightOfPoints(dto ? LabelPoints(12, 64) : LabelPoints(6, 48));
        info.AlphaLabel = uint8_t((dto ? kDtoAlpha : kMunAlpha)[depth - 1]);
        info.DispLabel = PlaceName(source, level);
        if (ShowPercent(level)) info.DispLabel += PercentSuffix(FMapType, value);
    }
    if (level == slMunicipal) {
        info.DispOpts = {TDiplayOptions::dpUseCentroid, TDiplayOptions::dpBestFit};
        // At the state municipal outlines are 1 wide and district outlines 3; with a municipality
        // located, 5 and 7.
        info.Thickness = 2 * depth - 1;
    } else {
        info.DispOpts = {TDiplayOptions::dpInside, TDiplayOptions::dpUseCentroid,
                         TDiplayOptions::dpBestFit};
        info.Thickness = 2 * depth + 1;
    }
    // Set from the final fill, after any weighting.
    info.DispFont.Color = int32_t(LabelFontColor(info.FillColor));
}

// Sections keep the layer's thin outline; their numbers are written once
// the map is zoomed in, as large as fits each section.
void TThematicMap::SectionPaintInfo(TPaintInfoRecord& info, int key, double value) {
    if (ShowLabels(slSeccional)) {
        // At the section zoom threshold labels are 7 points; at four times it, 14, up to 24.
        info.DispFont.Height = FontHeightOfPoints(LabelPoints(7, 24, kSectionLabelZoom));
        info.AlphaLabel = 224;
        info.DispLabel = QString::number(key);
        if (ShowPercent(slSeccional)) info.DispLabel += PercentSuffix(FMapType, value);
        info.DispOpts = {TDiplayOptions::dpInside, TDiplayOptions::dpUseCentroid,
                         TDiplayOptions::dpBestFit};
    }
    // The font colour is set even when no label is written.
    info.DispFont.Color = int32_t(LabelFontColor(info.FillColor));
}

void TThematicMap::CabeceraPaintInfo(TCDSESRIShape& source, TPaintInfoRecord& info) {
    TField* distrital = source.FindField(QStringLiteral("DISTRITAL"));
    const bool dtoHead = distrital && distrital->AsInteger() != 0;
    const bool dtoVisible = GetShapeVisible(slDistrital);
    // A head town shows while municipalities are shown, or when it is a district head and
    // districts are shown; the filter can then hide it with its municipality.
    info.IsVisible = (dtoHead && dtoVisible) || GetShapeVisible(slMunicipal);
    // A head town goes with its municipality when filter mode hides it.
    if (TField* municipio = source.FindField(QStringLiteral("MUNICIPIO"));
        info.IsVisible && placeTicked_ && municipio)
        info.IsVisible = placeTicked_(slMunicipal, municipio->AsInteger());
    if (!info.IsVisible) return;
    // The symbol grows with the map scale.
    info.SymbolFont.Height = FontHeightOfPoints(TruncToInt32(FMapScale * 2000));
    info.AlphaLabel = FMapLevel == slEstatal ? 176 : 128;
    // District heads shown with their districts get a symbol of their own.
    info.SymbolChar = dtoHead && dtoVisible ? char16_t(164) : char16_t(376);
}

// --- legend

// Filter mode adds the look of hidden places to the legend.
void TThematicMap::SetFilter(TPlaceTicked ticked) {
    placeTicked_ = std::move(ticked);
    // With no filter the hidden line's text is empty.
    if (FLegendLayer)
        FLegendLayer->SetHiddenLine(placeTicked_ ? QStringLiteral("Oculto por el filtro")
                                                 : QString(),
                                    kFilteredFill, kFilteredHatch);
}

// Every call clears the body and classes and sets them anew for the kind; the footnote reads "1
// sección" for one unmatched section and the count otherwise.
void TThematicMap::ResetLegend() {
    if (!FLegendLayer) return;
    FLegendLayer->SetLegendType(FMapType);
    FLegendLayer->SetTitle(title_);
    FLegendLayer->SetFuente(fuente_);
    FLegendLayer->SetBody(nullptr);
    FLegendLayer->SetClasses({});
    FLegendLayer->SetNote(weighted_ && CanWeight() ? WeightedLegendNote() : QString());
    FLegendLayer->SetFootnote(
        unmatched_.Sections == 0 ? QString()
        : unmatched_.Sections == 1
            ? QStringLiteral("1 sección sin polígono (%1 votos, contados en los totales)")
                  .arg(qint64(std::llround(unmatched_.Votes)))
            : QStringLiteral("%1 secciones sin polígono (%2 votos, contados en los totales)")
                  .arg(unmatched_.Sections)
                  .arg(qint64(std::llround(unmatched_.Votes))));
    marginLegend_.SetWeighted(weighted_ && CanWeight());
    if (FMapType == TMapInfoType::miMargen) {
        FLegendLayer->SetSubtitle(QStringLiteral("Margen de victoria"));
        // The body's rows are emptied here; ShapeBeforePaint's FeedLegend fills them.
        FLegendLayer->SetBody(&marginLegend_);
        marginLegend_.Reset();
    } else if (FMapType == TMapInfoType::miParticipacionClases) {
        FLegendLayer->SetSubtitle(QStringLiteral("Participación por clases"));
        FLegendLayer->SetBody(&participationLegend_);
        participationLegend_.Reset();
    } else if (FMapType == TMapInfoType::miCambio && change_) {
        FLegendLayer->SetClasses(ChangeLegendClasses(*change_), ChangeLegendHeading(*change_));
        FLegendLayer->SetSubtitle(QStringLiteral("Cambio de %1").arg(change_->PartyAcronym()));
    } else if (FMapType == TMapInfoType::miLugar) {
        static const char* const kSubtitles[] = {"Primer lugar", "Segundo lugar", "Tercer lugar"};
        // FMapPlace is 1..3, so the index is 0..2.
        FLegendLayer->SetSubtitle(QString::fromUtf8(kSubtitles[FMapPlace - 1]));
    } else {
        if (TRSLVColumnasItem* column = VotosTotales())
            FLegendLayer->SetColor(ColorRefToColor32(column->Color(), 255));
        FLegendLayer->SetSubtitle(QStringLiteral("Participación electoral"));
    }
    FLegendLayer->Reset();
}

void TThematicMap::PlaceLegend() {
    if (!FLegendLayer) return;
    // The participation legend is narrower; its height is a third of the image.
    const int right = FMapType == TMapInfoType::miParticipacion ? 80 : 180;
    FLegendLayer->SetLocation(QRectF(QPointF(10, 10), QPointF(right, image_.Size().height() / 3)));
}

// --- view

void TThematicMap::SetViewportAll(const TShapeBoundingBox& viewport, double scale) {
    // Every layer gets the same scale and viewport so they stay aligned.
    FMapScale = scale;
    for (TCDSESRIShape* ds : FShapes)
        if (ds) {
            ds->SetScale(scale);
            ds->SetViewport(viewport);
        }
}

void TThematicMap::FitViewport(const TShapeBoundingBox& box) {
    const TPixelRect rect{0, 0, image_.Size().width(), image_.Size().height()};
    const double scale = CalcBoxScaleToFit(box, rect, 0);
    SetViewportAll(CalcRectViewport(box, rect, true, scale), scale);
}

void TThematicMap::FitToImage() {
    // Each present layer is fitted in turn, from the state down, so the finest present layer's box
    // sets the final scale, which becomes fitScale_.
    for (TSourceLevel level : {slEstatal, slDistrital, slMunicipal, slSeccional})
        if (TCDSESRIShape* ds = ShapeLayer(level)) FitViewport(ds->BoundingViewport());
    fitScale_ = FMapScale;
    FMapLevel = slEstatal;
    zoomed_ = false;
}

bool TThematicMap::CanZoomOut() const {
    // Zooming out is also offered to clear a highlight left at the whole state.
    return FMapLevel != slEstatal || zoomed_ || FHighDto || FHighMun || FHighSec;
}

void TThematicMap::ZoomOut() {
    // At the whole state, zooming out only clears the highlights.
    if (FMapLevel == slEstatal && !zoomed_) {
        FHighDto = FHighMun = FHighSec = 0;
        return;
    }
    FMapLevel = slEstatal;
    zoomed_ = false;
    // Highlights are kept when returning to the whole state.
    if (FShapes[0]) FitViewport(FShapes[0]->BoundingViewport());
}

// The zoom stays between the whole state with a margin around it and a
// scale where a city block still fills the view: past either end the map
// shrank to nothing, or showed the inside of one place.
void TThematicMap::ZoomAt(QPointF pixel, double factor) {
    // The guards reject a zero, negative or NaN factor and a view never scaled.
    if (!FShapes[0] || !(factor > 0) || FMapScale <= 0) return;
    const TShapeBoundingBox vp = FShapes[0]->Viewport().AsBoundingBox();
    // The map point under the pixel; map y grows upward while pixel y grows downward.
    const double x = vp.FBoundXmin + pixel.x() / FMapScale;
    const double y = vp.FBoundYmax - pixel.y() / FMapScale;
    double scale = FMapScale * factor;
    if (fitScale_ > 0)
        scale = std::clamp(scale, fitScale_ * kZoomOutLimit, fitScale_ * kZoomInLimit);
    // When the clamp leaves the scale as it was, the view stays put.
    if (scale == FMapScale) return;
    TShapeBoundingBox next = vp;
    // The new viewport keeps the same map point under the same pixel.
    next.FBoundXmin = x - pixel.x() / scale;
    next.FBoundYmax = y + pixel.y() / scale;
    next.FBoundXmax = next.FBoundXmin + image_.Size().width() / scale;
    next.FBoundYmin = next.FBoundYmax - image_.Size().height() / scale;
    SetViewportAll(next, scale);
    zoomed_ = true;
}

void TThematicMap::Pan(QPointF offset) {
    if (!FShapes[0] || FMapScale <= 0) return;
    TShapeBoundingBox vp = FShapes[0]->Viewport().AsBoundingBox();
    // Dragging right moves the viewport left; y changes the other way because of the flipped axis.
    const double dx = offset.x() / FMapScale, dy = offset.y() / FMapScale;
    vp.FBoundXmin -= dx;
    vp.FBoundXmax -= dx;
    vp.FBoundYmin += dy;
    vp.FBoundYmax += dy;
    SetViewportAll(vp, FMapScale);
    zoomed_ = true;
}

bool TThematicMap::CanLocate(TSourceLevel level) const {
    // Sections can be found through their municipality while the section layer is hidden.
    if (level == slSeccional) return HasLevel(slMunicipal) || GetShapeVisible(slSeccional);
    return (level == slDistrital || level == slMunicipal) && HasLevel(level);
}

bool TThematicMap::Locate(TSourceLevel level, int key, int municipio) {
    if (!CanLocate(level)) return false;
    // With the section layer shown a section is found itself: highlighted
    // and shown with its neighbourhood around it.
    if (level == slSeccional && GetShapeVisible(slSeccional)) {
        TCDSESRIShape* ds = ShapeLayer(slSeccional);
        // Locate moves the section layer's cursor, which RecordViewport then reads.
        if (!ds->Locate(TRSLVResultadosServer::GetFieldNameBySourceLevel(slSeccional),
                        QVariant(key)))
            return false;
        FHighDto = FHighMun = 0;
        FHighSec = key;
        FMapLevel = slSeccional;
        const TShapeBoundingBox box = ds->RecordViewport();
        const TShapePoint centre{(box.FBoundXmin + box.FBoundXmax) / 2,
                                 (box.FBoundYmin + box.FBoundYmax) / 2};
        // The section's box is scaled kSectionContext times about its centre.
        FitViewport(BoxScaledAbout(box, centre, kSectionContext));
        // A located view counts as fitted, not zoomed; ZoomOut still returns to the state because
        // FMapLevel is not the state.
        zoomed_ = false;
        return true;
    }
    // Without the section layer a section is shown through its municipality, found by the
    // municipio argument, while FHighSec keeps the section's key.
    const TSourceLevel shown = level == slSeccional ? slMunicipal : level;
    TCDSESRIShape* ds = ShapeLayer(shown);
    const int wanted = level == slSeccional ? municipio : key;
    if (!ds->Locate(TRSLVResultadosServer::GetFieldNameBySourceLevel(shown), QVariant(wanted)))
        return false;
    FHighDto = level == slDistrital ? key : 0;
    FHighMun = level == slMunicipal ? key : 0;
    FHighSec = level == slSeccional ? key : 0;
    FMapLevel = level;
    // The layer of the located place is made visible.
    ds->SetVisible(true);
    FitViewport(ds->RecordViewport());
    zoomed_ = false;
    return true;
}

// --- places

std::optional<TThematicMap::TPlaceInfo> TThematicMap::PlaceInfo(TSourceLevel level, int key) {
    // A fresh record is used so the layer's cached ranking is neither read nor changed; FMapPlace,
    // feedLegend_ and FMapType are set aside for the calls below and restored before returning.
    if (placeIndex(level) < 0) return std::nullopt;
    TShapeInfoRecord data{};
    if (!PositionOn(level, data, key)) return std::nullopt;
    TPlaceInfo info;
    info.Level = level;
    info.Key = key;
    TRSLVResultadosServer& server = ServerFor(level);
    double value = kNaN;
    TColor32 colour = 0;
    const int place = FMapPlace;
    const bool feed = feedLegend_;
    feedLegend_ = false;
    // Forced to first place so the place's ranking is filled from first to third whatever the map
    // shows.
    FMapPlace = 1;
    CalcLugarValue(value, colour, level, data);
    FMapPlace = place;
    info.Lugares = data.FLugares;
    for (size_t i = 0; i < 3; ++i)
        info.Votos[i] =
            info.Lugares[i] ? server.GetColumnAbsoluteValue(*info.Lugares[i], level) : 0;
    info.Participacion = kNaN;
    // Participation is worked out whatever the map kind.
    CalcParticipacionValue(info.Participacion, colour, level, data);
    // Emptied so the map's own rule ranks the place again.
    data.FLugares = {};
    RunValueProc(value, info.Fill, level, data, key);
    info.Hatch = lastHatch_;
    const TMapInfoType kind = FMapType;
    // The margin rule runs as it would on a margin map; with feedLegend_ off it adds no legend
    // rows.
    FMapType = TMapInfoType::miMargen;
    double points = kNaN;
    TColor32 margin = 0;
    CalcMargenValue(points, margin, level, data, key);
    FMapType = kind;
    info.MarginPts = points;
    info.Margin = lastMargin_;
    if (kind == TMapInfoType::miMargen)
        info.ClassName = MarginClassName(lastMargin_);
    else if (kind == TMapInfoType::miParticipacionClases)
        info.ClassName = lastClassName_;
    feedLegend_ = feed;
    // The name is the server's key field as displayed.
    if (TField* field = server.FieldBySourceLevel(level)) info.Name = field->DisplayText();
    return info;
}

// A place that filter mode hides is not there to click: the click goes to
// what is drawn under it, a coarser layer's place where one is shown.
std::optional<TThematicMap::TPlaceInfo> TThematicMap::HitTest(QPoint pixel) {
    // Levels are tried finest first; the first visible layer decides, and a miss on it returns
    // nothing rather than trying a coarser layer.
    for (TSourceLevel level : {slSeccional, slMunicipal, slDistrital}) {
        TCDSESRIShape* ds = ShapeLayer(level);
        if (!ds || !ds->Visible()) continue;
        if (LocateByHitTest(*ds, pixel) < 0) return std::nullopt;
        const int key = PlaceKey(*ds, level);
        // A place hidden by the filter passes the click to the next coarser visible layer.
        if (!PlaceDrawn(level, {}, key)) continue;
        return PlaceInfo(level, key);
    }
    return std::nullopt;
}

// Lists every drawn place of the visible layers with the fill and hatch painting would give them,
// running each layer's before-paint work first so alphas, rankings and bounds match.
std::vector<TThematicMap::TPlaceInfo> TThematicMap::DescribePlaces() {
    std::vector<TPlaceInfo> places;
    for (TSourceLevel level : {slSeccional, slMunicipal, slDistrital}) { // painting order
        TCDSESRIShape* ds = ShapeLayer(level);
        if (!ds || !ds->Visible() || !ds->Active()) continue;
        ShapeBeforePaint(*ds);
        TRecordKeeper keep(*ds);
        for (ds->First(); !ds->Eof(); ds->Next()) {
            TShapeInfoRecord scratch;
            TShapeInfoRecord& data = infoOf(ds->GetShapeData(ds->RecNo()), scratch);
            const int key = PlaceKey(*ds, level);
            if (!PlaceDrawn(level, data, key)) continue;
            std::optional<TPlaceInfo> info = PlaceInfo(level, key);
            if (!info) continue;
            info->Name = PlaceName(*ds, level);
            // PlaceInfo used its own record, so the server is put back on this place through the
            // layer's record.
            PositionOn(level, data, key);
            double value = kNaN;
            const bool feed = feedLegend_;
            feedLegend_ = false;
            // The fill is worked out again from the layer's cached ranking, as painting does, with
            // legend feeding off.
            RunValueProc(value, info->Fill, level, data, key);
            info->Hatch = lastHatch_;
            feedLegend_ = feed;
            places.push_back(*info);
        }
    }
    return places;
}

} // namespace vm
