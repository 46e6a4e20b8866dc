/*
 * Builds a lazily filled tree model over a results server. Build makes the state row, its children
 * and the columns, while fetchMore and InitDataNode add deeper rows when a view asks for them.
 * Every text is read by moving the server's current record to a row's first record. Rows and
 * column settings live in the model, and each data column keeps a pointer to its server
 * definition. Checking a row pushes its state down to the rows made under it and recomputes each
 * boxed ancestor. JumpToSourceRecord and ChildRecords move the server's cursor, so any caller that
 * reads the current record must position it again.
 */
#include "resultsmodel.h"

#include "celldrawing.h"
#include "cellreading.h"
#include "picturelist.h"
#include "results/columnaslist.h"
#include "results/commatext.h"
#include "results/resultsserver.h"

namespace vm {

TResultsTreeModel::TResultsTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

TResultsTreeModel::~TResultsTreeModel() = default;

// Equal pointers change nothing. Otherwise the table is emptied while the old server is still set,
// and the new one is not activated here, so SetActive(true) has to follow.
void TResultsTreeModel::SetResultadosDataSource(TRSLVResultadosServer* server) {
    if (server == server_) return;
    SetActive(false);
    server_ = server;
}

TPictureList* TResultsTreeModel::HeaderImages() const {
    if (!server_ || !server_->ColumnasList()) return nullptr;
    // Null also when the definitions' image list is not a TPictureList.
    return dynamic_cast<TPictureList*>(server_->ColumnasList()->Images());
}

void TResultsTreeModel::SetActive(bool active) {
    // Rows are built only for a set and active server; activating without one still stores active_
    // as true but leaves the table empty.
    if (active && server_ && server_->Active()) {
        Build();
        return;
    }
    beginResetModel();
    active_ = active;
    root_.reset();
    endResetModel();
}

// Rows first, then columns: whatever fails stops the build there and the
// table shows what was made so far.
void TResultsTreeModel::Build() {
    // The whole rebuild sits inside one reset, so views never see old rows with new columns;
    // columns_ is emptied before the try, so a failure while rows are read leaves no columns at
    // all.
    beginResetModel();
    active_ = true;
    root_.reset();
    columns_.clear();
    hasLevelColumn_ = false;
    try {
        // The state row addresses the server's first record, from which ChildRecords scans the
        // whole result.
        server_->First();
        root_ = std::make_unique<TResultsNode>();
        root_->data = server_->RecNo();
        if (OnInitNode) OnInitNode(*root_);
        // The state row's children are made at once; deeper levels wait for fetchMore.
        if (HasChildLevel(*root_)) AddChildren(*root_, ChildRecords(*root_));
        BuildColumns();
    } catch (const std::exception&) {
        // The table stays as far as it got.
    }
    endResetModel();
}

void TResultsTreeModel::BuildColumns() {
    // The level column exists only with at least one grouping key. It is the first column and
    // can't be clicked or dragged, and SetFieldOrder and the printout's place-column test count on
    // it staying first.
    if (server_->GroupingColumnsCount() > 0) {
        TResultsColumn level;
        level.caption = QString::fromUtf8(kLevelCaption);
        level.margin = 10;
        level.minWidth = 240;
        level.width = 240;
        level.options &= ~TColumnOption(coAllowClick | coDraggable);
        columns_.push_back(level);
        hasLevelColumn_ = true;
    }
    QStringList order;
    for (int i = 0; i < server_->ActiveColumnsCount(); ++i) {
        TRSLVColumnasItem& definition = server_->GetActiveColumns(i);
        // Aggregated definitions get no column.
        if (definition.EsAgregado()) continue;
        columns_.push_back(DataColumn(definition));
        order.append(definition.FieldName());
    }
    // Every Build replaces fieldOrder_ with the default order, e.g. "A,B,C" for fields A, B and C,
    // so a FieldOrder text set earlier is not kept.
    fieldOrder_ = order.join(QLatin1Char(','));
}

TResultsColumn TResultsTreeModel::DataColumn(TRSLVColumnasItem& definition) const {
    TResultsColumn column;
    const TTipoCampo tipo = definition.Tipo();
    // Right alignment and a right-side emblem are the defaults; only the three type branches below
    // change them, and any other type keeps an empty caption.
    column.alignment = Qt::AlignRight;
    column.captionAlignment = Qt::AlignRight;
    column.imagePosition = TImagePosition::Right;
    if (tipo == tcPadron) {
        column.caption = definition.Encabezado();
    } else if (tipo == tcSumatoriaMiembros) {
        column.caption = QStringLiteral("Suma");
        column.alignment = Qt::AlignHCenter;
        column.captionAlignment = Qt::AlignHCenter;
        column.imagePosition = TImagePosition::Below;
    } else if (tipo == tcSumatoria || tipo == tcNumerico) {
        column.caption = definition.Encabezado();
        column.imagePosition = TImagePosition::Left;
    }
    column.spacing = 0;
    column.minWidth = 64;
    column.maxWidth = 80;
    column.margin = 4;
    // The width is taken from the definition as is; minWidth and maxWidth are not applied to it
    // here.
    column.width = definition.Width();
    column.hint = QLatin1Char(' ') + definition.Encabezado() + QLatin1Char(' ');
    // tcPadron columns show no emblem, whatever the definition's image index.
    column.imageIndex = tipo == tcPadron ? -1 : definition.ImageIndex();
    column.options = definition.TreeOpts();
    column.wrapCaption = true;
    // The column points into the server's definitions, so those must outlive the column settings;
    // UpdateHeaderCaptions and SetFieldOrder rely on this pointer.
    column.tag = &definition;
    return column;
}

void TResultsTreeModel::SetDisplayKind(TDisplayKind kind) {
    if (kind == displayKind_) return;
    displayKind_ = kind;
    // dkNumeric shows each definition's Encabezado, dkGraphic its PctEncabezado.
    UpdateHeaderCaptions(kind == dkNumeric);
}

void TResultsTreeModel::SetRootDisplayLabel(const QString& label) {
    if (label == rootDisplayLabel_) return;
    rootDisplayLabel_ = label;
    // Only the state row's first cell changes, since the label is shown only there.
    if (root_) Q_EMIT dataChanged(IndexOf(root_.get(), 0), IndexOf(root_.get(), 0));
}

void TResultsTreeModel::UpdateHeaderCaptions(bool numeric) {
    for (TResultsColumn& column : columns_) {
        // The level column and columns whose two headings match are left alone; any other data
        // column, the "Suma" one included, takes the heading of the chosen kind.
        if (!column.tag || column.tag->Encabezado() == column.tag->PctEncabezado()) continue;
        column.caption = numeric ? column.tag->Encabezado() : column.tag->PctEncabezado();
    }
    if (!columns_.empty()) Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount() - 1);
}

