/*
 * Builds the presentation page as one HTML string. The page opens with the atlas name and the
 * catalogue's year span, then gives the election count and a list grouped by year, then the
 * credits and source notes when they are not blank, and ends with the marker for the catalogue's
 * notes. Each text taken from the atlas or the catalogue is escaped before it is added; years and
 * counts enter as numbers.
 */
#include "atlaspage.h"

#include "data/atlas.h"
#include "data/catalogue.h"
#include "data/catalogueyears.h"

#include <QMap>
#include <QStringList>

namespace vm {

QString AtlasTextHtml(const QString& text) {
    // Escaping comes first, so the <br> tags added next are the only markup. "\r\n" is replaced
    // before a lone '\r' or '\n', so one Windows line break gives one <br> and not two.
    QString html = text.trimmed().toHtmlEscaped();
    html.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    html.replace(u'\n', QLatin1String("<br>"));
    html.replace(u'\r', QLatin1String("<br>"));
    return html;
}

namespace {

QString electionList(const TElectionCatalogue& catalogue) {
    // QMap keeps its keys in ascending order, so the list runs from the earliest year to the
    // latest. The elections of one year keep the order Elections returns them in; for example, two
    // elections of 2011 give "<li><b>2011</b>: Gobernador; Diputados</li>".
    QMap<int, QStringList> byYear;
    for (const TElection& e : catalogue.Elections(TElectionCatalogue::kForwardIndex))
        byYear[e.year] << e.description.trimmed().toHtmlEscaped();
    if (byYear.isEmpty())
        return QStringLiteral("<p>El catálogo del atlas aún no tiene elecciones.</p>");
    QString html = QStringLiteral("<ul>");
    for (auto it = byYear.cbegin(); it != byYear.cend(); ++it)
        html += QStringLiteral("<li><b>%1</b>: %2</li>")
                    .arg(it.key())
                    .arg(it.value().join(QStringLiteral("; ")));
    return html + QStringLiteral("</ul>");
}

} // namespace

QString CatalogueYearsText(const TElectionCatalogue& catalogue) {
    const auto years = CatalogueYears(catalogue);
    // A catalogue with no years gives an empty string, and the page heading then drops the year
    // part together with its comma.
    if (!years) return {};
    const auto [first, last] = *years;
    // For example, first 1977 and last 2012 give "1977-2012", while first and last both 2011 give
    // "2011".
    return first == last ? QString::number(first) : QStringLiteral("%1-%2").arg(first).arg(last);
}

QString AtlasPresentationPage(const TAtlas& atlas, const TElectionCatalogue& catalogue) {
    const QString name = atlas.Name().toHtmlEscaped();
    const QString years = CatalogueYearsText(catalogue);
    const int count = int(catalogue.Elections(TElectionCatalogue::kForwardIndex).size());
    QString html =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"es\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<title>Velmarin, %1</title>\n</head>\n<body>\n<h1>Velmarin</h1>\n")
            .arg(name);
    html += QStringLiteral("<p><b>Atlas de la historia electoral de %1%2</b></p>\n")
                .arg(name, years.isEmpty() ? QString() : QStringLiteral(", ") + years);
    // A count of 1 takes the singular; any other count, 0 included, takes the plural.
    html += QStringLiteral("<h2>Lo que contiene el atlas</h2>\n<p>%1 %2:</p>\n")
                .arg(count)
                .arg(count == 1 ? QStringLiteral("elección") : QStringLiteral("elecciones"));
    html += electionList(catalogue) + u'\n';
    html +=
        QStringLiteral("<p>Abra un año en el menú lateral y pulse el botón de una elección para "
                       "ver su tabla de resultados, su mapa y su gráfica.</p>\n");
    if (!atlas.Credits().trimmed().isEmpty())
        html +=
            QStringLiteral("<h2>Créditos</h2>\n<p>%1</p>\n").arg(AtlasTextHtml(atlas.Credits()));
    // This heading is always written; the atlas's own sources paragraph follows only when it is
    // not blank.
    html += QStringLiteral("<h2>De dónde vienen los datos</h2>\n");
    if (!atlas.Sources().trimmed().isEmpty())
        html += QStringLiteral("<p>%1</p>\n").arg(AtlasTextHtml(atlas.Sources()));
    html +=
        QStringLiteral("<p>El catálogo de elecciones registra estas notas sobre sus fuentes:</p>\n"
                       "<!--#FUENTES-->\n</body>\n</html>\n");
    return html;
}

} // namespace vm
