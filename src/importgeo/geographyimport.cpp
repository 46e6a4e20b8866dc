/*
 * Runs a geography import: reads the section layer, compares it with the sections the atlas's
 * election tables name, assigns municipalities and districts, dissolves sections into state,
 * municipal and district polygons, and writes them through TAtlasShapesWriter unless it is a dry
 * run. TImport keeps every intermediate result as members, and Run calls its steps in a fixed
 * order: ReadSections fills sections_ and indexOf_, which MatchElections and GiveMunicipalities
 * need, and the topology built from sections_ must exist before any Dissolve or DistrictOf call.
 * Every finding goes into a TGeoImportReport, which Text renders in Spanish.
 */
#include "geographyimport.h"

#include "atlasshapeswriter.h"
#include "crosswalk.h"
#include "electionsections.h"
#include "geolayerreader.h"
#include "polygontopology.h"

#include "core/errors.h"
#include "results/placenames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <algorithm>
#include <set>
#include <unordered_map>

namespace vm {
namespace {

// Names already in the atlas: the state's name, municipality names by number, and the whole
// place-name set for its districtings.
struct TAtlasNames {
    QString State;
    std::map<int, QString> Municipalities;
    TPlaceNames Places; // empty for an atlas without places.json
};

// The names the atlas already has (places.json), when it has them.
TAtlasNames atlasNames(const QDir& atlas) {
    // An atlas without a readable places.json gives empty names, not an error.
    TAtlasNames names;
    QFile file(atlas.filePath(QStringLiteral("places.json")));
    if (!file.open(QIODevice::ReadOnly)) return names;
    const QByteArray bytes = file.readAll();
    names.Places = TPlaceNames::FromJson(bytes, QDir::toNativeSeparators(file.fileName()));
    // Municipality names are asked for numbers 1 through MunicipalityCount; a names file from the
    // mapping can later replace them one by one.
    for (int m = 1; m <= names.Places.MunicipalityCount(); ++m)
        names.Municipalities[m] = names.Places.Municipality(m);
    // The state's name comes from the same bytes, from the top-level state key.
    names.State = QJsonDocument::fromJson(bytes).object().value(QStringLiteral("state")).toString();
    return names;
}

// The field order matches the Values SectionRows builds: section, municipality, district.
std::vector<TLayerField> sectionFields() {
    return {{QStringLiteral("SECCION"), TFieldType::ftFloat},
            {QStringLiteral("MUNICIPIO"), TFieldType::ftFloat},
            {QStringLiteral("DISTRITO"), TFieldType::ftSmallint}};
}
// The municipal and state NOMBRE fields get sizes 45 and 20; these lists pair by position with the
// row values built in Run and MunicipalRows.
std::vector<TLayerField> municipalityFields() {
    return {{QStringLiteral("MUNICIPIO"), TFieldType::ftFloat},
            {QStringLiteral("NOMBRE"), TFieldType::ftString, 45}};
}
std::vector<TLayerField> districtFields() {
    return {{QStringLiteral("DISTRITO"), TFieldType::ftSmallint}};
}
std::vector<TLayerField> stateFields() {
    return {{QStringLiteral("ENTIDAD"), TFieldType::ftSmallint},
            {QStringLiteral("NOMBRE"), TFieldType::ftString, 20}};
}

// One import run: members are filled by Run's steps and read by later ones, so no step may run
// before those it depends on.
class TImport {
public:
    // options_ is a reference, so the options must outlive the import; ImportGeography keeps them
    // alive for the whole Run.
    TImport(const TGeoImportOptions& options) : options_(options), atlas_(options.Atlas) {}
    TGeoImportReport Run();

private:
    void Step(double share);
    void ReadSections();
    void NoteEncoding(const TGeoLayerReader& reader);
    void MatchElections();
    void GiveMunicipalities();
    std::vector<TShapeRow> MunicipalRows();
    std::vector<TShapeRow> DistrictRows(const QString& districting);
    const std::vector<int>& DistrictOf(const QString& districting);
    std::vector<TShapeRow> GivenDistrictRows();
    std::vector<TShapeRow> SectionRows();
    QString DrawnDistricting() const;
    QString DistrictLayerFile(const QString& districting) const;
    std::map<QString, QString>
    DistrictLayers(const std::map<QString, std::vector<TShapeRow>>& districts) const;
    void Write(const std::vector<TShapeRow>& state, const std::vector<TShapeRow>& municipal,
               const std::map<QString, std::vector<TShapeRow>>& districts,
               const std::vector<TShapeRow>& sections);

