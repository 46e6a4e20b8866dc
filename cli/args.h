// A small argument reader for the command-line tool: positional words and
// "--name value" options, with errors reported as exceptions that carry a
// usage message.
#pragma once

#include "core/errors.h"

#include <QString>
#include <QStringList>

#include <map>
#include <set>

namespace vm::cli {

class UsageError : public Exception {
public:
    using Exception::Exception;
};

class Args {
public:
    // valued: the options that take a value; flags: those that do not.
    Args(const QStringList& words, const std::set<QString>& valued,
         const std::set<QString>& flags = {});

    const QStringList& positional() const { return positional_; }
    QString positional(int i, const QString& what) const;
    bool has(const QString& option) const { return options_.count(option) != 0; }
    QString value(const QString& option, const QString& fallback = {}) const;
    void expectPositional(int count, const QString& usage) const;

private:
    QStringList positional_;
    std::map<QString, QString> options_;
};

} // namespace vm::cli
