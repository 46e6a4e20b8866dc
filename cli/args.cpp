#include "args.h"

namespace vm::cli {

Args::Args(const QStringList& words, const std::set<QString>& valued,
           const std::set<QString>& flags) {
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& w = words[i];
        if (!w.startsWith(QLatin1String("--")) || w == QLatin1String("--")) {
            positional_ << w;
            continue;
        }
        QString name = w.mid(2);
        QString val;
        const qsizetype eq = name.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            val = name.mid(eq + 1);
            name = name.left(eq);
        }
        if (flags.count(name)) {
            options_[name] = QString();
        } else if (valued.count(name)) {
            if (eq < 0) {
                if (i + 1 >= words.size())
                    throw UsageError(QStringLiteral("option --%1 needs a value").arg(name));
                val = words[++i];
            }
            options_[name] = val;
        } else {
            throw UsageError(QStringLiteral("unknown option --%1").arg(name));
        }
    }
}

QString Args::positional(int i, const QString& what) const {
    if (i >= positional_.size()) throw UsageError(QStringLiteral("missing %1").arg(what));
    return positional_[i];
}

QString Args::value(const QString& option, const QString& fallback) const {
    const auto it = options_.find(option);
    return it == options_.end() ? fallback : it->second;
}

void Args::expectPositional(int count, const QString& usage) const {
    if (positional_.size() != count) throw UsageError(QStringLiteral("usage: %1").arg(usage));
}

} // namespace vm::cli
