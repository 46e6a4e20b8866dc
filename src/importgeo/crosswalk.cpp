/*
 * Parses a crosswalk line by line into a map from each old section to its sorted, distinct
 * successors. FromFile only opens the file and hands its bytes and native path to Parse, where
 * every rule and error lives; any throw discards the partial map.
 */
#include "crosswalk.h"

#include "core/errors.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace vm {

TCrosswalk TCrosswalk::FromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("No se puede leer la tabla de equivalencias %1: %2")
                            .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    return Parse(file.readAll(), QDir::toNativeSeparators(fileName));
}

TCrosswalk TCrosswalk::Parse(const QByteArray& bytes, const QString& source) {
    // Any run of commas, semicolons, bars or whitespace is one separator, so "1234, 5001" and
    // "1234;;5001" split alike.
    static const QRegularExpression separators(QStringLiteral("[,;|\\s]+"));
    TCrosswalk crosswalk;
    const QList<QByteArray> lines = bytes.split('\n');
    bool firstData = true;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        // Decoded as Latin-1: digits and separators are ASCII, so UTF-8 and Latin-1 files read the
        // same.
        QString line = QString::fromLatin1(lines[n]).trimmed();
        if (n == 0 && line.startsWith(QStringLiteral("ï»¿"))) line = line.mid(3); // UTF-8 BOM
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const QStringList words = line.split(separators, Qt::SkipEmptyParts);
        auto fail = [&](const QString& reason) {
            throw Exception(QStringLiteral("%1, línea %2: %3").arg(source).arg(n + 1).arg(reason));
        };
        std::vector<int> numbers;
        for (const QString& word : words) {
            QString digits = word;
            if (digits.size() >= 2 && digits.startsWith(u'"') && digits.endsWith(u'"'))
                digits = digits.mid(1, digits.size() - 2);
            bool ok = false;
            const int value = digits.toInt(&ok);
            if (!ok || value <= 0) {
                // Only the first non-blank, non-comment line may be a header, and only when its
                // first word is not a number; a bad word after a number, or on any later line,
                // throws.
                if (firstData && numbers.empty()) break; // a header line
                fail(QStringLiteral("\"%1\" no es un número de sección").arg(word));
            }
            numbers.push_back(value);
        }
        firstData = false;
        if (numbers.empty()) continue; // a header, or separators alone
        // A line holding a single number is an old section with no successor.
        if (numbers.size() < 2)
            fail(QStringLiteral("falta la sección que sucede a %1").arg(numbers[0]));
        // Repeated old sections merge: "1234,5002" then "1234,5001,5002" leave 1234 with 5001 and
        // 5002.
        std::vector<int>& successors = crosswalk.successors_[numbers[0]];
        successors.insert(successors.end(), numbers.begin() + 1, numbers.end());
        std::sort(successors.begin(), successors.end());
        successors.erase(std::unique(successors.begin(), successors.end()), successors.end());
    }
    return crosswalk;
}

} // namespace vm
