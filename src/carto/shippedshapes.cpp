#include "shippedshapes.h"

#include "data/atlas.h"

#include <QFileInfo>

namespace vm {
namespace {

struct TShippedProperties {
    const char* file;
    const char* component;
    const char* legend;
    const char* fontName;
    int fontHeight;
    uint8_t fontStyle;
    int32_t fontColor;
    uint8_t charset;
    TColor32 frameColor;
    double thickness;
    uint8_t symbol;
    bool maxCompression;
};

constexpr uint8_t kBold = uint8_t(TShapeFontStyle::fsBold);
constexpr uint8_t kItalic = uint8_t(TShapeFontStyle::fsItalic);
// The head-town and state symbol of the symbol face.
constexpr uint8_t kSymbolChar = 171;

const TShippedProperties kProperties[TShippedShapes::kCount] = {
    {"Estatal.cdes", "esrishpEstatal", "Estatal", "Wingdings", -27, kBold, TShapeFont::kMaroon,
     TShapeFont::kDefaultCharset, 0x7F000000, 3, kSymbolChar, false},
    {"DtosLoc.cdes", "esrishpDtosLoc", "Distrital", "Times New Roman", -19, kItalic,
     TShapeFont::kWindowText, TShapeFont::kAnsiCharset, 0x30800000, 10, ' ', true},
    {"Municipios.cdes", "esrishpMunicipios", "Municipal", "Tahoma", -15, 0, TShapeFont::kWindowText,
     TShapeFont::kAnsiCharset, 0x408000FF, 5, ' ', true},
    {"Secciones.cdes", "esrishpSecciones", "Seccional", "Arial", -12, 0, TShapeFont::kWindowText,
     TShapeFont::kAnsiCharset, 0x80004080, 0, ' ', true},
    {"Cabecera.cdes", "esrishpCabecera", "Cabecera Municipal", "Wingdings", -27, kBold,
     TShapeFont::kMaroon, TShapeFont::kDefaultCharset, 0, 0, kSymbolChar, false},
};

const TShippedProperties& propertiesOf(TShippedShape which) {
    return kProperties[size_t(which)];
}

} // namespace

QString TShippedShapes::FileName(TShippedShape which) {
    return QString::fromLatin1(propertiesOf(which).file);
}

QString TShippedShapes::ComponentName(TShippedShape which) {
    return QString::fromLatin1(propertiesOf(which).component);
}

void TShippedShapes::ApplyShippedProperties(TShippedShape which, TCDSESRIShape& ds) {
    const TShippedProperties& p = propertiesOf(which);
    ds.SetLegendName(QString::fromLatin1(p.legend));
    TShapeFont font;
    font.Name = QString::fromLatin1(p.fontName);
    font.Height = p.fontHeight;
    font.Style = p.fontStyle;
    font.Color = p.fontColor;
    font.Charset = p.charset;
    ds.SetFont(font);
    ds.SetFrameColor(p.frameColor);
    ds.SetThickness(p.thickness);
    ds.SetSymbol(p.symbol);
    ds.SetLayerIndex(-1);
    ds.SetScale(kScale);
    ds.SetVisible(false);
    if (p.maxCompression) ds.SetCompressionLevel(TCompressionLevel::clMax);
}

TShippedShapes::TShippedShapes() : TShippedShapes(TAtlas::Current().ShapesFolder()) {}

TShippedShapes::TShippedShapes(const QString& folder) : FFolder(folder) {
    for (int i = 0; i < kCount; ++i) {
        const auto which = TShippedShape(i);
        auto ds = std::make_unique<TCDSESRIShape>();
        const QString file = folder + u'/' + FileName(which);
        const bool optional =
            which == TShippedShape::ssDtosLoc || which == TShippedShape::ssCabecera;
        if (!optional || QFileInfo::exists(file)) ds->LoadFromFile(file);
        ApplyShippedProperties(which, *ds);
        FDataSets[size_t(i)] = std::move(ds);
    }
}

TCDSESRIShape& TShippedShapes::DistrictLayer(const QString& file) {
    if (file == FileName(TShippedShape::ssDtosLoc)) return esrishpDtosLoc();
    std::unique_ptr<TCDSESRIShape>& ds = FDistrictLayers[file];
    if (!ds) {
        auto opened = std::make_unique<TCDSESRIShape>();
        opened->LoadFromFile(FFolder + u'/' + file);
        ApplyShippedProperties(TShippedShape::ssDtosLoc, *opened);
        ds = std::move(opened);
    }
    return *ds;
}

TShippedShapes::TShippedShapes(std::array<std::unique_ptr<TCDSESRIShape>, kCount> datasets)
    : FDataSets(std::move(datasets)) {
    for (int i = 0; i < kCount; ++i) {
        if (!FDataSets[size_t(i)])
            throw EShapeException(
                QStringLiteral("Missing shape dataset %1").arg(ComponentName(TShippedShape(i))));
        ApplyShippedProperties(TShippedShape(i), *FDataSets[size_t(i)]);
    }
}

} // namespace vm