void TResultsTreeModel::SetColumnWidth(int i, int width) {
    // Indexes out of range are ignored, and no signal is sent, so a view sees the new width only
    // when it reads it again.
    if (i >= 0 && i < ColumnCount()) columns_[size_t(i)].width = width;
}

void TResultsTreeModel::SetColumnMaxWidth(int i, int width) {
    if (i >= 0 && i < ColumnCount()) columns_[size_t(i)].maxWidth = width;
}

// Walked from the last name to the first, each named column moving to the
// place after the level column, so the named columns end up first, in the
// order of the text.
void TResultsTreeModel::SetFieldOrder(const QString& text) {
    // The text is kept even when there is no server or a name fails.
    fieldOrder_ = text;
    if (!server_ || !server_->ColumnasList()) return;
    const QStringList names = SplitCommaText(text);
    const int target = hasLevelColumn_ ? 1 : 0;
    // With columns [level, A, B, C] and text "C,A", A moves to place 1 first, leaving [level, A,
    // B, C], then C moves there, giving [level, C, A, B].
    for (qsizetype n = names.size() - 1; n >= 0; --n) {
        const TRSLVColumnasItem* definition = server_->ColumnByFieldName(names[n]);
        // An unknown name throws after the names later in the text have already been moved.
        if (!definition)
            throw EResultsTableError(QStringLiteral("La columna del descriptor \"%1\" especificada "
                                                    "dentro del FieldOrder no existe")
                                         .arg(names[n]));
        // A known definition without a column, such as an aggregated one, is passed over.
        for (int c = 0; c < ColumnCount(); ++c)
            if (columns_[size_t(c)].tag == definition) {
                MoveColumnTo(c, target);
                break;
            }
    }
}

