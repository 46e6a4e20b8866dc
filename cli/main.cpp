// velmarin-cli: the atlas's engines on the command line, for people who
// prepare map data or batch-export results, and for tests.

#include "args.h"
#include "atlasoption.h"
#include "commands.h"

#include "core/errors.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

// Adjacent string literals, VELMARIN_VERSION among them, are joined by the compiler into one
// constant, so that macro must expand to a string literal. The dispatch below never reads this
// text, so a new command or option needs its entry here by hand. Chart is listed whatever the
// build flags, and so are map and web. Yet main dispatches chart only with VELMARIN_CLI_CHART and
// map and web only with VELMARIN_CLI_SHAPES_DRAWING. Without those flags, asking for them ends in
// the unknown-command error.
const char* const kHelp =
    "velmarin-cli " VELMARIN_VERSION " - the Velmarin engines on the command line\n"
    "\n"
    "usage: velmarin-cli COMMAND [ARGS...]\n"
    "\n"
    "Containers (table and shape files):\n"
    "  container info FILE [--password P]\n"
    "      print the header fields, then check the payload and its CRC\n"
    "  container pack [--signature S] [--level none|fastest|default|max] [--password P] IN OUT\n"
    "      store the bytes of IN in a new container OUT\n"
    "  container unpack [--signature S] [--password P] IN OUT\n"
    "      check container IN and write its payload to OUT\n"
    "\n"
    "Tables (data packets, plain or in an SCDS container):\n"
    "  table dump FILE [--password P]\n"
    "      print the fields and rows of a table file as one JSON document\n"
    "  table convert IN OUT --format N [--password P]\n"
    "      save table file IN as OUT in format N: 0 binary, 1 XML, 2 UTF-8 XML packet;\n"
    "      3, 4, 5 the same packet in an SCDS container (encoded when P is given)\n"
    "  table export FILE OUT [--format N] [--password P]\n"
    "      save table file FILE as OUT by its extension: .xls a spreadsheet (XML Spreadsheet\n"
    "      2003), .csv CSV, .xml a plain XML packet, anything else format N (default 0)\n"
    "  table import IN OUT [--format N] [--password P]\n"
    "      read dBase (.dbf) or Paradox (.db) table IN and save it as OUT, as export does\n"
    "  table rename-field FILE OLD NEW [--password P]\n"
    "  table insert-field FILE NAME TYPE SIZE [--after FIELD] [--password P]\n"
    "  table delete-field FILE NAME [--password P]\n"
    "      change the fields of table file FILE in place, keeping its rows and its form;\n"
    "      TYPE is a field type (ftString, ftInteger, ftFloat, ftDate, ...; the ft may be\n"
    "      left out), SIZE its width (0 where the type has none); the new field comes\n"
    "      first, or after FIELD. A failed edit leaves the file as it was\n"
    "\n"
    "Elections (each command below also takes --atlas DIR: the atlas folder to read,\n"
    "the shipped one beside the executable by default; within an atlas an election\n"
    "is named by --key K alone and TABLE may be left out):\n"
    "  catalogue [--config FILE]\n"
    "      list the elections of the catalogue, newest first: key, year, type, precedence,\n"
    "      group, table, map and description, separated by tabs\n"
    "  results TABLE --level estatal|distrital|municipal|seccional|casilla [--config FILE --key "
    "K]\n"
    "          [--xls OUT] [--pdf OUT]\n"
    "      sum an election table at one level: CSV with one row per place, its label, the\n"
    "      value of every column, valid votes, participation and the winning column;\n"
    "      --xls writes the results table with every row down to the level as an XML\n"
    "      spreadsheet, --pdf lays it out on A4 pages as the print preview does\n"
    "  chart TABLE [--config FILE --key K] [--level estatal|distrital|municipal|seccional\n"
    "        --place KEY] [--no-3d] (--size WxH OUT.png|.svg|.pdf | --describe)\n"
    "      the results chart of the state (or of the place KEY of that level; a municipality\n"
    "      split among districts is taken whole): one bar per party or coalition, a common\n"
    "      candidacy's bar stacked from its members, drawn into a picture of WxH pixels; with\n"
    "      --describe one tab-separated line per bar piece instead: series, acronym, votes,\n"
    "      colour #RRGGBB and mark text\n"
    "  map TABLE [--config FILE --key K]\n"
    "      --kind primero|segundo|tercero|participacion|margen|participacion-clases|cambio\n"
    "      [--party FIELD [--folded]] [--relative] [--weighted]\n"
    "      [--layers distrital,municipal,seccional] [--no-labels]\n"
    "      [--shapes DIR] (--size WxH OUT.png|.svg|.pdf | --describe [--shares])\n"
    "      the election's thematic map at state level as the map tab paints it (layers,\n"
    "      labels, head towns and legend) into a picture of WxH pixels; --describe prints one\n"
    "      tab-separated line per painted place instead: level, key, name, the acronyms\n"
    "      in first, second and third place, participation (a fraction, 4 decimals) and\n"
    "      the fill colour #AARRGGBB (--shares adds the three places' shares, 4 decimals,\n"
    "      at the end). --kind margen colours the lead of the first place\n"
    "      over the second, participacion-clases participation in classes (sections with\n"
    "      a special booth apart); --weighted sets the opacity of municipalities and\n"
    "      sections by their valid votes on place and margin maps; --key picks the\n"
    "      election's layers and legend title;\n"
    "      --kind cambio (with --key) colours the change of party FIELD's share of the\n"
    "      valid votes since the office's previous election, in points, on the municipal\n"
    "      layer unless --layers says otherwise (--describe adds\n"
    "      it, or \"sin comparación\" where the party ran in a coalition in one of the two,\n"
    "      \"no compitió\" where in neither); --folded credits coalitions to their leader;\n"
    "      the shapes are the containers in DIR (the atlas's shapes/ by default)\n"
    "  web TABLE --level distrital|municipal|seccional [--config FILE --key K]\n"
    "      [--kind primero|segundo|tercero|participacion|margen|participacion-clases]\n"
    "      [--size WxH] [--shapes DIR] OUT.html\n"
    "      the election as one self-contained web page: the map of the level's places in\n"
    "      the map tab's colours with its views, legends, a panel for the place under the\n"
    "      pointer, a search and a sortable results table; --kind is the view shown first\n"
    "  history --office G|DL|A|P|S|DF --level estatal|distrital|municipal|seccional --key K\n"
    "          [--folded] [--districting D] [--config FILE]\n"
    "      the history of a place across the elections of one office (governor, local\n"
    "      deputies, councils, president, senators, federal deputies) in year order, as\n"
    "      CSV: year, catalogue key, every party's votes and share of the valid votes (by\n"
    "      field name), participation and the party with most votes. A municipality is\n"
    "      taken whole; a district keeps to the districting D (LOC2001, FED1997, ...; that\n"
    "      of the office's latest election by default); the extraordinary election shows\n"
    "      only for its municipalities and their sections; --folded credits coalitions and\n"
    "      common candidacies to their leading party. The tables are read from db beside\n"
    "      the catalogue\n"
    "  export-geo TABLE --level distrital|municipal|seccional [--config FILE --key K]\n"
    "             [--shapes DIR] OUT\n"
    "      the places of the level with their shapes and results for GIS tools, by OUT's\n"
    "      extension: .gpkg GeoPackage (the atlas's coordinate system, with a QGIS style), "
    ".geojson GeoJSON\n"
    "      (longitude and latitude), .shp shapefile (short field names, dictionary\n"
    "      OUT_campos.csv beside it), .kml KML (coloured by the party in first place);\n"
    "      districts only for elections of the districting that has shapes, sections\n"
    "      from 1991. Without --key the catalogue entry of TABLE is used when there is one\n"
    "  The catalogue is the atlas's config.xml unless --config names another; a bare\n"
    "  TABLE name is looked up in the db folder beside the catalogue;\n"
    "  --key gives the labels the district names of that election, and the chart its\n"
    "  title and foot.\n"
    "  import-geography --atlas DIR SECTIONS [--municipalities FILE] [--districts FILE]\n"
    "                   [--mapping M.json] [--crosswalk FILE] [--state N] [--dry-run]\n"
    "      section polygons from any vector file GDAL reads (shapefile, GeoPackage,\n"
    "      GeoJSON, ...) become the atlas's shapes: a projected layer keeps its system,\n"
    "      one in longitude and latitude goes into the UTM zone of its centroid;\n"
    "      municipalities, the state and one district layer per districting of the\n"
    "      atlas's elections are dissolved from the sections. Prints which sections of\n"
    "      the booths have no polygon (booths, votes), which polygons have no booths and\n"
    "      which sections have another municipality in the results; --crosswalk draws\n"
    "      old section numbers on their successors; --state N keeps state N of a layer\n"
    "      holding several; --dry-run writes nothing\n"
    "  check-data [--dir D] [--shapes DIR]\n"
    "      integrity report of an atlas's data (config.xml and db/ in D, the atlas's\n"
    "      folder by default) against the map in DIR (shape containers or shapefiles,\n"
    "      the atlas's shapes/ by default); exits 1 on any finding\n"
    "  atlas check DIR\n"
    "      check the atlas folder DIR (atlas.json, its coordinate system, definitions and\n"
    "      catalogue), then give check-data's report for it; exits 1 on any finding\n"
    "\n"
    "Importing elections:\n"
    "  import-results --atlas DIR FILE --year Y --office P|S|DF|G|DL|A [--state N]\n"
    "                 [--mapping M.json] [--write-mapping M.json] [--description TEXT]\n"
    "                 [--source TEXT] [--name NAME] [--sections FILE] [--dry-run]\n"
    "      import a booth-level results file as published (text separated by | , ; or tab,\n"
    "      .xlsx, .xls, .ods, .dbf) into the atlas folder DIR (a new atlas named NAME when\n"
    "      DIR does not exist): the rows of state N, the election's table, its catalogue\n"
    "      entry and the new parties' column definitions. Prints a report of rows, booths\n"
    "      by type, booths without votes, column sums and rows whose total disagrees;\n"
    "      --mapping overrides the recognised column roles, --write-mapping saves them;\n"
    "      municipalities come from DIR/shapes/Secciones.cdes or the table --sections;\n"
    "      --dry-run reads and reports without writing\n"
    "\n"
    "Map shapes (CDES shape containers):\n"
    "  shapes import SHP OUT [--compress] [--level none|fastest|default|max] [--date D]\n"
    "      import shapefile SHP and its dBase table into a new shape container OUT;\n"
    "      --compress stores every shape as a zlib stream, --level compresses the\n"
    "      container, --date (yyyy-mm-ddThh:mm:ss) fixes the saved creation date\n"
    "  shapes info FILE\n"
    "      print the dataset's properties, then one tab-separated line per record: number,\n"
    "      type, header flags, parts, points and box (Xmin, Ymin, Xmax, Ymax)\n"
    "  shapes xml FILE [--record N] [--reduce E] [--scale S]\n"
    "      the XML element of record N, or of every record one per line; --reduce E drops\n"
    "      points of nearly straight runs (E: least correlation), at scale S (default: the\n"
    "      dataset's)\n"
    "  shapes geo FILE [--record N]\n"
    "      longitude,latitude of the points of record N (of its first part), or of all\n"
    "  shapes render FILE OUT.png|.svg|.pdf --size WxH [--fill #AARRGGBB] [--frame #AARRGGBB]\n"
    "                [--thickness T] [--labels FIELD]\n"
    "      draw the dataset (a shape container or a .shp) fitted and centred into a picture of\n"
    "      WxH pixels: every record filled and outlined, with --labels the value of FIELD\n"
    "      fitted into each record at its centroid\n"
    "  shapes hit FILE --size WxH X Y\n"
    "      the number of the topmost record at pixel X, Y of that picture, or -1\n"
    "\n"
    "A signature is up to four characters; \\xHH gives a byte by its hex value.\n"
    "Pictures follow OUT's extension: .png, .jpg, .bmp, or .svg and .pdf drawn as vectors\n"
    "by the painter that draws the window; a file that may not be replaced (read-only)\n"
    "is refused, as by every command that writes one.\n"
    "\n"
    "The default signature is \\x11\\x08\\x13\\x60; table files use SCDS.\n"
    "\n"
    "Each command exits 0 on success; on failure it prints the error on\n"
    "standard error and exits 1.\n";

} // namespace

