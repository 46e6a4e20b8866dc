/*
 * Builds the fixed list of Quenvaro elections from 1977 to 2012 that the rest of the generator
 * works from. ElectionCalendar walks the years and picks the offices elected in each from three-
 * and six-year cycles. For each one it calls add, which fills a TElection from the per-office text
 * table, the year's ballot from partiesOf and commonCandidacies, the districting, the map layers
 * and the source remark. Keys are numbered only after every election is in the list, so they
 * follow year and then precedence.
 */
#include "calendar.h"

#include <algorithm>

namespace vm::gen {

namespace {

using F = TFamily;

// One party or alliance column of a year's ballot. Strength is its rough state-wide share. Common
// candidacies are not listed here; add appends their columns.
struct TPartyShare {
    const char* field;
    F family;
    double strength;
};

// The ballot of a year: local elections and federal ones differ where the
// state's own parties ran or where alliances were federal only.
std::vector<TPartyShare> partiesOf(int year, bool local, TOffice office) {
    // Years without a case get an empty ballot. The shares of each case add up to about one. They
    // drive both vote generation and the choice of main contenders in add. The office argument
    // matters only in 1988.
    switch (year) {
    case 1977:
        return {{"PRI", F::Pri, .78},
                {"PAN", F::Pan, .10},
                {"PPS", F::Left, .04},
                {"PARM", F::Other, .03},
                {"UPQ", F::Left, .03}};
    case 1979:
        return {{"PRI", F::Pri, .72},  {"PAN", F::Pan, .11},    {"PCM", F::Left, .05},
                {"PPS", F::Left, .03}, {"PARM", F::Other, .03}, {"PDM", F::Pan, .03},
                {"PST", F::Left, .03}};
    case 1980:
    case 1981:
        return {{"PRI", F::Pri, .72},   {"PAN", F::Pan, .12},  {"PCM", F::Left, .04},
                {"PPS", F::Left, .03},  {"PST", F::Left, .03}, {"PDM", F::Pan, .03},
                {"PARM", F::Other, .02}};
    case 1982:
        return {{"PRI", F::Pri, .70},  {"PAN", F::Pan, .15},    {"PSUM", F::Left, .04},
                {"PDM", F::Pan, .03},  {"PST", F::Left, .02},   {"PPS", F::Left, .02},
                {"PRT", F::Left, .02}, {"PARM", F::Other, .01}, {"PSD", F::Other, .01}};
    case 1983:
        return {{"PRI", F::Pri, .68},  {"PAN", F::Pan, .16},   {"PSUM", F::Left, .05},
                {"PDM", F::Pan, .03},  {"PST", F::Left, .03},  {"PPS", F::Left, .02},
                {"PRT", F::Left, .02}, {"PARM", F::Other, .01}};
    case 1985:
    case 1986:
        return {{"PRI", F::Pri, .66},  {"PAN", F::Pan, .17},    {"PSUM", F::Left, .04},
                {"PMT", F::Left, .02}, {"PST", F::Left, .03},   {"PDM", F::Pan, .03},
                {"PPS", F::Left, .02}, {"PARM", F::Other, .02}, {"PRT", F::Left, .01}};
    case 1987:
        return {{"PRI", F::Pri, .65},    {"PAN", F::Pan, .18}, {"PMS", F::Left, .05},
                {"PST", F::Left, .03},   {"PDM", F::Pan, .03}, {"PPS", F::Left, .03},
                {"PARM", F::Other, .02}, {"PRT", F::Left, .01}};
    case 1988:
        // The 1988 presidential ballot has a single FDN column in place of the PFCRN, PMS, PPS and
        // PARM columns of that year's other ballots.
        if (office == TOffice::Presidente)
            return {{"PRI", F::Pri, .52},
                    {"PAN", F::Pan, .19},
                    {"FDN", F::Left, .25},
                    {"PDM", F::Pan, .02},
                    {"PRT", F::Left, .01}};
        return {{"PRI", F::Pri, .53},  {"PAN", F::Pan, .19},  {"PFCRN", F::Left, .09},
                {"PMS", F::Left, .05}, {"PPS", F::Left, .06}, {"PARM", F::Other, .05},
                {"PDM", F::Pan, .02},  {"PRT", F::Left, .01}};
    case 1989:
        return {{"PRI", F::Pri, .58},    {"PAN", F::Pan, .20},  {"PRD", F::Left, .12},
                {"PFCRN", F::Left, .03}, {"PPS", F::Left, .02}, {"PARM", F::Other, .02},
                {"PDM", F::Pan, .02},    {"PRT", F::Left, .01}};
    case 1991:
        return {{"PRI", F::Pri, .62},    {"PAN", F::Pan, .18},    {"PRD", F::Left, .08},
                {"PFCRN", F::Left, .04}, {"PARM", F::Other, .02}, {"PPS", F::Left, .02},
                {"PDM", F::Pan, .01},    {"PT", F::Left, .01},    {"PRT", F::Left, .01},
                {"PEM", F::Other, .01}};
    case 1992:
    case 1993:
        return {{"PRI", F::Pri, .59},    {"PAN", F::Pan, .21}, {"PRD", F::Left, .10},
                {"PFCRN", F::Left, .03}, {"PT", F::Left, .02}, {"PPS", F::Left, .02},
                {"PARM", F::Other, .02}, {"PDM", F::Pan, .01}};
    case 1994:
        return {{"PRI", F::Pri, .50},    {"PAN", F::Pan, .26},    {"PRD", F::Left, .16},
                {"PT", F::Left, .03},    {"PVEM", F::Other, .01}, {"PFCRN", F::Left, .01},
                {"PARM", F::Other, .01}, {"PPS", F::Left, .01},   {"UNO_PDM", F::Pan, .01}};
    case 1995:
        return {{"PRI", F::Pri, .46},  {"PAN", F::Pan, .30},    {"PRD", F::Left, .15},
                {"PT", F::Left, .03},  {"PVEM", F::Other, .02}, {"PFCRN", F::Left, .02},
                {"PPS", F::Left, .01}, {"PDM", F::Pan, .01}};
    case 1997:
        return {{"PRI", F::Pri, .40},    {"PAN", F::Pan, .30}, {"PRD", F::Left, .20},
                {"PVEM", F::Other, .04}, {"PT", F::Left, .03}, {"PC", F::Left, .01},
                {"PPS", F::Left, .01},   {"PDM", F::Pan, .01}};
    case 1998:
    case 1999:
        return {{"PRI", F::Pri, .41},    {"PAN", F::Pan, .31}, {"PRD", F::Left, .17},
                {"PVEM", F::Other, .04}, {"PT", F::Left, .03}, {"PC", F::Left, .01},
                {"CUPQ", F::Left, .03}};
    case 2000:
        return {{"AC", F::Pan, .40},    {"PRI", F::Pri, .36},    {"AM", F::Left, .19},
                {"PCD", F::Other, .02}, {"PARM", F::Other, .01}, {"DSPPN", F::Other, .02}};
    case 2001:
        return {{"PRI", F::Pri, .35},    {"PAN", F::Pan, .33},   {"PRD", F::Left, .16},
                {"PVEM", F::Other, .04}, {"PT", F::Left, .03},   {"CONV", F::Left, .02},
                {"PSN", F::Other, .01},  {"PAS", F::Other, .01}, {"CUPQ", F::Left, .02}};
    case 2003:
        return {{"PAN", F::Pan, .32},   {"CPRI", F::Pri, .34},  {"PRD", F::Left, .19},
                {"PT", F::Left, .03},   {"CONV", F::Left, .03}, {"PSN", F::Other, .01},
                {"PAS", F::Other, .01}, {"MP", F::Other, .02},  {"PLM", F::Other, .01},
                {"FC", F::Other, .01}};
    case 2004:
    case 2005:
        return {{"PAN", F::Pan, .36},  {"PRI", F::Pri, .31}, {"PVEM", F::Pri, .04},
                {"PRD", F::Left, .19}, {"PT", F::Left, .03}, {"CONV", F::Left, .03},
                {"UPQ", F::Other, .01}};
    case 2006:
        return {{"PAN", F::Pan, .36},
                {"APM", F::Pri, .30},
                {"PBT", F::Left, .28},
                {"NA", F::Pan, .04},
                {"ASDC", F::Other, .02}};
    case 2007:
    case 2008:
        return {{"PAN", F::Pan, .34},  {"PRI", F::Pri, .30},    {"PRD", F::Left, .17},
                {"PVEM", F::Pri, .04}, {"PT", F::Left, .04},    {"CONV", F::Left, .03},
                {"NA", F::Pan, .05},   {"ASDC", F::Other, .01}, {"PAS", F::Other, .02}};
    case 2009:
        return {{"PAN", F::Pan, .30},   {"PRI", F::Pri, .36}, {"PRD", F::Left, .13},
                {"PVEM", F::Pri, .06},  {"SM", F::Left, .06}, {"NA", F::Pan, .05},
                {"PSDE", F::Other, .02}};
    case 2010:
        return {{"C_PAN_NA", F::Pan, .34},       {"PRI", F::Pri, .33},  {"PVEM", F::Pri, .05},
                {"C_PRD_PT_CONV", F::Left, .22}, {"PM", F::Other, .02}, {"SM", F::Other, .01}};
    case 2011:
        return {{"PAN", F::Pan, .31},  {"PRI", F::Pri, .36}, {"PRD", F::Left, .12},
                {"PVEM", F::Pri, .05}, {"PT", F::Left, .04}, {"PMC", F::Left, .03},
                {"NA", F::Pan, .05}};
    case 2012:
        if (local) return {};
        return {{"PAN", F::Pan, .28}, {"C_PRI_PVEM", F::Pri, .38}, {"PRD", F::Left, .20},
                {"PT", F::Left, .05}, {"PMC", F::Left, .04},       {"NA", F::Pan, .03}};
    default:
        return {};
    }
}

// Common candidacies of a year: members run on their own logos and the
// ballots marked for several of them count apart.
QStringList commonCandidacies(int year, bool local) {
    // Checked ahead of the switch because this candidacy belongs only to the 2012 federal ballots.
    if (year == 2012 && !local) return {QStringLiteral("CC_PRD_PT_PMC")};
    switch (year) {
    case 2004:
    case 2005:
        return {QStringLiteral("CC_PRI_PVEM")};
    case 2007:
    case 2008:
        return {QStringLiteral("CC_PAN_NA"), QStringLiteral("CC_PRD_PT_CONV")};
    case 2010:
        return {QStringLiteral("CC_PRI_PVEM")};
    case 2011:
        return {QStringLiteral("CC_PAN_NA"), QStringLiteral("CC_PRI_PVEM"),
                QStringLiteral("CC_PRD_PT_PMC")};
    default:
        return {};
    }
}

// Drops the three-character prefix and splits on underscores, so CC_PRD_PT_CONV gives PRD, PT and
// CONV. These names must equal party field names for Cast in the election tables to move votes to
// the candidacy.
QStringList membersOf(const QString& candidacy) {
    QStringList parts = candidacy.mid(3).split(u'_');
    return parts;
}

// Per-office constants. Tipo and grupo go to the catalogue, prefix starts the table file name and
// description becomes the catalogue text.
struct TOfficeText {
    TOffice office;
    const char* tipo;
    const char* grupo;
    const char* prefix;
    const char* description;
};

// add indexes this table by int(TOffice), so the rows must stay in the enum's declaration order.
const TOfficeText kOffices[] = {
    {TOffice::Ayuntamiento, "LOA", "A", "ayun", "Ayuntamientos"},
    {TOffice::DiputadosLocal, "LOD", "L", "dipl", "Diputados Locales"},
    {TOffice::Gobernador, "LOG", "GL", "gob", "Gobernador"},
    {TOffice::DiputadosFederal, "FOD", "F", "dipf", "Diputados Federales"},
    {TOffice::Presidente, "FOP", "PF", "pres", "Presidente de la República"},
    {TOffice::Senadores, "FOS", "SF", "sen", "Senadores"},
};

// Local offices switch districting in 1980 and 2001, federal ones in 1997 and 2005. For example, a
// 1994 governor election gets LOC1980 and 1994 federal deputies get FED1979. Council elections
// have no district and get an empty name.
QString districtingOf(TOffice office, int year) {
    switch (office) {
    case TOffice::Ayuntamiento:
        return {};
    case TOffice::DiputadosLocal:
    case TOffice::Gobernador:
        return QLatin1String(year < 1980 ? "LOC1977" : year < 2001 ? "LOC1980" : "LOC2001");
    default:
        return QLatin1String(year < 1997 ? "FED1979" : year < 2005 ? "FED1997" : "FED2005");
    }
}

// The map layers: the defaults of the shape cache where they fit, the
// section layer named where the defaults would leave it out.
QString planoOf(const TElection& e) {
    // Before 1991 there are no booths, so only local deputies name a municipal layer. Every other
    // early election gets an empty value, which WriteCatalogue leaves out.
    if (!e.HasBooths())
        return e.office == TOffice::DiputadosLocal ? QStringLiteral("MUNI") : QString();
    // Councils always name both layers. Other offices name them only before 2001 (local) or 1997
    // (federal), so 1994 federal deputies get MUNI,SECC and those of 2000 an empty value.
    if (e.office == TOffice::Ayuntamiento) return QStringLiteral("MUNI,SECC");
    if (e.IsLocal()) return e.year >= 2001 ? QString() : QStringLiteral("MUNI,SECC");
    return e.year >= 1997 ? QString() : QStringLiteral("MUNI,SECC");
}

// Example: 1988 federal deputies give "Fuente: Comisión Federal Electoral, cómputos distritales de
// 1988, casillas del estado de Quenvaro; resultados por municipio."
QString commentsOf(const TElection& e) {
    const QString year = QString::number(e.year);
    const QString level = e.office == TOffice::Ayuntamiento ? QStringLiteral("municipales")
                                                            : QStringLiteral("distritales");
    QString source;
    if (e.IsLocal())
        source = e.year < 1995 ? QStringLiteral("Comisión Estatal Electoral de Quenvaro")
                               : QStringLiteral("Instituto Electoral de Quenvaro");
    else
        source = e.year < 1991 ? QStringLiteral("Comisión Federal Electoral")
                               : QStringLiteral("Instituto Federal Electoral");
    QString text = QStringLiteral("Fuente: %1, cómputos %2 de %3").arg(source, level, year);
    if (!e.IsLocal()) text += QStringLiteral(", casillas del estado de Quenvaro");
    if (!e.HasBooths()) text += QStringLiteral("; resultados por municipio");
    // An extraordinary election replaces the whole text built above, suffixes included.
    if (e.extraordinary)
        text =
            QStringLiteral("Fuente: Instituto Electoral de Quenvaro, elección extraordinaria de %1")
                .arg(year);
    return text + u'.';
}

void add(std::vector<TElection>& list, TOffice office, int year, int precedence,
         bool extraordinary = false) {
    const TOfficeText& text = kOffices[int(office)];
    TElection e;
    e.year = year;
    e.precedence = precedence;
    e.office = office;
    e.extraordinary = extraordinary;
    e.tipo = QLatin1String(text.tipo);
    // The second letter of tipo becomes E, so the repeated 2008 council election is LEA rather
    // than LOA.
    if (extraordinary) e.tipo[1] = u'E';
    e.grupo = QLatin1String(text.grupo);
    // The two-argument arg fills %1 and %2, and the following arg fills %3. This gives names such
    // as ayun1977.cds or ayunext2008.cds.
    e.table =
        QStringLiteral("%1%2%3.cds")
            .arg(QLatin1String(text.prefix), extraordinary ? QStringLiteral("ext") : QString())
            .arg(year);
    e.description = QString::fromUtf8(text.description);
    if (extraordinary) e.description += QStringLiteral(" (extraordinaria)");
    e.districting = districtingOf(office, year);
    // planoOf and commentsOf read year, office and extraordinary from e, so they must run after
    // those fields are set.
    e.plano = planoOf(e);
    e.comments = commentsOf(e);
    // Party columns come first, then the common candidacies with zero strength. A non-empty member
    // list is what later marks a column as a candidacy.
    for (const TPartyShare& p : partiesOf(year, e.IsLocal(), office))
        e.ballot.push_back({QLatin1String(p.field), p.family, p.strength, {}});
    for (const QString& cc : commonCandidacies(year, e.IsLocal()))
        e.ballot.push_back({cc, F::Other, 0, membersOf(cc)});
    // The main contenders, strongest first.
    std::vector<TBallotColumn> main = e.ballot;
    // Sorting a copy leaves the ballot in its declared order. stable_sort keeps that order among
    // equal strengths.
    std::stable_sort(main.begin(), main.end(),
                     [](const auto& a, const auto& b) { return a.strength > b.strength; });
    QStringList order;
    // At most three contenders, each with at least a tenth of the vote. The 1988 presidential
    // ballot gives PRI,FDN,PAN. 1977 gives PRI,PAN, because its next party has .04.
    for (size_t i = 0; i < main.size() && i < 3 && main[i].strength >= 0.1; ++i)
        order << main[i].field;
    e.orden = order.join(u',');
    list.push_back(std::move(e));
}

} // namespace

// The order matches the leading fields that Write lays out. A 1994 deputies table gives Distrito,
// Municipio, Seccion, CveCasilla; a 1988 council table gives only Municipio.
QStringList TElection::KeyFields() const {
    QStringList keys;
    if (HasDistrict()) keys << QStringLiteral("Distrito");
    keys << QStringLiteral("Municipio");
    if (HasBooths()) keys << QStringLiteral("Seccion") << QStringLiteral("CveCasilla");
    return keys;
}

std::vector<TElection> ElectionCalendar() {
    std::vector<TElection> list;
    for (int year = 1977; year <= 2012; ++year) {
        int precedence = 1;
        // In 2012, for example, the president gets precedence 1, the senators 2 and the federal
        // deputies 3.
        const bool localYear = (year - 1977) % 3 == 0 && year <= 2010;
        const bool governorYear = (year - 1981) % 6 == 0;
        const bool federalYear = year >= 1979 && (year - 1979) % 3 == 0;
        const bool presidentialYear = year >= 1982 && (year - 1982) % 6 == 0;
        if (presidentialYear) {
            add(list, TOffice::Presidente, year, precedence++);
            add(list, TOffice::Senadores, year, precedence++);
        }
        if (federalYear) add(list, TOffice::DiputadosFederal, year, precedence++);
        if (governorYear) add(list, TOffice::Gobernador, year, precedence++);
        if (localYear) {
            add(list, TOffice::DiputadosLocal, year, precedence++);
            add(list, TOffice::Ayuntamiento, year, precedence++);
        }
        // The councils of three municipalities elected in 2007 were annulled
        // and elected again the next year.
        if (year == 2008) {
            // This election gets precedence 1 because 2008 falls in none of the cycles. Its
            // municipality list limits its rows to those three municipalities.
            add(list, TOffice::Ayuntamiento, year, precedence++, true);
            list.back().municipalities = {27, 64, 101};
        }
    }
    // Keys run from 1 in list order. They also seed the random streams of the election tables, so
    // changing the order of additions changes every generated table.
    for (size_t i = 0; i < list.size(); ++i)
        list[i].key = int(i) + 1;
    // Every load path of the table cache is used: the oldest council
    // tables as a plain XML packet, the first federal deputies as a plain
    // binary packet, the rest in compressed containers.
    for (TElection& e : list) {
        // The default format code is 3. Here the extension is swapped as well, so that the name
        // matches format 1.
        if (e.year == 1977 && e.office == TOffice::Ayuntamiento) {
            e.format = 1;
            e.table.replace(QLatin1String(".cds"), QLatin1String(".xml"));
        }
        // These 1979 deputies keep their .cds name while switching to format 0.
        if (e.year == 1979 && e.office == TOffice::DiputadosFederal) e.format = 0;
    }
    return list;
}

} // namespace vm::gen
