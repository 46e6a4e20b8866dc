#include "fontfaces.h"

#include <QHash>

namespace vm {

const QList<QPair<QString, QString>>& FontFaceTable() {
    static const QList<QPair<QString, QString>> table{
        {QStringLiteral("Arial"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("Verdana"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("Small Fonts"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif")},
        {QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")},
        {QStringLiteral("Wingdings"), QStringLiteral("DejaVu Sans")},
    };
    return table;
}

QString InstalledFontFamily(const QString& face) {
    static const QHash<QString, QString> byFace = [] {
        QHash<QString, QString> h;
        for (const auto& [name, family] : FontFaceTable())
            h.insert(name.toLower(), family);
        return h;
    }();
    return byFace.value(face.trimmed().toLower(), face);
}

} // namespace vm
