/*
 * Builds two layer styles, a QGIS categorized-symbol document and an SLD document, that colour
 * each place by its first place's colour. Both start from winningColours, which walks the places
 * read so far and groups them by fill colour in the order each colour first wins. Each colour
 * becomes one category or rule keyed on the #RRGGBB text in the colour field and labelled with the
 * acronyms that won under it. Places without valid votes add one final entry in kGeoNoVotesColour,
 * keyed on an empty value.
 */
#include "geostyle.h"

#include "geoplaces.h"

#include <QStringList>
#include <QXmlStreamWriter>

#include <algorithm>
#include <vector>

namespace vm {
namespace {

const char* const kNoVotesLabel = "Sin votos válidos";

// Escapes & first, so the entities added after it are not escaped a second time: "A&B<C" becomes
// "A&amp;B&lt;C". Only text placed into hand-written attributes needs this.
QString xmlText(QString text) {
    return text.replace(u'&', QLatin1String("&amp;"))
        .replace(u'<', QLatin1String("&lt;"))
        .replace(u'>', QLatin1String("&gt;"))
        .replace(u'"', QLatin1String("&quot;"));
}

// Gives QGIS colour text as red, green, blue and alpha, always opaque: pure red gives
// "255,0,0,255".
QString rgba(TColorRef c) {
    return QStringLiteral("%1,%2,%3,255").arg(RedOf(c)).arg(GreenOf(c)).arg(BlueOf(c));
}

// The symbol's name is the index that a category's symbol attribute points at, so categories and
// symbols must be numbered alike. %2 appears twice, and arg fills both places with the colour.
QString fillSymbol(int index, const QString& colour) {
    return QStringLiteral(
               "   <symbol type=\"fill\" name=\"%1\" alpha=\"1\" clip_to_extent=\"1\" "
               "force_rhr=\"0\">\n"
               "    <layer class=\"SimpleFill\" enabled=\"1\" locked=\"0\" pass=\"0\">\n"
               "     <Option type=\"Map\">\n"
               "      <Option type=\"QString\" name=\"color\" value=\"%2\"/>\n"
               "      <Option type=\"QString\" name=\"outline_color\" value=\"255,255,255,255\"/>\n"
               "      <Option type=\"QString\" name=\"outline_style\" value=\"solid\"/>\n"
               "      <Option type=\"QString\" name=\"outline_width\" value=\"0.2\"/>\n"
               "      <Option type=\"QString\" name=\"outline_width_unit\" value=\"MM\"/>\n"
               "      <Option type=\"QString\" name=\"style\" value=\"solid\"/>\n"
               "     </Option>\n"
               "     <prop k=\"color\" v=\"%2\"/>\n"
               "     <prop k=\"outline_color\" v=\"255,255,255,255\"/>\n"
               "     <prop k=\"outline_style\" v=\"solid\"/>\n"
               "     <prop k=\"outline_width\" v=\"0.2\"/>\n"
               "     <prop k=\"outline_width_unit\" v=\"MM\"/>\n"
               "     <prop k=\"style\" v=\"solid\"/>\n"
               "    </layer>\n"
               "   </symbol>\n")
        .arg(index)
        .arg(colour);
}

} // namespace

namespace {

// The first places' colours in the order they first win, each with the
// acronyms that win under it; whether some place has no valid votes.
struct TWinningColours {
    std::vector<std::pair<TColorRef, QStringList>> Colours;
    bool NoVotes = false;
};

// A linear search over the colours found so far keeps them in first-win order. Acronyms that share
// a colour share one entry: A and B both in blue give one blue entry labelled "A, B". A repeated
// acronym is added only once.
TWinningColours winningColours(const TGeoPlaces& places) {
    TWinningColours out;
    for (const TGeoPlace& place : places.Places()) {
        // A place with no fill colour has no first place, which is what ReadPlace leaves when
        // there are no valid votes.
        if (!place.FillColor) {
            out.NoVotes = true;
            continue;
        }
        auto& colours = out.Colours;
        auto it = std::find_if(colours.begin(), colours.end(),
                               [&](const auto& c) { return c.first == *place.FillColor; });
        if (it == colours.end()) it = colours.insert(colours.end(), {*place.FillColor, {}});
        if (!it->second.contains(place.Primero)) it->second << place.Primero;
    }
    return out;
}

// One rule of the SLD: the places whose "Color" passes the filter written
// by `filter`, filled with fill and outlined in white.
template <class Filter>
void sldRule(QXmlStreamWriter& xml, const QString& title, const QString& fill, Filter filter) {
    // The name and the title carry the same label. The filter callback writes its condition inside
    // ogc:Filter, and every rule gets the same white outline of width 1.
    xml.writeStartElement(QStringLiteral("se:Rule"));
    xml.writeTextElement(QStringLiteral("se:Name"), title);
    xml.writeStartElement(QStringLiteral("se:Description"));
    xml.writeTextElement(QStringLiteral("se:Title"), title);
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("ogc:Filter"));
    filter();
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("se:PolygonSymbolizer"));
    auto parameter = [&](const char* name, const QString& value) {
        xml.writeStartElement(QStringLiteral("se:SvgParameter"));
        xml.writeAttribute(QStringLiteral("name"), QString::fromLatin1(name));
        xml.writeCharacters(value);
        xml.writeEndElement();
    };
    xml.writeStartElement(QStringLiteral("se:Fill"));
    parameter("fill", fill);
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("se:Stroke"));
    parameter("stroke", QStringLiteral("#ffffff"));
    parameter("stroke-width", QStringLiteral("1"));
    parameter("stroke-linejoin", QStringLiteral("bevel"));
    xml.writeEndElement();
    xml.writeEndElement(); // se:PolygonSymbolizer
    xml.writeEndElement(); // se:Rule
}

} // namespace

