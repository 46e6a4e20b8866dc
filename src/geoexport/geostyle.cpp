#include "geostyle.h"

#include "geoplaces.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace vm {
namespace {

const char* const kNoVotesLabel = "Sin votos válidos";

QString xmlText(QString text) {
    return text.replace(u'&', QLatin1String("&amp;"))
        .replace(u'<', QLatin1String("&lt;"))
        .replace(u'>', QLatin1String("&gt;"))
        .replace(u'"', QLatin1String("&quot;"));
}

QString rgba(TColorRef c) {
    return QStringLiteral("%1,%2,%3,255").arg(RedOf(c)).arg(GreenOf(c)).arg(BlueOf(c));
}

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

QString QgisLayerStyle(const TGeoPlaces& places) {
    // Colours in the order they first win, with their acronyms.
    std::vector<std::pair<TColorRef, QStringList>> colours;
    bool noVotes = false;
    for (const TGeoPlace& place : places.Places()) {
        if (!place.FillColor) {
            noVotes = true;
            continue;
        }
        auto it = std::find_if(colours.begin(), colours.end(),
                               [&](const auto& c) { return c.first == *place.FillColor; });
        if (it == colours.end()) it = colours.insert(colours.end(), {*place.FillColor, {}});
        if (!it->second.contains(place.Primero)) it->second << place.Primero;
    }
    QString categories, symbols;
    int index = 0;
    for (const auto& [colour, acronyms] : colours) {
        const QString value = GeoColourText(colour);
        categories += QStringLiteral("   <category render=\"true\" symbol=\"%1\" value=\"%2\" "
                                     "label=\"%3\"/>\n")
                          .arg(index)
                          .arg(value, xmlText(acronyms.join(QLatin1String(", "))));
        symbols += fillSymbol(index, rgba(colour));
        ++index;
    }
    if (noVotes) {
        categories += QStringLiteral("   <category render=\"true\" symbol=\"%1\" value=\"\" "
                                     "label=\"%2\"/>\n")
                          .arg(index)
                          .arg(QString::fromUtf8(kNoVotesLabel));
        symbols += fillSymbol(index, QStringLiteral("200,200,200,255"));
    }
    return QStringLiteral("<!DOCTYPE qgis PUBLIC 'http://mrcc.com/qgis.dtd' 'SYSTEM'>\n"
                          "<qgis version=\"3.22.0\" styleCategories=\"Symbology\">\n"
                          " <renderer-v2 type=\"categorizedSymbol\" attr=\"Color\" "
                          "symbollevels=\"0\" enableorderby=\"0\" forceraster=\"0\">\n"
                          "  <categories>\n%1  </categories>\n"
                          "  <symbols>\n%2  </symbols>\n"
                          " </renderer-v2>\n"
                          "</qgis>\n")
        .arg(categories, symbols);
}

} // namespace vm
