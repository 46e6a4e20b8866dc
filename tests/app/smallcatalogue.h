// Small election catalogues written as XML data packets for the shell's
// tests: each row gives key, year, type code, precedence and description.
#pragma once

#include <QFile>
#include <QString>

#include <vector>

namespace vm::test {

// Comentarios defaults to empty, so a row may end after its description.
struct TCatalogueRow {
    int key;
    int anio;
    const char* tipo;
    int precedencia;
    const char* descripcion;
    const char* comentarios = "";
};

// Builds the packet as text: a fixed field list, then one ROW per entry in the given order, then
// the closing tags. An empty list gives a packet with no rows.
inline QString CatalogueXml(const std::vector<TCatalogueRow>& rows) {
    QString xml =
        QStringLiteral("<?xml version=\"1.0\" standalone=\"yes\"?>\n"
                       "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>\n"
                       "<FIELD attrname=\"Key\" fieldtype=\"i4\"/>\n"
                       "<FIELD attrname=\"Anio\" fieldtype=\"i4\"/>\n"
                       "<FIELD attrname=\"Tipo\" fieldtype=\"string\" WIDTH=\"8\"/>\n"
                       "<FIELD attrname=\"Precedencia\" fieldtype=\"i2\"/>\n"
                       "<FIELD attrname=\"Grupo\" fieldtype=\"string\" WIDTH=\"2\"/>\n"
                       "<FIELD attrname=\"NombreTabla\" fieldtype=\"string\" WIDTH=\"32\"/>\n"
                       "<FIELD attrname=\"IndexFields\" fieldtype=\"string\" WIDTH=\"40\"/>\n"
                       "<FIELD attrname=\"Descripcion\" fieldtype=\"string\" WIDTH=\"40\"/>\n"
                       "<FIELD attrname=\"Comentarios\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>\n"
                       "<FIELD attrname=\"Plano\" fieldtype=\"string\" WIDTH=\"10\"/>\n"
                       "<FIELD attrname=\"Orden\" fieldtype=\"string\" WIDTH=\"60\"/>\n"
                       "</FIELDS><PARAMS LCID=\"1033\"/></METADATA><ROWDATA>\n");
    // The table name comes from the key: key 7 gives t7.cds. Group, index fields and plan are the
    // same for every row. Only description and comments are escaped, so they may hold quotes or
    // angle brackets; the type code goes in as written.
    for (const TCatalogueRow& r : rows)
        xml += QStringLiteral("<ROW Key=\"%1\" Anio=\"%2\" Tipo=\"%3\" Precedencia=\"%4\" "
                              "Grupo=\"A\" NombreTabla=\"t%1.cds\" "
                              "IndexFields=\"Distrito;Municipio;Seccion;CveCasilla\" "
                              "Descripcion=\"%5\" Comentarios=\"%6\" Plano=\"MUN\" Orden=\"\"/>\n")
                   .arg(r.key)
                   .arg(r.anio)
                   .arg(QLatin1String(r.tipo))
                   .arg(r.precedencia)
                   .arg(QString::fromUtf8(r.descripcion).toHtmlEscaped(),
                        QString::fromUtf8(r.comentarios).toHtmlEscaped());
    return xml + QStringLiteral("</ROWDATA></DATAPACKET>");
}

// Replaces any existing file. Gives false when the file cannot be opened or nothing is written.
// Text outside Latin-1 does not survive toLatin1.
inline bool WriteCatalogue(const QString& fileName, const std::vector<TCatalogueRow>& rows) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // No encoding is declared: the packet reader takes the text as Latin-1.
    return file.write(CatalogueXml(rows).toLatin1()) > 0;
}

} // namespace vm::test