void TResultsTreeModel::MoveColumnTo(int from, int to) {
    if (from == to) return;
    // Qt wants the destination as the place before the move, so a move to the right names the slot
    // after the target: moving 1 to 3 passes 4, while the erase and insert below still leave the
    // column at index 3.
    beginMoveColumns({}, from, from, {}, from < to ? to + 1 : to);
    TResultsColumn column = std::move(columns_[size_t(from)]);
    columns_.erase(columns_.begin() + from);
    columns_.insert(columns_.begin() + to, std::move(column));
    endMoveColumns();
}

// --- rows

bool TResultsTreeModel::HasChildLevel(const TResultsNode& node) const {
    // True when depth is below GroupingColumnsCount: with two grouping keys, rows at depths 0 and
    // 1 have children and depth-2 rows are leaves.
    return server_ && server_->Active() && node.depth <= server_->GroupingColumnsCount() - 1;
}

bool TResultsTreeModel::InitDataNode(TResultsNode* node) {
    if (!node || !HasChildLevel(*node)) return false;
    // A non-empty list means the children are made already.
    if (!node->children.empty()) return true;
    std::vector<int32_t> records = ChildRecords(*node);
    if (records.empty()) return true;
    // The insertion is announced under the row's index, so a view that already shows the row adds
    // the new rows beneath it.
    beginInsertRows(IndexOf(node), 0, int(records.size()) - 1);
    AddChildren(*node, records);
    endInsertRows();
    return true;
}

// The children of a row are the runs of equal child-key values among the
// records from the row's first record on that keep its parent and
// grandparent key values; the state row's children cover every record.
std::vector<int32_t> TResultsTreeModel::ChildRecords(TResultsNode& node) const {
    TControlsDisabledScope disabled(*server_);
    const int level = node.depth;
    // Starts at the row's first record; the scan leaves the server past the group, so readers jump
    // again before reading.
    JumpToSourceRecord(node);
    // The row's depth picks the key its children differ by: the state row's children run on key 0,
    // a depth-1 row's on key 1.
    const TField& key = server_->GetGroupingField(level);
    // For levels 0 and 1 both guard fields are key 0. From level 2 they are the keys at level-2
    // and level-1, so at level 1 the run ends where key 0 changes, and at level 3 where key 1 or
    // key 2 changes.
    const TField& p1 = server_->GetGroupingField(level >= 2 ? level - 2 : 0);
    const TField& p2 = server_->GetGroupingField(level >= 2 ? level - 1 : 0);
    const int a = p1.AsInteger(), b = p2.AsInteger();
    // ~x never equals x, so the first record always starts a run.
    int previous = ~key.AsInteger();
    std::vector<int32_t> records;
    // a and b were taken at the first record, and the fields are read again on every pass, so the
    // scan stops at the first record whose guard keys differ; the state row scans to the end.
    while (!server_->Eof() && (level == 0 || (p1.AsInteger() == a && p2.AsInteger() == b))) {
        const int value = key.AsInteger();
        // Key values 5, 5, 7, 7, 5 give three children, at the first 5, the first 7 and the last
        // 5, since only neighbouring equal values merge.
        if (value != previous) {
            records.push_back(server_->RecNo());
            previous = value;
        }
        server_->Next();
    }
    return records;
}

void TResultsTreeModel::AddChildren(TResultsNode& node, const std::vector<int32_t>& records) {
    node.children.reserve(records.size());
    for (int32_t record : records) {
        auto child = std::make_unique<TResultsNode>();
        child->parent = &node;
        child->index = int(node.children.size());
        child->depth = node.depth + 1;
        child->data = record;
        // Each new row starts checked; it gets a box only if OnInitNode sets hasCheckBox.
        child->checkState = Qt::Checked;
        // The hook runs before the row is added, so it sees only the parent's earlier children.
        if (OnInitNode) OnInitNode(*child);
        node.children.push_back(std::move(child));
    }
}

