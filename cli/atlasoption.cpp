#include "atlasoption.h"

#include "args.h"
#include "commands.h"

#include "atlas/atlasloader.h"

namespace vm::cli {

namespace {

const char* const kAtlasUsage = "velmarin-cli atlas check DIR";

} // namespace

void TakeAtlasOption(QStringList& words) {
    for (qsizetype i = 0; i < words.size(); ++i) {
        QString folder;
        if (words[i] == QLatin1String("--atlas")) {
            if (i + 1 >= words.size())
                throw UsageError(QStringLiteral("option --atlas needs a value"));
            folder = words[i + 1];
            words.remove(i, 2);
        } else if (words[i].startsWith(QLatin1String("--atlas="))) {
            folder = words[i].mid(8);
            words.remove(i);
        } else {
            continue;
        }
        OpenAtlas(folder);
        return;
    }
}

int runAtlas(const QStringList& words, QTextStream& out) {
    if (words.size() != 2 || words[0] != QLatin1String("check"))
        throw UsageError(QStringLiteral("usage: %1").arg(QLatin1String(kAtlasUsage)));
    OpenAtlas(words[1]);
    return runCheckData({}, out);
}

} // namespace vm::cli