QString QgisLayerStyle(const TGeoPlaces& places, const QString& colourField) {
    const auto [colours, noVotes] = winningColours(places);
    QString categories, symbols;
    // One counter numbers categories and symbols together, so category n uses symbol n; the
    // no-votes category takes the next number.
    int index = 0;
    for (const auto& [colour, acronyms] : colours) {
        const QString value = GeoColourText(colour);
        // The category's value is the same GeoColourText string that is written into the Color
        // field, so each place matches its own colour. Only the label is escaped.
        categories += QStringLiteral("   <category render=\"true\" symbol=\"%1\" value=\"%2\" "
                                     "label=\"%3\"/>\n")
                          .arg(index)
                          .arg(value, xmlText(acronyms.join(QLatin1String(", "))));
        symbols += fillSymbol(index, rgba(colour));
        ++index;
    }
    // The no-votes category matches an empty value and always comes last.
    if (noVotes) {
        categories += QStringLiteral("   <category render=\"true\" symbol=\"%1\" value=\"\" "
                                     "label=\"%2\"/>\n")
                          .arg(index)
                          .arg(QString::fromUtf8(kNoVotesLabel));
        symbols += fillSymbol(index, rgba(kGeoNoVotesColour));
    }
    // The multi-argument arg fills %1 to %3 in one pass, so a percent sign inside the categories
    // or symbols is not read as another marker.
    return QStringLiteral("<!DOCTYPE qgis PUBLIC 'http://mrcc.com/qgis.dtd' 'SYSTEM'>\n"
                          "<qgis version=\"3.22.0\" styleCategories=\"Symbology\">\n"
                          " <renderer-v2 type=\"categorizedSymbol\" attr=\"%3\" "
                          "symbollevels=\"0\" enableorderby=\"0\" forceraster=\"0\">\n"
                          "  <categories>\n%1  </categories>\n"
                          "  <symbols>\n%2  </symbols>\n"
                          " </renderer-v2>\n"
                          "</qgis>\n")
        .arg(categories, symbols, xmlText(colourField));
}

QString SldLayerStyle(const TGeoPlaces& places, const QString& layerName,
                      const QString& colourField) {
    const auto [colours, noVotes] = winningColours(places);
    QByteArray text; // written as UTF-8, which the declaration then names
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("StyledLayerDescriptor"));
    xml.writeDefaultNamespace(QStringLiteral("http://www.opengis.net/sld"));
    xml.writeNamespace(QStringLiteral("http://www.opengis.net/ogc"), QStringLiteral("ogc"));
    xml.writeNamespace(QStringLiteral("http://www.opengis.net/se"), QStringLiteral("se"));
    xml.writeNamespace(QStringLiteral("http://www.w3.org/1999/xlink"), QStringLiteral("xlink"));
    xml.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"),
                       QStringLiteral("xsi"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.1.0"));
    xml.writeAttribute(QStringLiteral("xsi:schemaLocation"),
                       QStringLiteral("http://www.opengis.net/sld "
                                      "http://schemas.opengis.net/sld/1.1.0/"
                                      "StyledLayerDescriptor.xsd"));
    xml.writeStartElement(QStringLiteral("NamedLayer"));
    xml.writeTextElement(QStringLiteral("se:Name"), layerName);
    xml.writeStartElement(QStringLiteral("UserStyle"));
    xml.writeTextElement(QStringLiteral("se:Name"), layerName);
    xml.writeStartElement(QStringLiteral("se:FeatureTypeStyle"));
    // Every filter compares the same property, the colour field.
    auto property = [&] { xml.writeTextElement(QStringLiteral("ogc:PropertyName"), colourField); };
    for (const auto& [colour, acronyms] : colours) {
        const QString value = GeoColourText(colour);
        // Each colour rule is an equality test on the #RRGGBB text.
        sldRule(xml, acronyms.join(QLatin1String(", ")), value, [&] {
            xml.writeStartElement(QStringLiteral("ogc:PropertyIsEqualTo"));
            property();
            xml.writeTextElement(QStringLiteral("ogc:Literal"), value);
            xml.writeEndElement();
        });
    }
    // A place without a colour may carry NULL or an empty value, so this rule matches either one
    // through ogc:Or.
    if (noVotes)
        sldRule(xml, QString::fromUtf8(kNoVotesLabel), GeoColourText(kGeoNoVotesColour), [&] {
            xml.writeStartElement(QStringLiteral("ogc:Or"));
            xml.writeStartElement(QStringLiteral("ogc:PropertyIsNull"));
            property();
            xml.writeEndElement();
            xml.writeStartElement(QStringLiteral("ogc:PropertyIsEqualTo"));
            property();
            xml.writeEmptyElement(QStringLiteral("ogc:Literal"));
            xml.writeEndElement();
            xml.writeEndElement(); // ogc:Or
        });
    xml.writeEndDocument(); // closes every element still open
    // The writer produced UTF-8 bytes, so they are decoded as UTF-8 into the returned string.
    return QString::fromUtf8(text);
}

} // namespace vm
