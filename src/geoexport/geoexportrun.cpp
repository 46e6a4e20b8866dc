#include "geoexportrun.h"

#include "geoplaces.h"
#include "geoshapes.h"
#include "geowriter.h"

#include "core/errors.h"

#include <QFileInfo>
#include <QStringList>

#include <exception>
#include <future>
#include <optional>
#include <thread>

namespace vm {
namespace {

QString levelWord(TSourceLevel level) {
    switch (level) {
    case slDistrital:
        return QStringLiteral("distritos");
    case slMunicipal:
        return QStringLiteral("municipios");
    case slSeccional:
        return QStringLiteral("secciones");
    default:
        return TRSLVResultadosServer::LevelName(level).toLower();
    }
}

} // namespace

int WriteElectionLevel(TRSLVResultadosServer& server, TSourceLevel level,
                       const TGeoLayerSource& layers, const QString& fileName,
                       const QString& title) {
    const std::optional<TGeoFormat> format = GeoFormatOfFile(fileName);
    if (!format) {
        QStringList extensions;
        for (const TGeoExportFormat& f : GeoExportFormats())
            extensions << QStringLiteral(".") + f.Extension;
        throw Exception(
            QStringLiteral("%1: la extensión del archivo no es la de un formato de mapa (%2)")
                .arg(QFileInfo(fileName).fileName(), extensions.join(u' ')));
    }
    if (level != slDistrital && level != slMunicipal && level != slSeccional)
        throw Exception(
            QStringLiteral("Solo los distritos, los municipios y las secciones tienen forma"));
    const QString layerName = TRSLVResultadosServer::GetFieldNameBySourceLevel(level);
    TCDSESRIShape* layer = layers ? layers(layerName) : nullptr;
    if (!layer || !layer->Active())
        throw Exception(
            level == slDistrital
                ? QStringLiteral("Esta elección no tiene capa de distritos: solo la "
                                 "distritación de 2001 tiene formas")
                : QStringLiteral("Esta elección no tiene capa de %1").arg(levelWord(level)));
    // Three things at once: GDAL makes the file and writes each place as
    // soon as it is there, on a thread of its own; a worker inflates the
    // shapes; this thread reads the places' values (the server stays on its
    // own thread) and then helps inflate.  The writer is what takes longest,
    // so it starts first.
    const TAtlasCrs crs = TGeoShapes::CrsOf(*layer);
    std::optional<TGeoShapes> shapes;
    std::optional<TGeoPlaces> places;
    std::promise<void> made; // shapes and places exist, or could not be made
    std::exception_ptr writeFailure;
    std::jthread writing([&, ready = made.get_future()]() mutable {
        try {
            TGeoWriter writer(*format, fileName, crs);
            ready.get();
            writer.Write(*places, *shapes, title);
            writer.Commit();
        } catch (...) {
            writeFailure = std::current_exception();
        }
    });
    // Whatever fails here, the writer gives up (at the latest at the first
    // place not read) and is joined before the exception leaves.
    try {
        shapes.emplace(*layer, layerName);
        places.emplace(server, level, TGeoPlaces::TLater{});
    } catch (...) {
        made.set_exception(std::current_exception());
        throw;
    }
    made.set_value();
    places->Read([&](const TGeoPlace& place) { shapes->DecodeThrough(place.Key); });
    shapes->Help();
    writing.join();
    if (writeFailure) std::rethrow_exception(writeFailure);
    return int(places->Count());
}

} // namespace vm