void TResultsTreeModel::LoadAllChildren(TResultsNode* node) {
    // Goes depth first over the whole subtree, each level inserted with its own signals; rows
    // whose level has no children end the descent.
    if (!InitDataNode(node)) return;
    for (const auto& child : node->children)
        LoadAllChildren(child.get());
}

void TResultsTreeModel::JumpToSourceRecord(const TResultsNode& node) const {
    // Const, but it moves the server's current record, which every later read of the server
    // depends on.
    if (server_) server_->SetRecNo(node.data);
}

TSourceLevel TResultsTreeModel::GetNodeSourceLevel(const TResultsNode* node) const {
    if (!node || !server_) return slUndef;
    // A null node or server gives slUndef; otherwise the depth is mapped by the server.
    return server_->IntegerToSourceLevel(node->depth);
}

QString TResultsTreeModel::NodeText(const TResultsNode& node) const {
    if (node.depth == 0) return rootDisplayLabel_;
    if (!server_ || !server_->Active()) return {};
    try {
        JumpToSourceRecord(node);
        // A row at depth k shows key k-1, the key its parent's children run on; a read failure
        // shows an empty text.
        return server_->GetGroupingField(node.depth - 1).DisplayText();
    } catch (const std::exception&) {
        return {};
    }
}

// --- check boxes

// The rows keep their places; the view lays the first column out again.
void TResultsTreeModel::SetCheckBoxesShown(bool shown) {
    if (shown == checkBoxesShown_) return;
    // The layout signals make views ask again for check states and flags, which both depend on
    // checkBoxesShown_.
    Q_EMIT layoutAboutToBeChanged();
    checkBoxesShown_ = shown;
    Q_EMIT layoutChanged();
}

void TResultsTreeModel::SetCheckState(TResultsNode& node, Qt::CheckState state) {
    // A partial request becomes Checked, so partial states come only from UpdateAncestors counting
    // sub-rows.
    SetSubtree(node, state == Qt::PartiallyChecked ? Qt::Checked : state);
    UpdateAncestors(node);
}

void TResultsTreeModel::SetSubtree(TResultsNode& node, Qt::CheckState state) {
    // A row without a box is not changed or signalled, but its sub-rows are still visited.
    if (node.hasCheckBox && node.checkState != state) {
        node.checkState = state;
        const QModelIndex index = IndexOf(&node);
        Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    }
    for (const auto& child : node.children)
        SetSubtree(*child, state);
}

void TResultsTreeModel::UpdateAncestors(TResultsNode& node) {
    for (TResultsNode* parent = node.parent; parent; parent = parent->parent) {
        // An ancestor without a box keeps its state, and the walk goes on above it.
        if (!parent->hasCheckBox) continue;
        int checked = 0, boxes = 0;
        bool partial = false;
        for (const auto& child : parent->children) {
            if (!child->hasCheckBox) continue;
            ++boxes;
            checked += child->checkState == Qt::Checked;
            partial |= child->checkState == Qt::PartiallyChecked;
        }
        // A row whose children have no boxes keeps its own state.
        if (boxes == 0) continue;
        // Three boxed children with two checked give PartiallyChecked, three give Checked and none
        // give Unchecked; any partial child makes the parent partial too.
        const Qt::CheckState state = partial || (checked > 0 && checked < boxes)
                                         ? Qt::PartiallyChecked
                                         : (checked == boxes ? Qt::Checked : Qt::Unchecked);
        // Ancestors are visited bottom up, so each one counts a child already updated in this
        // loop.
        if (state == parent->checkState) continue;
        parent->checkState = state;
        const QModelIndex index = IndexOf(parent);
        Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    }
}

// --- QAbstractItemModel

TResultsNode* TResultsTreeModel::NodeFromIndex(const QModelIndex& index) const {
    // Each index carries its row in the internal pointer, set by createIndex in IndexOf and index.
    return index.isValid() ? static_cast<TResultsNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TResultsTreeModel::IndexOf(const TResultsNode* node, int column) const {
    if (!node) return {};
    // The stored sibling position is the row; the state row's index 0 matches its place as the
    // single top-level row.
    return createIndex(node->index, column, const_cast<TResultsNode*>(node));
}

QModelIndex TResultsTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= ColumnCount()) return {};
    // The top level has exactly one row, the state row.
    if (!parent.isValid())
        return row == 0 && root_ ? createIndex(0, column, root_.get()) : QModelIndex();
    const TResultsNode* node = NodeFromIndex(parent);
    if (!node || size_t(row) >= node->children.size()) return {};
    return createIndex(row, column, node->children[size_t(row)].get());
}

