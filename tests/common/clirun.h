// Runs velmarin-cli (the build's own, named by VELMARIN_CLI) for the command
// line tests: exit code and both outputs, as the shell would see them.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace vm::test {

struct CliRun {
    int code;
    QString out;
    QString err;
    QByteArray bytes; // standard output as written, for JSON and binary checks
};

inline CliRun cli(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(VELMARIN_CLI), args);
    p.waitForFinished(60000);
    const QByteArray out = p.readAllStandardOutput();
    return {p.exitCode(), QString::fromUtf8(out), QString::fromUtf8(p.readAllStandardError()), out};
}

} // namespace vm::test
