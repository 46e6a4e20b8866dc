/*
 * Builds the page in one byte buffer: the head and header from the options, the HTML template from
 * the resources with @MAPA@ replaced by an inline SVG, then the election's data as compact JSON in
 * a script element, then the script. ReadWebElection supplies the places, parties and views in one
 * place order. The SVG writes one path per place in that order, and every view's fill array
 * follows it too, so a path and its colour match by position. Write saves only what Build returns.
 */
#include "webpage.h"

#include "chart/chartmodel.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>

namespace vm {
namespace {

// Reads a file bundled under the :/webpage/ resource prefix. A missing or unreadable one raises
// EWebPageError, so no page is written without it.
QByteArray resource(const QString& name) {
    QFile file(QStringLiteral(":/webpage/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw EWebPageError(QStringLiteral("Falta el recurso de la página web %1.").arg(name));
    return file.readAll();
}

// Drops the alpha byte and pads to six hex digits. For example, 0xFF00A0FF gives #00a0ff.
QString hex(TColor32 colour) {
    return QStringLiteral("#%1").arg(colour & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

// Takes a fraction: 0.4567 becomes "45.7 %" in an English locale. NaN or infinity, as for a place
// with no data, becomes an en dash.
QString percent(double fraction, const QLocale& locale) {
    if (!std::isfinite(fraction)) return QStringLiteral("–");
    return locale.toString(fraction * 100, 'f', 1) + QStringLiteral(" %");
}

// Sort keys need no more digits than the texts show.
// Sort keys need no more digits than the texts show: `scale` is a power of
// ten, and dividing by it gives the double nearest the short decimal.
QJsonValue number(double value, double scale) {
    // For example, 0.456789 with scale 1e5 gives 0.45679. Non-finite values become JSON null,
    // since JSON has no NaN.
    return std::isfinite(value) ? QJsonValue(std::round(value * scale) / scale) : QJsonValue();
}

// Any level other than the two named, including the state, is named as a municipality here.
QString levelName(TSourceLevel level) {
    switch (level) {
    case slDistrital:
        return QStringLiteral("Distrito");
    case slSeccional:
        return QStringLiteral("Sección");
    default:
        return QStringLiteral("Municipio");
    }
}

// A place as the script reads it: key, name, the first three places
// (party index, votes and their texts, share text), first share, total
// votes, participation and margin, each as text and as the number the
// table sorts by.
QJsonArray placeRow(const TWebPlace& p, const QLocale& locale) {
    // There are always three slots. A negative party index marks an empty slot, which gets empty
    // texts, so every row has the same shape.
    QJsonArray parties, votes, votesText, shares;
    for (size_t r = 0; r < 3; ++r) {
        parties.append(p.Party[r]);
        votes.append(p.Votes[r]);
        votesText.append(p.Party[r] < 0 ? QString() : GroupedNumber(p.Votes[r], locale));
        shares.append(p.Party[r] < 0 ? QString() : percent(p.Share[r], locale));
    }
    // A positional array, not an object, keeps the data small. A change of order here must be
    // matched where the page's script reads it.
    return {p.Key,
            p.Name,
            parties,
            votes,
            votesText,
            shares,
            number(p.Share[0], 1e5),
            p.TotalVotes,
            GroupedNumber(p.TotalVotes, locale),
            percent(p.Participation, locale),
            number(p.Participation, 1e5),
            std::isfinite(p.MarginPts) ? locale.toString(p.MarginPts, 'f', 1) : QStringLiteral("–"),
            number(p.MarginPts, 1e3)};
}

QJsonObject viewObject(const TWebView& view) {
    // The fills as a palette and an index per place: a view has few colours.
    QJsonArray palette, fill, classes, legend;
    // Maps each distinct colour to its palette slot. For example, fills red, blue, red give the
    // palette [red, blue] and the fill [0, 1, 0].
    QHash<TColor32, int> index;
    for (TColor32 colour : view.Fill) {
        auto it = index.find(colour);
        if (it == index.end()) {
            it = index.insert(colour, int(palette.size()));
            palette.append(hex(colour));
        }
        fill.append(*it);
    }
    for (const QString& name : view.ClassName)
        classes.append(name);
    for (const TWebLegendRow& row : view.Legend)
        legend.append(QJsonArray{hex(row.Colour), row.Text, row.Places});
    QJsonObject object{{QStringLiteral("id"), view.Id},
                       {QStringLiteral("nombre"), view.Name},
                       {QStringLiteral("titulo"), view.LegendHeading},
                       {QStringLiteral("colores"), palette},
                       {QStringLiteral("relleno"), fill},
                       {QStringLiteral("leyenda"), legend}};
    // Only the classed views fill ClassName, so the key is left out of the others.
    if (!view.ClassName.empty()) object.insert(QStringLiteral("clases"), classes);
    // Striped places (ties on the margin view): the place and its stripes.
    QJsonArray hatched;
    // A zero hatch means no stripes, so only striped places are listed, each as [place index,
    // colour].
    for (size_t i = 0; i < view.Hatch.size(); ++i)
        if (view.Hatch[i]) hatched.append(QJsonArray{int(i), hex(view.Hatch[i])});
    if (!hatched.isEmpty()) object.insert(QStringLiteral("rayas"), hatched);
    return object;
}

// The keys are Spanish and read by the page's script. Places keep the order of e.Places, which the
// SVG's paths share.
QByteArray dataJson(const TWebElection& e, const TWebPageOptions& options) {
    QJsonArray parties, places, views;
    for (const TWebParty& p : e.Parties)
        parties.append(QJsonArray{p.Acronym, hex(p.Colour)});
    for (const TWebPlace& p : e.Places)
        places.append(placeRow(p, options.Locale));
    for (const TWebView& v : e.Views)
        views.append(viewObject(v));
    const QJsonObject data{{QStringLiteral("nivel"), levelName(e.Level)},
                           {QStringLiteral("vista"), options.View},
                           {QStringLiteral("partidos"), parties},
                           {QStringLiteral("lugares"), places},
                           {QStringLiteral("vistas"), views}};
    // "</" would end the script element the data sits in.
    return QJsonDocument(data).toJson(QJsonDocument::Compact).replace("</", "<\\/");
}

// The layer whose extent the thematic map fits to the image: the finest
// one the election has, as TThematicMap::FitToImage takes it.
TCDSESRIShape* fittedLayer(const TThematicMap& map) {
    // Goes from coarse to fine and keeps the last layer found, so the finest layer present wins.
    // The result is null if the map has none of the four.
    TCDSESRIShape* fitted = nullptr;
    for (TSourceLevel level : {slEstatal, slDistrital, slMunicipal, slSeccional})
        if (TCDSESRIShape* ds = map.ShapeLayer(level)) fitted = ds;
    return fitted;
}

// The coarser layer drawn as outlines over the places, as on the map tab.
TSourceLevel outlineLevel(const TThematicMap& map, TSourceLevel level) {
    // Compares levels by enum value, a lower value counting as coarser. Municipal is tried first,
    // so it wins over district when both qualify.
    for (TSourceLevel coarser : {slMunicipal, slDistrital})
        if (coarser < level && map.GetShapeVisible(coarser)) return coarser;
    return slUndef;
}

QByteArray svg(TThematicMap& map, const TWebElection& e, const TWebPageOptions& options) {
    // The places come from the page's level, but the frame comes from the finest layer, so the
    // drawing lines up with the map fitted to the image.
    TCDSESRIShape* layer = map.ShapeLayer(e.Level);
    TCDSESRIShape* fitted = fittedLayer(map);
    if (!layer || !fitted)
        throw EWebPageError(QStringLiteral("La elección no tiene la capa de %1.")
                                .arg(levelName(e.Level).toLower()));
    const TWebView2D view = TWebGeometry::FitView(*fitted, options.Size);
    const std::map<int, QByteArray> paths = TWebGeometry::Paths(
        *layer, TRSLVResultadosServer::GetFieldNameBySourceLevel(e.Level), view);
    // Starts from the first view, so an unknown options.View still gives colours. ReadWebElection
    // pushes one view per id, so e.Views is not empty.
    const TWebView* first = &e.Views.front();
    for (const TWebView& v : e.Views)
        if (v.Id == options.View) first = &v;

    const QByteArray w = QByteArray::number(options.Size.width()),
                     h = QByteArray::number(options.Size.height());
    QByteArray out;
    out += "<svg id=\"mapa\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + w + ' ' + h +
           "\" width=\"" + w + "\" height=\"" + h +
           "\" role=\"group\" aria-label=\"Mapa. Recorra los lugares con la tecla Tab.\">";
    // Paths are in grid steps. Scaling by 1/kStepsPerPixel (0.5 for 2) turns them back into
    // pixels.
    const QByteArray step = QByteArray::number(1.0 / TWebGeometry::kStepsPerPixel);
    out += "<defs id=\"rayados\"></defs><g id=\"lugares\" transform=\"scale(" + step + ")\">";
    // Writes one path per place even without geometry, so path i matches fill i. A place with no
    // path gets an empty d.
    for (size_t i = 0; i < e.Places.size(); ++i) {
        const auto it = paths.find(e.Places[i].Key);
        out += "<path d=\"";
        if (it != paths.end()) out += it->second;
        out += "\" fill=\"" + hex(first->Fill[i]).toLatin1() + "\"/>";
    }
    out += "</g>";
    // Joins every ring of the coarser places into one path element drawn over the filled places.
    if (const TSourceLevel coarser = outlineLevel(map, e.Level); coarser != slUndef) {
        QByteArray outline;
        for (const auto& [key, d] :
             TWebGeometry::Paths(*map.ShapeLayer(coarser),
                                 TRSLVResultadosServer::GetFieldNameBySourceLevel(coarser), view))
            outline += d;
        out += "<path id=\"contornos\" transform=\"scale(" + step + ")\" d=\"" + outline + "\"/>";
    }
    out += "</svg>";
    return out;
}

QByteArray escaped(const QString& text) {
    return text.toHtmlEscaped().toUtf8();
}

} // namespace

// Checked from finest to coarsest, so the finest visible layer wins. With none visible, the page
// shows municipalities.
TSourceLevel TWebPage::LevelShown(const TThematicMap& map) {
    for (TSourceLevel level : {slSeccional, slMunicipal, slDistrital})
        if (map.GetShapeVisible(level)) return level;
    return slMunicipal;
}

QByteArray TWebPage::Build(TThematicMap& map, TSourceLevel level, const TWebPageOptions& options) {
    // These checks run before the election is read, so a bad level or size leaves the map's kind
    // untouched.
    if (!map.HasLevel(level))
        throw EWebPageError(
            QStringLiteral("La elección no tiene la capa de %1.").arg(levelName(level).toLower()));
    if (options.Size.width() <= 0 || options.Size.height() <= 0)
        throw EWebPageError(QStringLiteral("El mapa de la página está vacío."));
    const TWebElection election = ReadWebElection(map, level, options.Background, options.Locale);
    const QByteArray title = escaped(options.Title);
    QByteArray page;
    // Reserves 1 MiB up front, since the page grows by many appends.
    page.reserve(1 << 20);
    page += "<!DOCTYPE html>\n<html lang=\"es\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "<title>" +
            title + "</title>\n<style>\n" + resource(QStringLiteral("webpage.css")) +
            "</style>\n</head>\n<body>\n<header>\n<h1>" + title + "</h1>\n";
    if (!options.Fuente.isEmpty())
        page += "<p class=\"fuente\">" + escaped(options.Fuente) + "</p>\n";
    if (options.Date.isValid())
        page += "<p class=\"fecha\">Fecha: <time datetime=\"" +
                options.Date.toString(Qt::ISODate).toLatin1() + "\">" +
                escaped(options.Locale.toString(options.Date, QStringLiteral("dd/MM/yyyy"))) +
                "</time></p>\n";
    page += resource(QStringLiteral("webpage.html"));
    // Replaces every occurrence of @MAPA@ in the buffer so far, header and template alike, with
    // the drawing.
    page.replace("@MAPA@", svg(map, election, options));
    page += "<script type=\"application/json\" id=\"datos\">" + dataJson(election, options) +
            "</script>\n<script>\n" + resource(QStringLiteral("webpage.js")) +
            "</script>\n</body>\n</html>\n";
    return page;
}

void TWebPage::Write(TThematicMap& map, TSourceLevel level, const TWebPageOptions& options,
                     const QString& fileName) {
    // The page is built before the file is opened, so a failure while building leaves any existing
    // file as it was.
    const QByteArray page = Build(map, level, options);
    QSaveFile file(fileName);
    auto failed = [&](const QString& reason) {
        return EWebPageError(
            QStringLiteral("No se pudo guardar el archivo \"%1\". %2").arg(fileName, reason));
    };
    if (!file.open(QIODevice::WriteOnly)) throw failed(file.errorString());
    // A short write cancels the save, so commit never replaces an older file with a partial page.
    if (file.write(page) != page.size()) {
        file.cancelWriting();
        throw failed(file.errorString());
    }
    if (!file.commit()) throw failed(file.errorString());
}

} // namespace vm
