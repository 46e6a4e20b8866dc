// The atlas a command works on: "--atlas DIR" taken out of its words, the
// folder checked as a whole and made the current atlas, so that the
// catalogue, the tables, the definitions and the shapes default to it.
// Without the option the shipped atlas stays current.
//
// Failure: a bad atlas fails with the message that names its folder and
// file; nothing has been made current then.
#pragma once

#include <QStringList>
#include <QTextStream>

namespace vm::cli {

// Removes "--atlas DIR" (or "--atlas=DIR") from `words` and opens DIR.
void TakeAtlasOption(QStringList& words);

// velmarin-cli atlas check DIR: the integrity report of any atlas.
int runAtlas(const QStringList& words, QTextStream& out);

} // namespace vm::cli