    const TGeoImportOptions& options_;
    QDir atlas_;
    TGeoMapping mapping_;
    TCrosswalk crosswalk_;
    TAtlasNames names_;
    TGeoImportReport report_;
    std::vector<TGeoFeature> sections_;
    std::unordered_map<int, int> indexOf_; // section number -> index in sections_
    std::vector<int> municipality_;        // by index
    std::vector<TElectionSections> elections_;
    std::unique_ptr<TPolygonTopology> topology_;
    // Filled only for old sections whose every successor the layer draws.
    std::map<int, std::vector<int>> aliases_;        // old section -> successor indexes
    std::map<QString, std::vector<int>> districtOf_; // districting -> district by index
    // Set only for districtings without place names that put every section in the same district as
    // an earlier districting of the same three-letter prefix.
    std::map<QString, QString> sameAs_; // districting -> an earlier one with the same districts
};

TGeoImportReport TImport::Run() {
    if (!atlas_.exists())
        throw Exception(QStringLiteral("La carpeta del atlas %1 no existe")
                            .arg(QDir::toNativeSeparators(options_.Atlas)));
    // Both are optional; an empty option leaves them default, and crosswalk_ then has no
    // successors.
    if (!options_.Mapping.isEmpty()) mapping_ = TGeoMapping::FromFile(options_.Mapping);
    if (!options_.Crosswalk.isEmpty()) crosswalk_ = TCrosswalk::FromFile(options_.Crosswalk);
    names_ = atlasNames(atlas_);
    // A municipality names file given in the mapping overrides places.json name by name.
    if (!mapping_.MunicipalityNames.isEmpty())
        for (auto& [number, name] : ReadNamesFile(mapping_.MunicipalityNames))
            names_.Municipalities[number] = name;
    ReadSections();
    // Progress shares: reading sections spans 0 to 0.4, then 0.5, 0.6 and 0.75, 0.75 to 0.9 across
    // derived districtings, and 0.95 before writing.
    Step(0.4);
    // Without an election catalogue elections_ stays empty, so nothing is matched and districts
    // come only from a given layer.
    if (QFile::exists(atlas_.filePath(QString::fromLatin1(TElectionCatalogue::kFileName))))
        elections_ = ReadElectionSections(options_.Atlas, names_.Places);
    MatchElections();
    GiveMunicipalities();
    Step(0.5);

    std::vector<const TGeoRings*> rings;
    for (const TGeoFeature& s : sections_)
        rings.push_back(&s.Rings);
    // The topology is given pointers into sections_, which nothing later in Run changes.
    topology_ = std::make_unique<TPolygonTopology>(rings);

    std::vector<int> all(sections_.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = int(i);
    // The state number is the largest any section carries.
    int stateNumber = 0;
    for (const TGeoFeature& s : sections_)
        stateNumber = std::max(stateNumber, s.State);
    // An atlas is one state: number 1 unless the layer says otherwise.
    if (stateNumber == 0) stateNumber = 1;
    // One state row: its number and name, with every section dissolved together.
    std::vector<TShapeRow> state{{{stateNumber, names_.State}, topology_->Dissolve(all)}};
    Step(0.6);
    const std::vector<TShapeRow> municipal = MunicipalRows();
    Step(0.75);
    std::map<QString, std::vector<TShapeRow>> districts;
    for (const TElectionSections& e : elections_) {
        const QString& name = e.Districting;
        // Each districting gets one layer: one already built, or already folded into an earlier
        // one, is skipped, so its first election triggers the work.
        if (name.isEmpty() || districts.count(name) || sameAs_.count(name)) continue;
        // Districtings named after their elections' years (an atlas without
        // place names) that place every section alike are one districting
        // in force over those years: one layer serves them all.
        if (!names_.Places.Districting(name))
            for (const auto& [earlier, rows] : districts)
                if (!names_.Places.Districting(earlier) && earlier.left(3) == name.left(3) &&
                    DistrictOf(earlier) == DistrictOf(name))
                    sameAs_[name] = earlier;
        if (!sameAs_.count(name)) districts[name] = DistrictRows(name);
        // Progress after each election: with 4 elections, the second reports 0.75 + 0.15 × 2 / 4 =
        // 0.825.
        Step(0.75 + 0.15 * double(&e - elections_.data() + 1) / double(elections_.size()));
    }
    if (!options_.Districts.isEmpty()) {
        // Unless the mapping names one, the layer is the latest districting's:
        // the one the maps draw, else that of the newest election with one.
        QString districting = mapping_.Districting;
        if (districting.isEmpty()) districting = DrawnDistricting();
        // Searched newest election first, stopping at the first non-empty districting.
        for (auto e = elections_.rbegin(); districting.isEmpty() && e != elections_.rend(); ++e)
            districting = e->Districting;
        if (districting.isEmpty())
            throw Exception(QStringLiteral("%1: diga en la correspondencia (\"districting\") qué "
                                           "distritación dibuja la capa de distritos")
                                .arg(QDir::toNativeSeparators(options_.Districts)));
        // The given layer replaces any rows derived from the booths for that districting.
        districts[districting] = GivenDistrictRows();
        sameAs_.erase(districting); // drawn by the given layer, not an earlier one's
    }
    for (const auto& [districting, rows] : districts)
        report_.Districts[districting] = int(rows.size());
    for (const auto& [districting, earlier] : sameAs_)
        report_.SameDistricts[districting] = earlier;
    // SectionRows must run after the districts loop, since DrawnDistricting reads sameAs_.
    const std::vector<TShapeRow> sectionRows = SectionRows();
    report_.GeosUnions = topology_->GeosUnions();
    Step(0.95);
    // No cancelling once writing starts: what is written is reported.
    if (!options_.DryRun) Write(state, municipal, districts, sectionRows);
    return report_;
}

// A progress callback returning false cancels: Step throws, unwinding Run before Write, so nothing
// is written.
void TImport::Step(double share) {
    if (options_.Progress && !options_.Progress(share))
        throw Exception(QStringLiteral("Importación cancelada"));
}

void TImport::ReadSections() {
    // The reader's own progress is scaled into the first 0.4 of the run.
    TGeoLayerReader reader(options_.Sections, mapping_, TGeoRole::grSection, options_.State);
    reader.SetProgress([this](double share) { Step(0.4 * share); });
    report_.File = options_.Sections;
    report_.Layer = reader.LayerName();
    report_.SectionAttribute = reader.AttributeOf(TGeoRole::grSection);
    report_.MunicipalityAttribute = reader.AttributeOf(TGeoRole::grMunicipality);
    report_.Crs = reader.AtlasCrs();
    sections_ = reader.Read(report_.Crs);
    report_.SkippedFeatures = reader.SkippedWithoutGeometry();
    report_.OtherStates = reader.SkippedOtherStates();
    NoteEncoding(reader);
    report_.Sections = int(sections_.size());
    // A section number that occurs twice keeps the later index.
    for (size_t i = 0; i < sections_.size(); ++i)
        indexOf_[sections_[i].Key] = int(i);
}

void TImport::NoteEncoding(const TGeoLayerReader& reader) {
    if (!reader.Encoding().Name.isEmpty())
        report_.Encodings.push_back(
            {reader.FileName(), reader.Encoding().Name, reader.Encoding().Assumed});
}

// Every section an election names that the layer lacks is listed as unmatched; it is drawn on its
// successors only when the crosswalk lists it and the layer has every successor, and otherwise its
// booths and votes count as undrawn. named gathers every section any election names, for the list
// of polygons without booths.
void TImport::MatchElections() {
    std::set<int> named;
    for (const TElectionSections& e : elections_) {
        TElectionMatch match;
        match.Election = e.Election;
        for (const auto& [section, use] : e.Sections) {
            named.insert(section);
            if (indexOf_.count(section)) continue;
            TUnmatchedSection missing{section, use.Booths, use.Votes, {}};
            const auto successors = crosswalk_.Successors().find(section);
            if (successors != crosswalk_.Successors().end() &&
                std::all_of(successors->second.begin(), successors->second.end(),
                            [&](int s) { return indexOf_.count(s) != 0; })) {
                missing.DrawnOn = successors->second;
                std::vector<int>& alias = aliases_[section];
                // The alias is built by the first election that needs it; later ones find it
                // filled.
                if (alias.empty())
                    for (int s : successors->second)
                        alias.push_back(indexOf_.at(s));
            } else {
                match.UnmatchedBooths += use.Booths;
                match.UnmatchedVotes += use.Votes;
            }
            match.Unmatched.push_back(missing);
        }
        report_.Elections.push_back(std::move(match));
    }
    // Polygons without booths are reported only when there are elections to compare with.
    if (!elections_.empty())
        for (const TGeoFeature& s : sections_)
            if (!named.count(s.Key)) report_.WithoutBooths.push_back(s.Key);
    // A crosswalk entry whose old section the layer draws itself is never used, and is reported.
    for (const auto& [old, successors] : crosswalk_.Successors())
        if (indexOf_.count(old)) report_.CrosswalkUnused.push_back(old);
}

// The layer's own municipality wins; booths fill only sections the layer leaves at 0 or below,
// taking the last election in catalogue order that names a positive municipality. A positive layer
// value that the booths contradict becomes a conflict, one per section and booth municipality.
void TImport::GiveMunicipalities() {
    std::map<int, int> fromBooths; // the latest election's word
    std::map<std::pair<int, int>, TMunicipalityConflict> conflicts;
    for (const TElectionSections& e : elections_)
        for (const auto& [section, use] : e.Sections) {
            if (use.Municipality <= 0) continue;
            fromBooths[section] = use.Municipality;
            const auto at = indexOf_.find(section);
            if (at == indexOf_.end()) continue;
            const int layer = sections_[size_t(at->second)].Municipality;
            if (layer <= 0 || layer == use.Municipality) continue;
            TMunicipalityConflict& c = conflicts[{section, use.Municipality}];
            // The first election in conflict fills the details and later ones only raise the
            // count: three elections putting section 10 in municipality 5 against the layer's 4
            // give one conflict with Elections 3.
            if (c.Elections++ == 0) c = {section, layer, use.Municipality, e.Election.Caption(), 1};
        }
    for (auto& [key, conflict] : conflicts)
        report_.MunicipalityConflicts.push_back(conflict);
    municipality_.resize(sections_.size());
    for (size_t i = 0; i < sections_.size(); ++i) {
        int m = sections_[i].Municipality;
        if (m <= 0) {
            const auto booth = fromBooths.find(sections_[i].Key);
            m = booth == fromBooths.end() ? 0 : booth->second;
        }
        municipality_[i] = m;
        // Sections left at 0 get no municipal polygon and are reported.
        if (m <= 0) report_.WithoutMunicipality.push_back(sections_[i].Key);
    }
}

// With a municipal layer its features are used as they are, named by their own name, else by the
// atlas's names; otherwise each municipality, in ascending number, is the dissolve of its
// sections, and sections at 0 belong to none.
std::vector<TShapeRow> TImport::MunicipalRows() {
    std::vector<TShapeRow> rows;
    if (!options_.Municipalities.isEmpty()) {
        // A layer of their own: its polygons as they are, on the sections' system.
        TGeoLayerReader reader(options_.Municipalities, TGeoMapping{}, TGeoRole::grMunicipality,
                               options_.State);
        NoteEncoding(reader);
        for (TGeoFeature& m : reader.Read(report_.Crs)) {
            const auto known = names_.Municipalities.find(m.Key);
            const QString name = !m.Name.isEmpty()                      ? m.Name
                                 : known != names_.Municipalities.end() ? known->second
                                                                        : QString();
            rows.push_back({{m.Key, name}, std::move(m.Rings)});
        }
    } else {
        std::map<int, std::vector<int>> members;
        for (size_t i = 0; i < sections_.size(); ++i)
            if (municipality_[i] > 0) members[municipality_[i]].push_back(int(i));
        for (const auto& [number, list] : members) {
            const auto known = names_.Municipalities.find(number);
            rows.push_back(
                {{number, known == names_.Municipalities.end() ? QString() : known->second},
                 topology_->Dissolve(list)});
        }
    }
    report_.Municipalities = int(rows.size());
    return rows;
}

// The district of every section (by index) in a districting: the latest
// of its elections that names the section, else the neighbour it shares
// most border with; 0 for a section neither places.
const std::vector<int>& TImport::DistrictOf(const QString& districting) {
    // Results are cached per districting, so Run's comparison and SectionRows reuse one vector;
    // the returned reference stays valid because std::map never moves its elements.
    const auto known = districtOf_.find(districting);
    if (known != districtOf_.end()) return known->second;
    std::vector<int>& district = districtOf_[districting];
    district.assign(sections_.size(), 0);
    // Elections run in catalogue order, so a later election overwrites an earlier one's district.
    for (const TElectionSections& e : elections_) {
        if (e.Districting != districting) continue;
        for (const auto& [section, use] : e.Sections) {
            const auto at = indexOf_.find(section);
            if (at != indexOf_.end() && use.District > 0)
                district[size_t(at->second)] = use.District;
        }
    }
    // Repeated until a pass changes nothing, so districts spread across sections without booths; a
    // section placed in a pass can already place its neighbours later in that pass. Neighbours in
    // district 2 sharing 5 edges and in district 3 sharing 3 give district 2; on a tie max_element
    // keeps the lower district number.
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t i = 0; i < sections_.size(); ++i) {
            if (district[i] != 0) continue;
            std::map<int, int> weight;
            for (const auto& [neighbour, edges] : topology_->Neighbours(int(i)))
                if (district[size_t(neighbour)] > 0) weight[district[size_t(neighbour)]] += edges;
            if (weight.empty()) continue;
            district[i] = std::max_element(weight.begin(), weight.end(), [](auto& a, auto& b) {
                              return a.second < b.second;
                          })->first;
            report_.DistrictsByNeighbour[districting].push_back(sections_[i].Key);
            changed = true;
        }
    }
    // A section with no placed neighbour, such as one with no neighbours at all, stays 0 and is
    // reported.
    for (size_t i = 0; i < sections_.size(); ++i)
        if (district[i] == 0) report_.WithoutDistrict[districting].push_back(sections_[i].Key);
    return district;
}

// One row per district number, ascending, each the dissolve of its sections; sections at 0 are
// left out.
std::vector<TShapeRow> TImport::DistrictRows(const QString& districting) {
    const std::vector<int>& district = DistrictOf(districting);
    std::map<int, std::vector<int>> members;
    for (size_t i = 0; i < district.size(); ++i)
        if (district[i] > 0) members[district[i]].push_back(int(i));
    std::vector<TShapeRow> rows;
    for (const auto& [number, list] : members)
        rows.push_back({{number}, topology_->Dissolve(list)});
    return rows;
}

// A given district layer's features are used as they are, keyed by their own district number.
std::vector<TShapeRow> TImport::GivenDistrictRows() {
    TGeoLayerReader reader(options_.Districts, TGeoMapping{}, TGeoRole::grDistrict, options_.State);
    std::vector<TShapeRow> rows;
    for (TGeoFeature& d : reader.Read(report_.Crs))
        rows.push_back({{d.Key}, std::move(d.Rings)});
    return rows;
}

std::vector<TShapeRow> TImport::SectionRows() {
    // Sections keep the district the layer gives them, else the one of the
    // districting the maps draw.
    std::vector<int> legacy;
    // Used only when some election has that districting, so one without elections adds no
    // WithoutDistrict entries.
    const QString legacyName = DrawnDistricting();
    if (!legacyName.isEmpty() &&
        std::any_of(elections_.begin(), elections_.end(),
                    [&](const TElectionSections& e) { return e.Districting == legacyName; }))
        legacy = DistrictOf(legacyName);
    std::vector<TShapeRow> rows;
    rows.reserve(sections_.size() + aliases_.size());
    for (size_t i = 0; i < sections_.size(); ++i) {
        const int district = sections_[i].District > 0 ? sections_[i].District
                             : legacy.empty()          ? 0
                                                       : legacy[i];
        rows.push_back({{sections_[i].Key, municipality_[i], district}, sections_[i].Rings});
    }
    // Old numbers drawn on their successors: after the sections, so that the
    // layer's own polygons keep their record numbers.
    for (const auto& [old, successors] : aliases_) {
        // An alias takes its municipality and the layer's district from its first successor in
        // section order.
        const size_t first = size_t(successors.front());
        rows.push_back({{old, municipality_[first], sections_[first].District},
                        topology_->Dissolve(successors)});
    }
    return rows;
}

// The state, municipal and section containers are always written, and each districting's rows go
// to DistrictLayerFile's name; the report records written files only after Commit returns.
void TImport::Write(const std::vector<TShapeRow>& state, const std::vector<TShapeRow>& municipal,
                    const std::map<QString, std::vector<TShapeRow>>& districts,
                    const std::vector<TShapeRow>& sections) {
    TAtlasShapesWriter writer(options_.Atlas);
    const TImportedCrs& crs = report_.Crs;
    writer.AddLayer(QStringLiteral("Estatal.cdes"), stateFields(), state, crs);
    writer.AddLayer(QStringLiteral("Municipios.cdes"), municipalityFields(), municipal, crs);
    writer.AddLayer(QStringLiteral("Secciones.cdes"), sectionFields(), sections, crs);
    for (const auto& [districting, rows] : districts)
        writer.AddLayer(DistrictLayerFile(districting), districtFields(), rows, crs);
    writer.Commit(crs, DistrictLayers(districts));
    for (const QString& name : writer.Staged())
        report_.Written << QStringLiteral("shapes/") + name;
    report_.Written << QStringLiteral("atlas.json");
}

// The districting whose districts the maps draw from DtosLoc.cdes: the
// latest local one of the atlas's place names, else, in an atlas without
// them, that of its newest local election with districts.
QString TImport::DrawnDistricting() const {
    const TDistricting* latest = nullptr;
    for (const TDistricting& d : names_.Places.Districtings())
        if (!d.federal && (!latest || d.from > latest->from)) latest = &d;
    if (latest) return latest->name;
    const TElectionSections* newest = nullptr;
    for (const TElectionSections& e : elections_)
        if (e.Election.IsLocal() && !e.Districting.isEmpty() &&
            (!newest || e.Election.year >= newest->Election.year))
            newest = &e;
    if (!newest) return {};
    // A districting folded into an earlier one is named by that earlier one, whose layer is the
    // one built.
    const auto same = sameAs_.find(newest->Districting);
    return same == sameAs_.end() ? newest->Districting : same->second;
}

// The drawn districting's layer is DtosLoc.cdes; any other, FED2005 say, is DtosFED2005.cdes.
QString TImport::DistrictLayerFile(const QString& districting) const {
    if (districting == DrawnDistricting()) return QStringLiteral("DtosLoc.cdes");
    return QStringLiteral("Dtos%1.cdes").arg(districting);
}

// atlas.json's districtLayers: each districting's file, and the districtings
// that share another's districts its file.
std::map<QString, QString>
TImport::DistrictLayers(const std::map<QString, std::vector<TShapeRow>>& districts) const {
    std::map<QString, QString> layers;
    for (const auto& [districting, rows] : districts)
        layers[districting] = DistrictLayerFile(districting);
    // Folded districtings point to their earlier districting's file, so atlas.json names a file
    // for each.
    for (const auto& [districting, earlier] : sameAs_)
        layers[districting] = DistrictLayerFile(earlier);
    return layers;
}

// Joins at most `most` numbers and tells how many more there are: 53 numbers with the default 50
// give the first 50, then "… (3 más)".
QString numbers(const std::vector<int>& list, size_t most = 50) {
    QStringList words;
    for (size_t i = 0; i < list.size() && i < most; ++i)
        words << QString::number(list[i]);
    if (list.size() > most) words << QStringLiteral("… (%1 más)").arg(list.size() - most);
    return words.join(QStringLiteral(", "));
}

} // namespace

