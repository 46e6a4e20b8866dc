// velmarin-gen: writes the data that ships with the atlas, the same bytes
// for the same seed.
//
//   velmarin-gen [--atlas DIR] [--shapefiles DIR] [--national DIR] [--national-geography DIR]
//   [--seed N]
//
// --atlas receives config.xml and the folder db with one table per election
// (the column definitions and place names are read from the current atlas);
// --shapefiles the five shapefile sets of the map; --national the federal
// elections as the national files publish them (and one local election as
// a spreadsheet), for testing the results import; --national-geography a
// national-size section layer and booths for tests and benchmarks (not
// shipped).  A summary goes to
// standard output; errors to standard error with exit code 1.

#include "quenvaro/cataloguefile.h"
#include "quenvaro/electiontables.h"
#include "quenvaro/geography.h"
#include "quenvaro/mapfiles.h"
#include "quenvaro/national.h"
#include "quenvaro/nationalfiles.h"

#include "core/errors.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

namespace {

// Every container carries the same creation date, so runs agree byte for byte.
vm::TDateTime fixedCreationDate() {
    return vm::DateTimeToDouble(QDateTime(QDate(2012, 12, 1), QTime(12, 0)));
}

int run(const QString& atlas, const QString& shapefiles, const QString& national, uint64_t seed,
        QTextStream& out) {
    QElapsedTimer timer;
    timer.start();
    const vm::TPlaceNames& places = vm::TPlaceNames::Current();
    const vm::gen::TQuenvaroMap map(seed, places);
    out << "map: " << map.Sections().size() << " sections, " << map.StateCells().size()
        << " cells, " << timer.elapsed() << " ms\n";
    if (!shapefiles.isEmpty()) {
        vm::gen::WriteMapShapefiles(map, places, shapefiles);
        out << "shapefiles: " << timer.elapsed() << " ms\n";
    }
    if (!atlas.isEmpty()) {
        const std::vector<vm::gen::TElection> elections = vm::gen::ElectionCalendar();
        const vm::gen::TDistrictings districtings(map, places);
        const vm::gen::TElectionTables tables(map, districtings, seed);
        const QString db = QDir(atlas).filePath(QStringLiteral("db"));
        for (const vm::gen::TElection& e : elections) {
            const int rows = tables.Write(e, db, fixedCreationDate());
            out << e.key << '\t' << e.year << '\t' << e.tipo << '\t' << e.table << '\t' << rows
                << '\n';
        }
        vm::gen::WriteCatalogue(elections, QDir(atlas).filePath(QStringLiteral("config.xml")));
        out << "tables: " << timer.elapsed() << " ms\n";
    }
    if (!national.isEmpty()) {
        const vm::gen::TDistrictings districtings(map, places);
        const vm::gen::TElectionTables tables(map, districtings, seed);
        const QStringList files =
            vm::gen::WriteNationalFiles(vm::gen::ElectionCalendar(), tables, national, seed);
        out << "national files: " << files.size() << ", " << timer.elapsed() << " ms\n";
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    QString atlas, shapefiles, national, nationalGeography;
    uint64_t seed = 1977;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == QLatin1String("--atlas") && hasValue)
            atlas = args[++i];
        else if (args[i] == QLatin1String("--shapefiles") && hasValue)
            shapefiles = args[++i];
        else if (args[i] == QLatin1String("--national") && hasValue)
            national = args[++i];
        else if (args[i] == QLatin1String("--national-geography") && hasValue)
            nationalGeography = args[++i];
        else if (args[i] == QLatin1String("--seed") && hasValue)
            seed = args[++i].toULongLong();
        else {
            err << "usage: velmarin-gen [--atlas DIR] [--shapefiles DIR] [--national DIR] "
                   "[--national-geography DIR] [--seed "
                   "N]\n";
            return 1;
        }
    }
    if (atlas.isEmpty() && shapefiles.isEmpty() && national.isEmpty() &&
        nationalGeography.isEmpty()) {
        err << "usage: velmarin-gen [--atlas DIR] [--shapefiles DIR] [--national DIR] "
               "[--national-geography DIR] [--seed N]\n";
        return 1;
    }
    try {
        if (!nationalGeography.isEmpty())
            out << vm::gen::WriteNationalGeography(nationalGeography, seed) << '\n';
        if (atlas.isEmpty() && shapefiles.isEmpty() && national.isEmpty()) return 0;
        return run(atlas, shapefiles, national, seed, out);
    } catch (const vm::Exception& e) {
        out.flush();
        err << e.message() << '\n';
        return 1;
    }
}
