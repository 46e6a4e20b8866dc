// TCrosswalk: which sections replaced a section that was split, merged or
// renumbered, so that booths of the old number are drawn on the new
// polygons.
//
// The file is text (UTF-8 or Latin-1 digits alike), one old section per
// line followed by its successors: "1234,5001,5002" (commas, semicolons,
// tabs, bars or spaces separate them).  A line may also give one successor
// and the same old section come again on the next line.  A first line that
// does not start with a number is a header; lines starting with "#" and
// blank lines are skipped.
//
// Failure: a value that is not a positive section number, or a line with an
// old section and no successor, throws Exception naming the source and the
// line; nothing is kept.
#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <vector>

namespace vm {

class TCrosswalk {
public:
    static TCrosswalk FromFile(const QString& fileName);
    static TCrosswalk Parse(const QByteArray& bytes, const QString& source);

    bool IsEmpty() const { return successors_.empty(); }
    // Old section -> its successors, ascending, without repeats.
    const std::map<int, std::vector<int>>& Successors() const { return successors_; }

private:
    std::map<int, std::vector<int>> successors_;
};

} // namespace vm
