/*
 * Opens the atlas's election catalogue and, for each election in forward order whose table has a
 * Seccion field, tallies per section its booths, its votes, and the municipality and district of
 * its first booth. isVote decides which fields count as votes from the type the global column
 * definitions give them; readTable walks one table's records; ReadElectionSections builds a fresh
 * table factory for each election.
 */
#include "electionsections.h"

#include "data/clientdatasetfactory.h"
#include "results/columnaslist.h"
#include "results/definitionsloader.h"
#include "results/districtnames.h"
#include "results/tipoeleccion.h"

#include <QDir>

namespace vm {
namespace {

// A field counts only if the column definitions know it and type it as a party, a common candidacy
// or a numeric column; unknown fields add nothing.
bool isVote(const TRSLVColumnasList& columns, const QString& field) {
    const TRSLVColumnasItem* column = columns.GetRSLVColumnasByFieldName(field);
    if (!column) return false;
    switch (column->Tipo()) {
    case tcPartido:
    case tcCandidaturaComun:
    case tcNumerico:
        return true;
    default:
        return false;
    }
}

void readTable(TClientDataSet& table, const TRSLVColumnasList& columns,
               TElectionSections& election) {
    TField* section = table.FindField(QStringLiteral("Seccion"));
    TField* municipality = table.FindField(QStringLiteral("Municipio"));
    TField* district = table.FindField(QStringLiteral("Distrito"));
    std::vector<TField*> votes;
    for (int i = 0; i < table.FieldCount(); ++i)
        if (isVote(columns, table.Fields(i).FieldName())) votes.push_back(&table.Fields(i));
    // A table without a Distrito field has no districting, whatever ElectionDistricting named.
    if (!district) election.Districting.clear();
    for (table.First(); !table.Eof(); table.Next()) {
        const int key = section->AsInteger();
        // Records with a zero or negative section are neither counted as booths nor given an
        // entry.
        if (key <= 0) continue;
        TSectionUse& use = election.Sections[key];
        // Booths == 0 marks a section seen for the first time, so its first record fixes
        // Municipality and District; a later record in another district only sets MixedDistricts.
        if (use.Booths == 0) {
            use.Municipality = municipality ? municipality->AsInteger() : 0;
            use.District = district ? district->AsInteger() : 0;
        } else if (district && district->AsInteger() != use.District) {
            use.MixedDistricts = true;
        }
        ++use.Booths;
        // Null vote fields add nothing: a booth with 120 and 80 in two party fields and a null
        // third adds 200 to Votes.
        for (TField* vote : votes)
            if (!vote->IsNull()) use.Votes += vote->AsFloat();
    }
}

} // namespace

std::vector<TElectionSections> ReadElectionSections(const QString& atlasFolder,
                                                    const TPlaceNames& places) {
    const QDir atlas(atlasFolder);
    TElectionCatalogue catalogue;
    catalogue.Open(atlas.filePath(QString::fromLatin1(TElectionCatalogue::kFileName)));
    const std::unique_ptr<TRSLVColumnasList> columns = CreateGlobalColumnDefinitions();
    std::vector<TElectionSections> result;
    for (const TElection& election : catalogue.Elections(TElectionCatalogue::kForwardIndex)) {
        TClientDatasetFactory tables;
        tables.SetFolder(atlas.filePath(QStringLiteral("db")));
        TSuperClientDataSet& table = tables.GetClientDataSet(election.table);
        // Tables without a section key give no entry, so the result may hold fewer elections than
        // the catalogue.
        if (!table.FindField(QStringLiteral("Seccion"))) continue;
        TElectionSections sections;
        sections.Election = election;
        sections.Districting =
            ElectionDistricting(places, TipoEleccionFromCode(election.type), election.year);
        readTable(table, *columns, sections);
        result.push_back(std::move(sections));
    }
    return result;
}

} // namespace vm
