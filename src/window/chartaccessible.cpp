/*
 * Gives every TChartView a chart-role interface whose children are bar interfaces, one per entry
 * of TChartView::BarReadings. A bar interface holds only a guarded pointer to the view and an
 * index, and it asks the view for its name, rectangle and focus on each query, so it follows the
 * chart as the chart changes. The chart interface registers a child the first time it is asked
 * for, hands back the same one afterwards by its id, and deletes all of them along with itself.
 */
#include "chartaccessible.h"

#include "chartview.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

#include <map>

namespace vm {

namespace {

class TBarAccessible : public QAccessibleInterface {
public:
    TBarAccessible(TChartView* view, int index) : view_(view), index_(index) {}

    int Index() const { return index_; }

    bool isValid() const override {
        // Example: a child made for index 4 turns invalid once the view reads only 3 bars, and
        // every child turns invalid when the view is destroyed.
        return view_ && index_ < int(TChartView::BarReadings(view_->Chart()).size());
    }
    // A bar has no object of its own; it is only a region of the chart view.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !isValid()) return {};
        return TChartView::BarReadings(view_->Chart())[size_t(index_)].Name;
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!view_) return {};
        const QRect bar = view_->BarRect(index_);
        // BarRect is in view coordinates, while the interface answers in screen coordinates; an
        // undrawn bar gives an empty rectangle.
        return bar.isEmpty() ? QRect() : QRect(view_->mapToGlobal(bar.topLeft()), bar.size());
    }
    QAccessible::Role role() const override { return QAccessible::Graphic; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!view_) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        state.focused = view_->hasFocus() && view_->CurrentBar() == index_;
        state.invisible = !view_->isVisible() || view_->BarRect(index_).isEmpty();
        return state;
    }

private:
    QPointer<TChartView> view_;
    int index_;
};

class TChartAccessible : public QAccessibleWidget {
public:
    explicit TChartAccessible(TChartView* view) : QAccessibleWidget(view, QAccessible::Chart) {}
    ~TChartAccessible() override {
        for (const auto& [index, id] : children_)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(TChartView::BarReadings(view()->Chart()).size()); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        auto at = children_.find(index);
        // Registering each index once gives a screen reader the same interface for the same bar on
        // every query; the map is mutable because child() is const.
        if (at == children_.end())
            at = children_
                     .emplace(index, QAccessible::registerAccessibleInterface(
                                         new TBarAccessible(view(), index)))
                     .first;
        return QAccessible::accessibleInterface(at->second);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* bar = dynamic_cast<const TBarAccessible*>(child);
        // The parent check compares against this interface, so bars belonging to another chart
        // view answer -1.
        if (!bar || child->parent() != this || bar->Index() >= childCount()) return -1;
        return bar->Index();
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // childAt receives screen coordinates, while bars are tested in view coordinates; the
        // first bar that holds the point wins.
        const QPoint local = view()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < childCount(); ++i)
            if (view()->BarRect(i).contains(local)) return child(i);
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        return view()->hasFocus() && view()->CurrentBar() >= 0 ? child(view()->CurrentBar())
                                                               : nullptr;
    }

private:
    TChartView* view() const { return static_cast<TChartView*>(widget()); }

    mutable std::map<int, QAccessible::Id> children_;
};

QAccessibleInterface* chartFactory(const QString&, QObject* object) {
    if (auto* view = dynamic_cast<TChartView*>(object)) return new TChartAccessible(view);
    return nullptr;
}

} // namespace

void InstallChartAccessible() {
    static const bool installed = [] {
        QAccessible::installFactory(chartFactory);
        return true;
    }();
    (void)installed;
}

} // namespace vm
