/*
 * Renders a TImportReport as Spanish text, one finding per line, by streaming into a QString
 * through QTextStream. Small helpers turn a booth-type letter into a plural name and a row into
 * its file, line, section and booth.
 */
#include "importreport.h"

#include <QTextStream>

namespace vm {

namespace {

// Letters other than B, C, E and S fall to the generic name rather than failing.
const char* typeName(QChar type) {
    switch (type.unicode()) {
    case 'B':
        return "básicas";
    case 'C':
        return "contiguas";
    case 'E':
        return "extraordinarias";
    case 'S':
        return "especiales";
    default:
        return "mesas de escrutinio";
    }
}

QString place(const QString& file, const TReportRow& r) {
    return QStringLiteral("%1, línea %2, sección %3, casilla %4")
        .arg(file)
        .arg(r.line)
        .arg(r.section)
        .arg(r.booth);
}

} // namespace

QString TImportReport::Text() const {
    QString text;
    QTextStream out(&text);
    out << "Archivo: " << file << " (" << form << "), encabezado en la línea " << headerLine
        << "\n";
    out << "Filas leídas: " << rowsRead << "; tomadas";
    // A negative state means none was chosen or found in the file, so no state is named.
    if (state >= 0) out << " para el estado " << state;
    out << ": " << rowsTaken << "\n";
    out << "Casillas por tipo:";
    bool first = true;
    // boothsByType is a std::map, so types print in letter order; with no booths the line ends in
    // "ninguna".
    for (const auto& [type, count] : boothsByType) {
        out << (first ? " " : ", ") << QString::fromUtf8(typeName(type)) << ' ' << count;
        first = false;
    }
    out << (first ? " ninguna\n" : "\n");
    out << "Casillas sin votos: " << withoutVotes.size() << "\n";
    for (const TReportRow& r : withoutVotes)
        out << "  " << place(file, r) << ": " << r.what << "\n";
    out << "Columnas:\n";
    for (const TReportColumn& c : columns) {
        out << "  " << c.header << ": " << c.role;
        if (!c.detail.isEmpty()) out << " " << c.detail;
        // The sum is printed only for columns flagged summed, so a zero sum and no sum read
        // differently.
        if (c.summed) out << ", suma " << c.sum;
        out << "\n";
    }
    if (!unused.isEmpty())
        out << "Columnas sin usar: " << unused.join(QStringLiteral(", ")) << "\n";
    if (emptyAsZero > 0)
        out << "Votos vacíos tomados como 0 en casillas con votos: " << emptyAsZero
            << " (el primero en " << firstEmptyAsZero << ")\n";
    out << "Filas con diferencias: " << disagreements.size() << "\n";
    for (const TReportRow& r : disagreements)
        out << "  " << place(file, r) << ": " << r.what << "\n";
    for (const QString& note : notes)
        out << "Nota: " << note << "\n";
    // QTextStream buffers its output, so it is flushed before text is returned.
    out.flush();
    return text;
}

} // namespace vm
