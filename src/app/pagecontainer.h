// TPageContainer: the main window's container of pages with tabs.
//
// The tab of every page that can be closed (one linked to a menu button, or
// marked Closable) shows the close mark (picture 10 of the up-button list)
// in a 16 x 16 area whose corner is 5 pixels right of the tab's left edge
// and 5 pixels above its bottom edge; the tab bar paints it there itself so
// the mark and the area that closes the page always coincide.  The
// presentation page, which never closes, shows none.  A page
// (TTabSheet) remembers the menu button that opened it, or none.  Releasing
// the mouse on the mark of the active tab asks the owner (OnCloseAreaRelease)
// to close the page; the container owns its pages through the parent
// relation, and a page owns its content.  New pages are added, linked and
// filled in one place (AddLinkedPage), for results and documents alike.
//
// Failure: a page whose filling fails is removed again; what closing does is
// the owner's.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>

class QVBoxLayout;

#include <functional>

namespace vm {

class TImageList;

// One page of the container.
class TTabSheet : public QWidget {
    Q_OBJECT
public:
    explicit TTabSheet(QWidget* parent = nullptr) : QWidget(parent) {}
    QPointer<QAbstractButton> LinkedButton;
    int ImageIndex = 10;
    // A page linked to no menu button that its close mark still closes
    // (a history page); the presentation page is not.
    bool Closable = false;
};

class TPageTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit TPageTabBar(QWidget* parent = nullptr);
    void SetImages(const TImageList* images) { images_ = images; }
    // The close area of tab `index`, in tab-bar coordinates.
    QRect CloseArea(int index) const;
    // Whether tab `index` shows the close mark (all do when unset).
    std::function<bool(int index)> ShowsCloseMark;
    // Called with the position of every mouse release over the tab bar.
    std::function<void(const QPoint& position)> OnMouseRelease;

protected:
    QSize tabSizeHint(int index) const override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool HasMark(int index) const { return !ShowsCloseMark || ShowsCloseMark(index); }

    const TImageList* images_ = nullptr;
};

class TPageContainer : public QTabWidget {
    Q_OBJECT
public:
    // Fills a new page (its layout has no margins); throws to give it up.
    using TMakeContent = std::function<void(TTabSheet& page, QVBoxLayout& layout)>;

    explicit TPageContainer(QWidget* parent = nullptr);
    TPageTabBar* PageTabBar() const { return bar_; }
    TTabSheet* Page(int index) const { return qobject_cast<TTabSheet*>(widget(index)); }
    TTabSheet* ActivePage() const { return qobject_cast<TTabSheet*>(currentWidget()); }

    // Adds a page with the close mark, captioned `caption`, makes it the
    // active page, links it to `button` and lets `make` fill it.  When make
    // throws, the page is taken out and freed with what it holds, and the
    // error goes on.
    TTabSheet* AddLinkedPage(const QString& caption, QAbstractButton* button,
                             const TMakeContent& make);
    // The button a page is linked to; linking writes "[caption -> button]"
    // to the debug channel.
    QAbstractButton* LinkedButton(int index) const;
    void SetLinkedButton(int index, QAbstractButton* button);
    // A page linked to a button or marked Closable closes; the others not.
    bool PageClosable(int index) const;

private:
    TPageTabBar* bar_;
};

} // namespace vm