// Names a districting's layer file against TPlaceNames::Current()'s latest local districting, not
// an atlas's own places.json or elections.
QString DistrictLayerFile(const QString& districting) {
    const TDistricting* latest = nullptr;
    for (const TDistricting& d : TPlaceNames::Current().Districtings())
        if (!d.federal && (!latest || d.from > latest->from)) latest = &d;
    if (latest && districting == latest->name) return QStringLiteral("DtosLoc.cdes");
    return QStringLiteral("Dtos%1.cdes").arg(districting);
}

// The options are borrowed for the whole run, which ends before this returns.
TGeoImportReport ImportGeography(const TGeoImportOptions& options) {
    return TImport(options).Run();
}

// Renders the report in Spanish, one fact per line; most empty lists and zero counts are left out,
// but the unmatched booths and municipality conflicts always get a heading, with "ninguna" when
// empty.
QString TGeoImportReport::Text() const {
    QString t;
    QTextStream out(&t);
    out << "Capa: " << QDir::toNativeSeparators(File) << " (" << Layer << "), número de sección en "
        << SectionAttribute << ", municipio en "
        << (MunicipalityAttribute.isEmpty() ? QStringLiteral("las casillas")
                                            : MunicipalityAttribute)
        << '\n';
    out << "Sistema de coordenadas: " << Crs.Describe()
        << (Crs.Chosen ? " (zona UTM del centroide de la capa)" : "") << '\n';
    for (const TLayerEncoding& e : Encodings)
        out << "Codificación de los textos de " << QFileInfo(e.File).fileName() << ": " << e.Name
            << (e.Assumed ? " (supuesta: el archivo no la declara)" : " (declarada en el archivo)")
            << '\n';
    out << "Secciones: " << Sections << "; municipios: " << Municipalities << '\n';
    for (const auto& [districting, count] : Districts)
        out << "Distritos " << districting << ": " << count << '\n';
    for (const auto& [districting, earlier] : SameDistricts)
        out << "Distritos " << districting << ": los de " << earlier << '\n';
    if (OtherStates > 0) out << "Elementos de otras entidades (omitidos): " << OtherStates << '\n';
    if (SkippedFeatures > 0)
        out << "Elementos sin geometría (omitidos): " << SkippedFeatures << '\n';
    if (GeosUnions > 0)
        out << "Uniones hechas por GEOS (secciones vecinas sin los mismos vértices): " << GeosUnions
            << '\n';
    for (const auto& [districting, list] : DistrictsByNeighbour)
        out << "Secciones sin casillas en " << districting
            << ", puestas en el distrito del vecino con más frontera: " << numbers(list) << '\n';
    for (const auto& [districting, list] : WithoutDistrict)
        out << "Secciones sin distrito en " << districting << ": " << numbers(list) << '\n';
    if (!WithoutMunicipality.empty())
        out << "Secciones sin municipio (fuera de la capa municipal): "
            << numbers(WithoutMunicipality) << '\n';
    out << "\nSecciones de las casillas sin polígono:\n";
    bool any = false;
    for (const TElectionMatch& e : Elections) {
        if (e.Unmatched.empty()) continue;
        any = true;
        // drawn counts unmatched sections drawn on successors; they are subtracted so the headline
        // counts only undrawn sections, while the booths and votes already exclude them.
        int drawn = 0;
        for (const TUnmatchedSection& s : e.Unmatched)
            drawn += s.DrawnOn.empty() ? 0 : 1;
        out << "  " << e.Election.Caption() << " (clave " << e.Election.key
            << "): " << e.Unmatched.size() - size_t(drawn) << " secciones, " << e.UnmatchedBooths
            << " casillas, " << QString::number(e.UnmatchedVotes, 'f', 0) << " votos sin dibujar";
        if (drawn) out << "; " << drawn << " dibujadas en sus sucesoras";
        out << '\n';
        for (const TUnmatchedSection& s : e.Unmatched) {
            out << "    sección " << s.Section << ": " << s.Booths << " casillas, "
                << QString::number(s.Votes, 'f', 0) << " votos";
            if (!s.DrawnOn.empty()) out << ", dibujada en " << numbers(s.DrawnOn);
            out << '\n';
        }
    }
    if (!any) out << "  ninguna\n";
    // Polygons without booths are listed up to 200 numbers, the other lists up to 50.
    out << "Polígonos sin casillas en ninguna elección: "
        << (WithoutBooths.empty() ? QStringLiteral("ninguno") : numbers(WithoutBooths, 200))
        << '\n';
    out << "Secciones con otro municipio en los resultados:";
    if (MunicipalityConflicts.empty()) out << " ninguna";
    out << '\n';
    for (const TMunicipalityConflict& c : MunicipalityConflicts)
        out << "  sección " << c.Section << ": municipio " << c.Layer << " en la capa, "
            << c.Results << " en " << c.Election
            << (c.Elections > 1 ? QStringLiteral(" y %1 elecciones más").arg(c.Elections - 1)
                                : QString())
            << '\n';
    if (!CrosswalkUnused.empty())
        out << "Equivalencias no usadas (la capa tiene esas secciones): "
            << numbers(CrosswalkUnused) << '\n';
    // Written stays empty only when Write did not run.
    if (Written.isEmpty())
        out << "\nPrueba: no se escribió nada.\n";
    else
        out << "\nEscrito: " << Written.join(QStringLiteral(", ")) << '\n';
    return t;
}

} // namespace vm
