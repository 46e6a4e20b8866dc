#include "columnasitemgroup.h"

#include "columnas.h"
#include "commatext.h"
#include "valuesource.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vm {

TRSLVColumnasItemGroup::TRSLVColumnasItemGroup(TRSLVColumnas* columnas)
    : TRSLVColumnasItem(columnas) {
    OnGetRelativeValue = [this](TRSLVValueSource& server, int groupLevel, double& value) {
        GetRelativeValue(server, groupLevel, value);
    };
}

void TRSLVColumnasItemGroup::SetMiembros(const QString& value) {
    TRSLVColumnasItem::SetMiembros(value);
    memberItems_.clear();
    if (!Columnas()) return;
    for (const QString& name : SplitCommaText(value))
        if (TRSLVColumnasItem* member = Columnas()->GetItemByName(name))
            memberItems_.push_back(member);
}

QString TRSLVColumnasItemGroup::ColumnKey() const {
    return groupSource_ ? groupSource_->FieldName() : QString();
}

void TRSLVColumnasItemGroup::LinkMembers() {
    for (TRSLVColumnasItem* member : memberItems_)
        member->SetItemGroup(this);
}

bool TRSLVColumnasItemGroup::Contains(const TRSLVColumnasItem* col) const {
    return std::find(memberItems_.begin(), memberItems_.end(), col) != memberItems_.end();
}

// The incoming value is the candidacy's own absolute value; the member sum
// reads its own instead.  Without an absolute value there is nothing to share
// (NaN); a valid-votes total that is missing, without value or zero makes the
// share uncomputable (+Infinity).
void TRSLVColumnasItemGroup::GetRelativeValue(TRSLVValueSource& server, int groupLevel,
                                              double& value) {
    const double absolute = server.GetColumnAbsoluteValue(*this, groupLevel);
    if (std::isnan(absolute)) {
        value = absolute;
        return;
    }
    const std::optional<double> total =
        server.GetGroupAggregateValue(QStringLiteral("VotVal"), groupLevel);
    if (!total || std::isnan(*total) || *total == 0)
        value = std::numeric_limits<double>::infinity();
    else
        value = absolute / *total;
}

} // namespace vm
