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

#include <QString>

#include <vector>

class QImage;

namespace vm {

class TRSLVColumnasItem;

enum class TMapInfoType : uint8_t { miLugar, miParticipacion, miPresencia, miCambio };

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
    int PartidoCount() const { return int(FPartidos.size()); }
    TRSLVColumnasItem* GetPartido(int i) const { return FPartidos.at(size_t(i)); }
    int GetPartidoCount(int i) const { return FPartCnt.at(size_t(i)); }
    void Reset();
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
    std::vector<TLegendClass> FClasses;
    QString FClassHeading;
};

} // namespace vm
