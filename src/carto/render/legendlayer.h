// TLegendLayer: the map's legend, a layer painted over the shape layers.
//
// On a place map (miLugar) it lists the parties that hold the place shown,
// each with the number of places it holds, most places first; on a
// participation map it draws a colour scale that fades from transparent at
// the top to the full colour at the bottom, with percentage marks.  In every
// case it writes a title block (title, subtitle, source) against the
// bottom-right corner of the image.  All its text is plain black text.
//
// It references the parties (column definitions) without owning them, and
// keeps the logo picture it is given without drawing it.  Painting cannot
// fail; a missing party is ignored by AddPartido.
#pragma once

#include "carto/maparith.h"
#include "layeredimage.h"

#include "core/colour.h"

#include <QFont>
#include <QString>

#include <vector>

class QImage;

namespace vm {

class TRSLVColumnasItem;

// miMargen and miParticipacionClases bring their own legend body; miCambio
// a list of classes.
enum class TMapInfoType : uint8_t {
    miLugar,
    miParticipacion,
    miPresencia,
    miMargen,
    miParticipacionClases,
    miCambio
};

// A legend body that map kinds with a legend of their own (a grid of
// classes, a classed scale) paint in place of the party list or the colour
// scale; the title block stays the legend's.  It paints from the legend's
// top-left corner and may widen or lengthen the position it is given.
class TLegendBody {
public:
    virtual ~TLegendBody() = default;
    virtual void Paint(QPainter& painter, TPixelRect& position) = 0;
};

// The legend's drawing helpers, shared with the bodies: a Tahoma font of a
// size in points without antialiasing, rectangles whose right and bottom
// edges are excluded (filled, or framed one pixel inside), and plain black
// text with its top-left corner at (x, y).
QFont LegendFont(int points, bool bold = false, bool italic = false);
void LegendFillRect(QPainter& p, int left, int top, int right, int bottom, TColor32 colour);
void LegendFrameRect(QPainter& p, int left, int top, int right, int bottom, TColor32 colour);
void LegendText(QPainter& p, int x, int y, const QString& text);

// One class of a legend of classes (a change map): its swatch, hatched or
// not, and its text.
struct TLegendClass {
    TColor32 Fill = 0;
    bool Hatched = false;
    QString Text;
};

class TLegendLayer : public TPositionedLayer {
public:
    TLegendLayer(const TPixelRect& pos, TLayeredImage& layerCollection, const QImage* logo);

    TMapInfoType LegendType() const { return FType; }
    void SetLegendType(TMapInfoType type) { FType = type; }
    TColor32 Color() const { return FColor; }
    void SetColor(TColor32 colour) { FColor = colour; }
    int Steps() const { return FSteps; }
    void SetSteps(int steps) { FSteps = steps; }
    double MinValue() const { return FMinValue; }
    void SetMinValue(double value) { FMinValue = value; }
    double MaxValue() const { return FMaxValue; }
    void SetMaxValue(double value) { FMaxValue = value; }
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& text) { FTitle = text; }
    const QString& Subtitle() const { return FSubtitle; }
    void SetSubtitle(const QString& text) { FSubtitle = text; }
    const QString& Fuente() const { return FFuente; }
    void SetFuente(const QString& text) { FFuente = text; }
    const QImage* Logo() const { return FLogo; }
    // The location, truncated toward zero.
    const TPixelRect& Position() const { return FPosition; }

    // A party already listed counts once more; a new one is appended with 1.
    void AddPartido(TRSLVColumnasItem* itm);
    // Places the party list leaves out, counted on lines of their own as
    // the margin legend counts them: ties for the place, places without
    // valid votes.
    void AddTie() { ++ties_; }
    void AddNoVotes() { ++noVotes_; }
    int Ties() const { return ties_; }
    int NoVotes() const { return noVotes_; }
    int PartidoCount() const { return int(FPartidos.size()); }
    TRSLVColumnasItem* GetPartido(int i) const { return FPartidos.at(size_t(i)); }
    int GetPartidoCount(int i) const { return FPartCnt.at(size_t(i)); }
    void Reset();
    // The body painted instead of the party list or scale; null for none.
    // Not owned.
    TLegendBody* Body() const { return body_; }
    void SetBody(TLegendBody* body) { body_ = body; }
    // A line written under the party list (how a weighted map reads);
    // empty for none.
    const QString& Note() const { return note_; }
    void SetNote(const QString& note) { note_ = note; }
    // The bottom line of the title block, under the source (the places of
    // the results the map has no shape for); empty for none.
    const QString& Footnote() const { return footnote_; }
    void SetFootnote(const QString& text) { footnote_ = text; }
    // A swatch line at the foot of the title block for places drawn apart
    // from the map's classes (hidden by a filter); empty text for none.
    const QString& HiddenLine() const { return hiddenText_; }
    void SetHiddenLine(const QString& text, TColor32 fill, TColor32 hatch) {
        hiddenText_ = text;
        hiddenFill_ = fill;
        hiddenHatch_ = hatch;
    }
    // A list of classes under a heading, shown in place of the parties or
    // the scale while it is not empty.
    const std::vector<TLegendClass>& Classes() const { return FClasses; }
    void SetClasses(std::vector<TLegendClass> classes, const QString& heading = {}) {
        FClasses = std::move(classes);
        FClassHeading = heading;
    }

    // The marks of the colour scale for text of height th: the top of each
    // text and the percentage it shows, from the top down.
    struct TScaleMark {
        int Y;
        QString Text;
    };
    std::vector<TScaleMark> ScaleMarks(int th) const;

    void SetLocation(const QRectF& location) override;
    void Paint(QPainter& painter, QSize imageSize) override;

private:
    void PaintPartidos(QPainter& painter);
    void SortPartidos();
    void PaintScale(QPainter& painter);
    void PaintClasses(QPainter& painter);
    void PaintTitle(QPainter& painter, QSize imageSize);

    TColor32 FColor = 0xFF000000;
    QString FFuente;
    QString footnote_;
    double FMaxValue = 1.0;
    double FMinValue = 0.0;
    std::vector<int> FPartCnt;
    std::vector<TRSLVColumnasItem*> FPartidos;
    TPixelRect FPosition;
    int FSteps = 1;
    QString FSubtitle = QStringLiteral("Subtítulo");
    QString FTitle = QStringLiteral("Título");
    TMapInfoType FType = TMapInfoType::miLugar;
    const QImage* FLogo = nullptr;
    TLegendBody* body_ = nullptr;
    QString note_;
    QString hiddenText_;
    int ties_ = 0, noVotes_ = 0;
    TColor32 hiddenFill_ = 0, hiddenHatch_ = 0;
    std::vector<TLegendClass> FClasses;
    QString FClassHeading;
};

} // namespace vm