// Reads the command word, handles help, strips --atlas for the election commands and hands the
// rest of the words to one run function. Its return value is the process exit code. Every error
// that reaches main is printed on standard error and gives 1.
int main(int argc, char** argv) {
#ifdef VELMARIN_CLI_SHAPES_DRAWING
    // With shape drawing built in, MakeApplication builds the application object. The unique_ptr
    // keeps it alive until main returns, as the drawing commands need.
    const std::unique_ptr<QCoreApplication> app = vm::cli::MakeApplication(argc, argv);
#else
    // Without drawing, a plain QCoreApplication is enough for the file and table commands.
    QCoreApplication app(argc, argv);
#endif
    // The words come from QCoreApplication::arguments, which gives them as QStrings. mid(1) drops
    // the program name, so args[0] is the command.
    QStringList args = QCoreApplication::arguments().mid(1);
    // Both streams are created once here and passed down, so commands write results to `out` and
    // main alone writes errors to `err`.
    QTextStream out(stdout);
    QTextStream err(stderr);

    // Help is recognised only as the first word; "results --help" goes to the results command like
    // any other option.
    if (args.isEmpty() || args.first() == QLatin1String("--help") ||
        args.first() == QLatin1String("-h") || args.first() == QLatin1String("help")) {
        out << kHelp;
        // No words at all is a usage mistake and exits 1 after printing the help; an explicit
        // request for help exits 0.
        return args.isEmpty() ? 1 : 0;
    }
    // takeFirst removes the command word, so each run function gets only its own arguments. For
    // example, "results T.cds --level municipal" reaches runResults as "T.cds --level municipal".
    const QString command = args.takeFirst();
    try {
        // The commands that read elections work on the atlas --atlas names.
        static const QStringList kElectionCommands = {
            QStringLiteral("catalogue"),  QStringLiteral("results"),    QStringLiteral("history"),
            QStringLiteral("check-data"), QStringLiteral("export-geo"), QStringLiteral("chart"),
            QStringLiteral("map"),        QStringLiteral("web")};
        // Only these commands have --atlas handled here, before they parse their own words.
        // import-results and import-geography are left out and read --atlas DIR themselves as a
        // valued option naming the folder to write.
        if (kElectionCommands.contains(command)) vm::cli::TakeAtlasOption(args);
        // Plain string comparisons in sequence; each run function's return value is passed
        // straight out as the exit code. That lets check-data and atlas check exit 1 on findings
        // without throwing.
        if (command == QLatin1String("atlas")) return vm::cli::runAtlas(args, out);
        if (command == QLatin1String("container")) return vm::cli::runContainer(args, out);
        if (command == QLatin1String("table")) return vm::cli::runTable(args, out);
        if (command == QLatin1String("catalogue")) return vm::cli::runCatalogue(args, out);
        if (command == QLatin1String("results")) return vm::cli::runResults(args, out);
        if (command == QLatin1String("history")) return vm::cli::runHistory(args, out);
        if (command == QLatin1String("check-data")) return vm::cli::runCheckData(args, out);
        if (command == QLatin1String("export-geo")) return vm::cli::runExportGeo(args, out);
        if (command == QLatin1String("import-geography"))
            return vm::cli::runImportGeography(args, out);
        if (command == QLatin1String("shapes")) return vm::cli::runShapes(args, out);
        if (command == QLatin1String("import-results")) return vm::cli::runImportResults(args, out);
#ifdef VELMARIN_CLI_CHART
        // chart is dispatched only when the build defines VELMARIN_CLI_CHART. Otherwise the word
        // is still in the election list, has --atlas taken, and then falls through to the
        // unknown-command error.
        if (command == QLatin1String("chart")) return vm::cli::runChart(args, out);
#endif
#ifdef VELMARIN_CLI_SHAPES_DRAWING
        // map and web need the drawing build that also chose MakeApplication above.
        if (command == QLatin1String("map")) return vm::cli::runMap(args, out);
        if (command == QLatin1String("web")) return vm::cli::runWeb(args, out);
#endif
        // An unknown command is thrown as a UsageError, like any other failure of a command,
        // instead of being printed here.
        throw vm::cli::UsageError(
            QStringLiteral("unknown command \"%1\"; see velmarin-cli --help").arg(command));
    } catch (const vm::Exception& e) {
        // out is flushed first, so what the command already printed on standard output appears
        // before the error, even when both streams share a terminal.
        out.flush();
        // message() is used for the project's own exceptions. Because this handler comes first, an
        // error of that type never reaches the std::exception handler below.
        err << e.message() << '\n';
        return 1;
    } catch (const std::exception& e) {
        out.flush();
        err << e.what() << '\n';
        return 1;
    }
}