QModelIndex TResultsTreeModel::parent(const QModelIndex& child) const {
    const TResultsNode* node = NodeFromIndex(child);
    // The state row's parent is null, which gives the invalid root index.
    return node ? IndexOf(node->parent) : QModelIndex();
}

int TResultsTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return root_ ? 1 : 0;
    // Only the first column carries sub-rows, as tree views expect.
    if (parent.column() > 0) return 0;
    const TResultsNode* node = NodeFromIndex(parent);
    return node ? int(node->children.size()) : 0;
}

int TResultsTreeModel::columnCount(const QModelIndex&) const {
    return ColumnCount();
}

bool TResultsTreeModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid()) return root_ != nullptr;
    if (parent.column() > 0) return false;
    const TResultsNode* node = NodeFromIndex(parent);
    // A level with children reports them before they are made, so the view shows an expander and
    // calls canFetchMore and fetchMore when it is opened.
    return node && (!node->children.empty() || HasChildLevel(*node));
}

bool TResultsTreeModel::canFetchMore(const QModelIndex& parent) const {
    const TResultsNode* node = NodeFromIndex(parent);
    // Only unmade children of a level with children can be fetched; the invisible root index gives
    // a null node and so false.
    return node && parent.column() == 0 && node->children.empty() && HasChildLevel(*node);
}

void TResultsTreeModel::fetchMore(const QModelIndex& parent) {
    try {
        InitDataNode(NodeFromIndex(parent));
    } catch (const std::exception&) {
        // A row whose records cannot be read stays without children.
    }
}

QVariant TResultsTreeModel::data(const QModelIndex& index, int role) const {
    const TResultsNode* node = NodeFromIndex(index);
    if (!node) return {};
    // Cells after the first answer only the accessible text role.
    if (index.column() != 0)
        return role == Qt::AccessibleTextRole ? QVariant(CellReading(*this, *node, index.column()))
                                              : QVariant();
    if (role == Qt::DisplayRole) return NodeText(*node);
    if (role == Qt::AccessibleTextRole && OnAccessibleText) {
        try {
            return OnAccessibleText(*node);
        } catch (const std::exception&) {
            return NodeText(*node); // a row that cannot be read is read by its name
        }
    }
    // A hidden box returns no check state, so views draw none while checkState keeps its mark.
    if (role == Qt::CheckStateRole && node->hasCheckBox && checkBoxesShown_)
        return int(node->checkState);
    return {};
}

bool TResultsTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TResultsNode* node = NodeFromIndex(index);
    if (!node || role != Qt::CheckStateRole || !node->hasCheckBox || !checkBoxesShown_)
        return false;
    // The int from the view is cast to Qt::CheckState; OnChecked runs only after every state
    // change and signal is done.
    SetCheckState(*node, Qt::CheckState(value.toInt()));
    if (OnChecked) OnChecked(*node);
    return true;
}

QVariant TResultsTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount()) return {};
    const TResultsColumn& column = columns_[size_t(section)];
    switch (role) {
    case Qt::DisplayRole:
        return column.caption;
    case Qt::ToolTipRole:
        // An empty hint returns a null variant, so no tooltip shows.
        return column.hint.isEmpty() ? QVariant() : QVariant(column.hint);
    case Qt::TextAlignmentRole:
        // The caption's horizontal alignment is combined with vertical centring.
        return int(column.captionAlignment | Qt::AlignVCenter);
    default:
        return {};
    }
}

Qt::ItemFlags TResultsTreeModel::flags(const QModelIndex& index) const {
    const TResultsNode* node = NodeFromIndex(index);
    if (!node) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only the first cell of a boxed row takes check clicks, and only while boxes are shown.
    if (index.column() == 0 && node->hasCheckBox && checkBoxesShown_)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

} // namespace vm
