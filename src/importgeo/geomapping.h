// TGeoMapping: which attributes of a vector layer hold the section,
// municipality, district and state numbers and the place name, and which
// layer of a file holds the places.
//
// Without a mapping the attributes are recognised by name, ignoring case
// and accents: the national electoral body's own names (SECCION, MUNICIPIO,
// DISTRITO, DISTRITO_F, DISTRITO_L, ENTIDAD, NOMBRE) and common
// alternatives (CVE_SECC, CVE_MUN, CVE_ENT, ...), and "Clave" for the key of
// a layer written by the atlas's own geographic export.  A mapping file
// (JSON) names them otherwise:
//
//   {"layer": "secciones", "section": "SECC_2020", "municipality": "MUN",
//    "district": "DTO", "state": "EDO", "name": "NOM",
//    "municipalityNames": "municipios.csv", "districting": "FED2005"}
//
// A names file is text, one municipality a line: its number, a separator
// (comma, semicolon, tab or bar) and its name; a first line that does not
// start with a number is a header.
// Every key is optional; a file named in it is relative to the mapping.
// Failure: a mapping that is not JSON, is not an object, or gives a
// non-text value throws Exception naming the file.
#pragma once

#include <QString>
#include <QStringList>

#include <map>

namespace vm {

enum class TGeoRole { grSection, grMunicipality, grDistrict, grState, grName };

struct TGeoMapping {
    QString Layer;
    QString Section, Municipality, District, State, Name;
    QString MunicipalityNames; // a names file, absolute once read
    QString Districting;       // the districting a given district layer draws

    static TGeoMapping FromFile(const QString& fileName);
    // The attribute the mapping names for a role; empty when it names none.
    const QString& Named(TGeoRole role) const;
};

// The municipality names of a names file (UTF-8, or Latin-1 when it is not
// valid UTF-8); `source` names it in errors.  Throws Exception naming the
// line for a number that is not one or a line without a name.
std::map<int, QString> ParseNamesFile(const QByteArray& bytes, const QString& source);
std::map<int, QString> ReadNamesFile(const QString& fileName);

// The names recognised for a role, best first, upper-case without accents.
const QStringList& RecognisedNames(TGeoRole role);
// Upper case without accents, for comparing attribute names.
QString FoldName(const QString& name);

} // namespace vm
