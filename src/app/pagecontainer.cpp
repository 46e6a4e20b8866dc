#include "pagecontainer.h"

#include "imagelists.h"

#include "core/debugoutput.h"

#include <QMouseEvent>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QVBoxLayout>

namespace vm {

namespace {

// Room left of the caption for the mark: 5 pixels, 16 of mark, 5 more.
constexpr int kMarkRoom = 26;
constexpr int kMarkInset = 5;
constexpr int kMarkSize = 16;

} // namespace

TPageTabBar::TPageTabBar(QWidget* parent) : QTabBar(parent) {
    setObjectName(QStringLiteral("sPageCtlTabBar"));
    setElideMode(Qt::ElideNone);
    setExpanding(false);
    setDrawBase(true);
}

QRect TPageTabBar::CloseArea(int index) const {
    const QRect tab = tabRect(index);
    const int bottom = tab.y() + tab.height();
    return QRect(tab.x() + kMarkInset, bottom - kMarkInset - kMarkSize + 1, kMarkSize, kMarkSize);
}

QSize TPageTabBar::tabSizeHint(int index) const {
    const QSize base = QTabBar::tabSizeHint(index);
    return QSize(base.width() + (HasMark(index) ? kMarkRoom + kMarkInset : 0),
                 qMax(base.height(), kMarkSize + 2 * kMarkInset + 4));
}

// The style draws each tab's shape; the mark and the caption are placed
// here, the caption to the right of the mark.
void TPageTabBar::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    const int current = currentIndex();
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < count(); ++i) {
            // The active tab is drawn last, over its neighbours.
            if ((pass == 0) == (i == current)) continue;
            QStyleOptionTab option;
            initStyleOption(&option, i);
            painter.drawControl(QStyle::CE_TabBarTabShape, option);
            const bool mark = HasMark(i);
            if (images_ && mark)
                painter.drawPixmap(CloseArea(i), images_->Pixmap(TAppImages::kCloseMark));
            // The caption, drawn by the style so that a skin's caption
            // colours for active and inactive tabs hold; the mark takes the
            // place of a button on the tab's left, which the style keeps the
            // caption clear of.
            QStyleOptionTab label = option;
            label.icon = QIcon();
            if (mark) label.leftButtonSize = QSize(kMarkRoom - kMarkInset, kMarkSize);
            painter.drawControl(QStyle::CE_TabBarTabLabel, label);
        }
    }
}

void TPageTabBar::mouseReleaseEvent(QMouseEvent* event) {
    QTabBar::mouseReleaseEvent(event);
    if (OnMouseRelease) OnMouseRelease(event->position().toPoint());
}

TPageContainer::TPageContainer(QWidget* parent) : QTabWidget(parent) {
    setObjectName(QStringLiteral("sPageCtlContainer"));
    bar_ = new TPageTabBar(this);
    bar_->ShowsCloseMark = [this](int index) { return PageClosable(index); };
    setTabBar(bar_);
    setDocumentMode(false);
}

TTabSheet* TPageContainer::AddLinkedPage(const QString& caption, QAbstractButton* button,
                                         const TMakeContent& make) {
    auto* page = new TTabSheet;
    page->ImageIndex = TAppImages::kCloseMark;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    const int index = addTab(page, caption);
    setCurrentIndex(index);
    SetLinkedButton(index, button);
    try {
        make(*page, *layout);
    } catch (...) {
        removeTab(indexOf(page));
        delete page;
        throw;
    }
    return page;
}

QAbstractButton* TPageContainer::LinkedButton(int index) const {
    const TTabSheet* page = Page(index);
    return page ? page->LinkedButton.data() : nullptr;
}

void TPageContainer::SetLinkedButton(int index, QAbstractButton* button) {
    TTabSheet* page = Page(index);
    if (!page) return;
    page->LinkedButton = button;
    setTabText(index, tabText(index)); // the tab's width follows its mark
    OutputDebugLine(QStringLiteral("[%1 -> %2]").arg(tabText(index)).arg(quintptr(button)));
}

} // namespace vm

namespace vm {

bool TPageContainer::PageClosable(int index) const {
    const TTabSheet* page = Page(index);
    return page && (page->LinkedButton || page->Closable);
}

} // namespace vm
