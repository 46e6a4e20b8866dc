// A national-size synthetic geography, for the tests and benchmarks of the
// geography import and of the map at that size; it does not ship.
//
// Every section is one cell of a THexGrid (so neighbours share their
// borders point for point), laid out in the national Lambert conformal
// conic system (EPSG:6372, metres).  Municipalities and districts grow from
// random seed cells, each a connected region; sections are numbered
// municipality by municipality.  Written as a GeoPackage layer "SECCION"
// with the national electoral body's attributes (ENTIDAD, DISTRITO,
// MUNICIPIO, SECCION), and the booths of one federal election over those
// sections in the body's published layout (a time-stamp line, a summary
// line and its values, then the 2021 header and one row per booth,
// separated by "|").  Same seed, same files.
//
// Failure: a file GDAL cannot write throws vm::Exception naming it.
#pragma once

#include <QString>

#include <cstdint>

namespace vm::gen {

struct TNationalCounts {
    int sections = 69000;
    int municipalities = 2469;
    int districts = 300;
};

// Writes folder/secciones.gpkg and folder/casillas.txt; answers a summary
// line.
QString WriteNationalGeography(const QString& folder, uint64_t seed,
                               const TNationalCounts& counts = {});

} // namespace vm::gen
