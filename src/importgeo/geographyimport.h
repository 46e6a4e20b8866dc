// The geography import: a layer of section polygons from any vector file
// becomes the shapes of an atlas folder, with the upper layers derived from
// it and a report of how the polygons match the atlas's elections.
//
// Steps: read the sections (geolayerreader.h) in the layer's projected
// system, or the UTM zone of its centroid for a layer in longitude and
// latitude; read which sections every election's booths name
// (electionsections.h); give each section its municipality (the layer's
// attribute, else its booths'); dissolve the municipalities (unless a
// municipal layer is given), the state, and one district layer per
// districting the elections use (a districting's districts are the unions
// of the sections its booths put in them; a section no booth of it names
// joins the district it shares most border with), all from the sections'
// own vertices (polygontopology.h); draw old section numbers on their
// successors' union where a crosswalk names them; then write Estatal,
// Municipios, Secciones and the district containers and atlas.json's crs
// and districtLayers (atlasshapeswriter.h), or, as a dry run, nothing.
//
// Failure: any bad input throws Exception naming the file (and feature or
// line) before anything is written, so the atlas stays byte-identical.
#pragma once

#include "atlascrs.h"

#include "data/catalogue.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

namespace vm {

struct TGeoImportOptions {
    QString Atlas;
    QString Sections;
    QString Municipalities; // a municipal layer instead of the dissolved one
    QString Districts;      // a district layer for one districting
    QString Mapping;
    QString Crosswalk;
    int State = 0; // > 0: that state's features of a layer holding several
    bool DryRun = false;
    // Called now and then with the share done; answering false cancels
    // (Exception "Importación cancelada"), before anything is written.
    std::function<bool(double)> Progress;
};

struct TUnmatchedSection {
    int Section = 0;
    int Booths = 0;
    double Votes = 0.0;
    std::vector<int> DrawnOn; // successors whose union draws it (crosswalk)
};

struct TElectionMatch {
    TElection Election;
    std::vector<TUnmatchedSection> Unmatched; // ascending section numbers
    int UnmatchedBooths = 0;                  // of the sections no polygon draws
    double UnmatchedVotes = 0;                // idem
};

struct TMunicipalityConflict {
    int Section = 0;
    int Layer = 0;   // the layer's municipality
    int Results = 0; // the booths'
    QString Election;
    int Elections = 0; // how many elections say so
};

struct TGeoImportReport {
    QString File;
    QString Layer;
    TImportedCrs Crs;
    QString SectionAttribute, MunicipalityAttribute;
    int Sections = 0;
    int Municipalities = 0;
    std::map<QString, int> Districts; // districting -> districts drawn
    std::map<QString, QString>
        SameDistricts; // districting -> the earlier one whose layer it shares
    std::map<QString, std::vector<int>> DistrictsByNeighbour; // sections no booth placed
    std::map<QString, std::vector<int>> WithoutDistrict;
    int SkippedFeatures = 0;
    int OtherStates = 0; // features of other states, left out
    struct TLayerEncoding {
        QString File, Name; // the encoding of a shapefile's texts
        bool Assumed = false;
    };
    std::vector<TLayerEncoding> Encodings; // of the layers read that are shapefiles
    int GeosUnions = 0;
    std::vector<TElectionMatch> Elections;
    std::vector<int> WithoutBooths; // polygons no election's booths name
    std::vector<TMunicipalityConflict> MunicipalityConflicts;
    std::vector<int> WithoutMunicipality;
    std::vector<int> CrosswalkUnused; // old sections a polygon already draws
    QStringList Written;              // files of shapes/, empty on a dry run

    QString Text() const;
};

TGeoImportReport ImportGeography(const TGeoImportOptions& options);

// The container file that draws a districting of the current atlas:
// "DtosLoc.cdes", the district layer the maps draw, for its latest local
// districting (as its place names give it); "Dtos<CODE>.cdes" for the
// others.  The import itself files districtings by the target atlas's own
// place names, or without them by its elections.
QString DistrictLayerFile(const QString& districting);

} // namespace vm
