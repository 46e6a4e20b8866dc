// The shipped election a benchmark measures: the one whose table file is
// largest (the most booths), among those a filter accepts.  The catalogue is
// read as a list, so its shared cursor stays where it is.
#pragma once

#include "data/catalogue.h"

#include <QDir>
#include <QFileInfo>

#include <functional>
#include <optional>

namespace vm::bench {

inline std::optional<TElection>
LargestShippedElection(const TElectionCatalogue& catalogue, const QString& dbFolder,
                       const std::function<bool(const TElection&)>& accept = {}) {
    std::optional<TElection> best;
    qint64 largest = -1;
    for (const TElection& e : catalogue.Elections(TElectionCatalogue::kBackwardsIndex)) {
        if (accept && !accept(e)) continue;
        const qint64 size = QFileInfo(QDir(dbFolder).filePath(e.table)).size();
        if (size > largest) {
            largest = size;
            best = e;
        }
    }
    return best;
}

} // namespace vm::bench
