// TResultsTreeModel: the rows and columns of a results table over a results
// server.
//
// Rows: the state row and, on demand (InitDataNode), the children of a row:
// the runs of equal child-key values among the records of its group.  Each
// row keeps only the record number of its first record; every text and
// value is read from the server when it is asked for, never cached.
// Columns: the level column (when the server has grouping keys) and one
// column per active definition, set up from the definitions (caption,
// emblem, alignment, widths, hint, options), in the order FieldOrder gives.
//
// Owns its rows and column settings; references the server, which must
// outlive it or be unset first.  Activation never throws: a failure while
// rows and columns are built leaves the table as far as it got.  Writing a
// FieldOrder that names an unknown field throws EResultsTableError.
#pragma once

#include "core/errors.h"
#include "results/columntypes.h"
#include "results/sourcelevel.h"
#include "resultsnode.h"

#include <QAbstractItemModel>

#include <functional>
#include <memory>
#include <vector>

namespace vm {

class TPictureList;
class TRSLVColumnasItem;
class TRSLVResultadosServer;

class EResultsTableError : public Exception {
public:
    using Exception::Exception;
};

enum TDisplayKind { dkNumeric, dkGraphic };

// Where a header's emblem sits against its caption.
enum class TImagePosition { Left, Right, Below };

// The options a column of the tree grid starts with.
inline constexpr TColumnOption DefaultColumnOptions{coAllowClick | coDraggable | coEnabled |
                                                    coParentBidiMode | coParentColor | coResizable |
                                                    coShowDropMark | coVisible};

struct TResultsColumn {
    QString caption;
    QString hint;
    int imageIndex = -1;
    Qt::Alignment alignment = Qt::AlignLeft; // of the cells
    Qt::Alignment captionAlignment = Qt::AlignLeft;
    TImagePosition imagePosition = TImagePosition::Left;
    bool wrapCaption = false;
    int margin = 4;
    int spacing = 3;
    int width = 50;
    int minWidth = 10;
    int maxWidth = 10000;
    TColumnOption options = DefaultColumnOptions;
    TRSLVColumnasItem* tag = nullptr; // the definition shown; null for the level column
};

class TResultsTreeModel : public QAbstractItemModel {
public:
    static constexpr const char* kLevelCaption = "Niveles de agregación";

    explicit TResultsTreeModel(QObject* parent = nullptr);
    ~TResultsTreeModel() override;

    // --- properties
    TRSLVResultadosServer* ResultadosDataSource() const { return server_; }
    // A different server deactivates the table.
    void SetResultadosDataSource(TRSLVResultadosServer* server);
    bool Active() const { return active_; }
    void SetActive(bool active);
    TDisplayKind DisplayKind() const { return displayKind_; }
    void SetDisplayKind(TDisplayKind kind);
    const QString& RootDisplayLabel() const { return rootDisplayLabel_; }
    void SetRootDisplayLabel(const QString& label);
    const QString& FieldOrder() const { return fieldOrder_; }
    void SetFieldOrder(const QString& text);
    TResultsNode* StateRootNode() const { return root_.get(); }
    TPictureList* HeaderImages() const;
    bool HasLevelColumn() const { return hasLevelColumn_; }
    int ColumnCount() const { return int(columns_.size()); }
    const TResultsColumn& Column(int i) const { return columns_.at(size_t(i)); }
    void SetColumnWidth(int i, int width);
    // Raises a column's largest width (a value wider than the usual limit).
    void SetColumnMaxWidth(int i, int width);

    // --- rows
    // Makes the children of a row unless it has them; answers whether the row
    // is of a level that has children.
    bool InitDataNode(TResultsNode* node);
    void LoadAllChildren(TResultsNode* node);
    void JumpToSourceRecord(const TResultsNode& node) const;
    TSourceLevel GetNodeSourceLevel(const TResultsNode* node) const;
    // The first-column text of a row (the root label or the key's display text).
    QString NodeText(const TResultsNode& node) const;
    void UpdateHeaderCaptions(bool numeric);
    // Sets a row's box; the sub-rows made so far follow it and the rows above
    // show whether all, some or none of their sub-rows are checked.
    void SetCheckState(TResultsNode& node, Qt::CheckState state);
    // Whether rows with a box show it and take clicks on it; hidden boxes
    // keep their marks.
    bool CheckBoxesShown() const { return checkBoxesShown_; }
    void SetCheckBoxesShown(bool shown);

    TResultsNode* NodeFromIndex(const QModelIndex& index) const;
    QModelIndex IndexOf(const TResultsNode* node, int column = 0) const;

    // Called for every row when it is made, before it is shown.
    std::function<void(TResultsNode&)> OnInitNode;
    // Called after the user changed a row's box.
    std::function<void(TResultsNode&)> OnChecked;
    // What a screen reader says for a row (its first cell); the row's text
    // when unset or when it throws.  The other cells read as CellReading
    // (cellreading.h) says.
    std::function<QString(const TResultsNode&)> OnAccessibleText;

    // --- QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void Build();
    void BuildColumns();
    TResultsColumn DataColumn(TRSLVColumnasItem& definition) const;
    bool HasChildLevel(const TResultsNode& node) const;
    std::vector<int32_t> ChildRecords(TResultsNode& node) const;
    void AddChildren(TResultsNode& node, const std::vector<int32_t>& records);
    void MoveColumnTo(int from, int to);
    void SetSubtree(TResultsNode& node, Qt::CheckState state);
    void UpdateAncestors(TResultsNode& node);
    void NotifyChecked(TResultsNode& node);

    TRSLVResultadosServer* server_ = nullptr;
    bool active_ = false;
    TDisplayKind displayKind_ = dkNumeric;
    QString rootDisplayLabel_;
    QString fieldOrder_;
    std::unique_ptr<TResultsNode> root_;
    std::vector<TResultsColumn> columns_;
    bool hasLevelColumn_ = false;
    bool checkBoxesShown_ = true;
};

} // namespace vm
