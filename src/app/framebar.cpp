/*
 * Builds the side menu's accordion. Each section is a checkable title button above a holder
 * widget; opening and closing a section means moving the holder's maximum height between 0 and the
 * frame's height. A section asks OnCreateFrame for its frame only while it has none, and after
 * closing it offers the frame to OnFrameDestroy, which may keep it hidden inside the holder.
 * TFrameBar stacks the sections in a scroll area, and OpenItem closes the other open sections
 * before it opens one. The bar also filters focus and key events of every adopted button so that
 * only current_ has StrongFocus, which makes the bar a single tab stop, and it maps keys onto the
 * list that Entries() rebuilds on every key press.
 */
#include "framebar.h"

#include <utility>

#include <QDateTime>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace vm {

namespace {

// Length in milliseconds of the height animation that SetOpen plays.
constexpr int kAnimationMs = 160;
// Keys typed further apart than this start a new search.
constexpr qint64 kTypeAheadMs = 1000;

} // namespace

// The year is the caption's last word and always shows.
TSectionTitle::TSectionTitle(QWidget* parent) : TCaptionButton(kInset, kInset, true, parent) {}

// Tooltip events are answered here and return true, so the base class never shows its own hint;
// the full caption appears only when Fitted() reports it was elided.
bool TSectionTitle::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // A caption cut to fit shows whole in the hint.
        if (Fitted().elided)
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QToolButton::event(event);
}

// The holder starts hidden at maximum height 0, which is the closed state SetOpen animates from;
// the frame joins holderLayout_ only on the first opening.
TsMyTitleItem::TsMyTitleItem(int titleHeight, QWidget* parent) : QWidget(parent) {
    title_ = new TSectionTitle(this);
    title_->setObjectName(QStringLiteral("sectionTitle"));
    title_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    title_->setIconSize(QSize(32, 32));
    // The height comes from the bar (titleHeight_, 40 unless changed), so all titles line up.
    title_->setFixedHeight(titleHeight);
    // The bar decides the width; a long caption wraps instead of widening it.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    title_->setCheckable(true);
    holder_ = new QWidget(this);
    holder_->setObjectName(QStringLiteral("sectionFrameHolder"));
    holder_->setMaximumHeight(0);
    holder_->hide();
    holderLayout_ = new QVBoxLayout(holder_);
    holderLayout_->setContentsMargins(0, 0, 0, 0);
    holderLayout_->setSpacing(0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(title_);
    layout->addWidget(holder_);
    // The click is forwarded with the item itself, so the bar decides which sections to close.
    connect(title_, &QToolButton::clicked, this, [this] { Q_EMIT TitleClicked(this); });
}

// The index is kept even when the list has no picture there; the title then gets an empty icon.
void TsMyTitleItem::SetImage(int index, const TImageList& images) {
    imageIndex_ = index;
    title_->setIcon(images.Icon(index));
}

void TsMyTitleItem::SetOpen(bool open, bool animate) {
    // Clicking a checkable title has already flipped its check, so the check is reset to the
    // wanted state before the early return for an unchanged state.
    title_->setChecked(open);
    if (open == open_) return;
    open_ = open;
    if (open) {
        // A frame is requested only while frame_ is null: on the first opening, or after the
        // QPointer cleared itself because ReleaseFrame deleted the frame.
        if (!frame_) {
            QWidget* frame = nullptr;
            if (OnCreateFrame) OnCreateFrame(this, frame);
            if (frame) {
                frame_ = frame;
                holderLayout_->addWidget(frame);
            }
        }
        if (frame_) frame_->show();
    }
    // Closing always aims at 0; opening aims at the frame's current height, so a frame fixed at 10
    // pixels grows the holder from 0 to 10, and a missing frame leaves 0.
    const int target = open && frame_ ? frame_->height() : 0;
    // The holder is shown even when closing, so the shrink stays visible; ReleaseFrame hides it at
    // the end.
    holder_->show();
    if (!animate) {
        holder_->setMaximumHeight(target);
        if (!open) ReleaseFrame();
        return;
    }
    // The animation starts from the holder's present maximum height, so reversing a section
    // halfway continues from the partial height; it deletes itself when stopped.
    auto* animation = new QPropertyAnimation(holder_, "maximumHeight", this);
    animation->setDuration(kAnimationMs);
    animation->setStartValue(holder_->maximumHeight());
    animation->setEndValue(target);
    // open_ is checked again when the animation finishes, because a section reopened during its
    // closing animation must keep its frame.
    if (!open)
        connect(animation, &QPropertyAnimation::finished, this, [this] {
            if (!open_) ReleaseFrame();
        });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// A closed section asks whether its frame may go; a kept frame is hidden
// and comes back as it was.
void TsMyTitleItem::ReleaseFrame() {
    holder_->setMaximumHeight(0);
    holder_->hide();
    if (!frame_) return;
    // The default is true, so without a handler the frame is deleted and the next opening asks
    // OnCreateFrame again.
    bool canDestroy = true;
    if (OnFrameDestroy) OnFrameDestroy(this, frame_, canDestroy);
    if (canDestroy)
        delete frame_.data();
    else
        frame_->hide();
}

// The content widget is resizable and has no horizontal scroll bar, so sections always take the
// viewport's width and only scroll vertically.
TFrameBar::TFrameBar(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("sFrBarMainMenu"));
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // The entries take the focus, not the scrolling area.
    setFocusPolicy(Qt::NoFocus);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("sFrBarContent"));
    layout_ = new QVBoxLayout(content_);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // The stretch stays last and keeps the sections at the top; every layout index below it equals
    // the section's index in items_.
    layout_->addStretch(1);
    setWidget(content_);
}

TsMyTitleItem* TFrameBar::AddItem() {
    auto* item = new TsMyTitleItem(titleHeight_, content_);
    items_.append(item);
    // The insertion point is just before the stretch: with two sections already present, the third
    // goes to layout index 2.
    layout_->insertWidget(int(items_.size()) - 1, item);
    connect(item, &TsMyTitleItem::TitleClicked, this, &TFrameBar::ToggleItem);
    // Titles are adopted at once; when no stop exists yet, FocusEntry(nullptr) makes the first
    // title the stop without taking the focus.
    AdoptEntry(item->Title());
    if (!current_) FocusEntry(nullptr);
    return item;
}

void TFrameBar::Clear() {
    for (TsMyTitleItem* item : items_) {
        layout_->removeWidget(item);
        // Deletion is deferred to the event loop. current_ is a QPointer and clears itself when
        // its title goes; until then CurrentEntry ignores it, because Entries no longer lists it.
        item->deleteLater();
    }
    items_.clear();
}

void TFrameBar::MoveItem(TsMyTitleItem* item, int index) {
    const qsizetype from = items_.indexOf(item);
    if (from < 0) return;
    // The position is clamped to the existing range: with 3 sections, MoveItem(x, 7) moves x to
    // position 2.
    index = qBound(0, index, int(items_.size()) - 1);
    items_.move(from, index);
    layout_->removeWidget(item);
    layout_->insertWidget(index, item);
}

int TFrameBar::Count() const {
    return int(items_.size());
}

TsMyTitleItem* TFrameBar::Item(int index) const {
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

void TFrameBar::OpenItem(TsMyTitleItem* item, bool open) {
    if (open)
        for (TsMyTitleItem* other : items_)
            if (other != item && other->IsOpen()) other->SetOpen(false, animation_);
    // The other sections are closed first and use the bar's animation setting.
    item->SetOpen(open, animation_);
    // Buttons are adopted only after opening, because SetOpen may have just created the frame.
    if (open) AdoptEntries(item);
}

void TFrameBar::ToggleItem(TsMyTitleItem* item) {
    OpenItem(item, !item->IsOpen());
}

// --- keys

void TFrameBar::AdoptEntries(TsMyTitleItem* item) {
    if (!item->Frame()) return;
    for (QAbstractButton* button : item->Frame()->findChildren<QAbstractButton*>())
        AdoptEntry(button);
}

// Entries leave the tab order (the bar is one stop), keep taking the focus
// on a click, and send their keys here.
void TFrameBar::AdoptEntry(QAbstractButton* entry) {
    // The property marks adopted buttons, so a frame reopened many times gets the event filter
    // only once.
    if (entry->property("frameBarEntry").toBool()) return;
    entry->setProperty("frameBarEntry", true);
    // ClickFocus keeps the other entries out of the Tab order while still letting a mouse click
    // focus them.
    entry->setFocusPolicy(entry == current_ ? Qt::StrongFocus : Qt::ClickFocus);
    entry->installEventFilter(this);
}

// The list is rebuilt on each call: closed sections add only their titles, and hidden buttons are
// skipped.
QList<QAbstractButton*> TFrameBar::Entries() const {
    QList<QAbstractButton*> entries;
    for (TsMyTitleItem* item : items_) {
        entries << item->Title();
        if (!item->IsOpen() || !item->Frame()) continue;
        // Made in the order they stack.
        for (QAbstractButton* button : item->Frame()->findChildren<QAbstractButton*>())
            if (!button->isHidden()) entries << button;
    }
    return entries;
}

QAbstractButton* TFrameBar::CurrentEntry() const {
    // The stored stop counts only while it is reachable; otherwise the first title stands in, or
    // null when the bar is empty.
    if (current_ && Entries().contains(current_.data())) return current_;
    return items_.isEmpty() ? nullptr : items_.front()->Title();
}

// Null makes the current entry the stop again without moving the focus.
void TFrameBar::FocusEntry(QAbstractButton* entry) {
    QAbstractButton* stop = entry ? entry : CurrentEntry();
    if (!stop) return;
    // The previous stop loses StrongFocus, so only one entry is ever reached by Tab.
    if (current_ && current_ != stop) current_->setFocusPolicy(Qt::ClickFocus);
    current_ = stop;
    stop->setFocusPolicy(Qt::StrongFocus);
    // With a null argument the stop is only reassigned; the focus stays where it is.
    if (!entry) return;
    stop->setFocus(Qt::TabFocusReason);
    ensureWidgetVisible(stop, 0, 0);
}

bool TFrameBar::eventFilter(QObject* watched, QEvent* event) {
    auto* entry = qobject_cast<QAbstractButton*>(watched);
    if (!entry) return false;
    // A focus gained by a click or by Tab moves the stop to this entry, so Tab later comes back to
    // it. Returning false lets the button handle the event as usual.
    if (event->type() == QEvent::FocusIn) {
        if (entry != current_) {
            if (current_) current_->setFocusPolicy(Qt::ClickFocus);
            current_ = entry;
            entry->setFocusPolicy(Qt::StrongFocus);
        }
        ensureWidgetVisible(entry, 0, 0);
        return false;
    }
    // A true result consumes the key; a false result leaves it to the button.
    if (event->type() == QEvent::KeyPress) return EntryKey(entry, static_cast<QKeyEvent*>(event));
    return false;
}

bool TFrameBar::EntryKey(QAbstractButton* entry, QKeyEvent* event) {
    const QList<QAbstractButton*> entries = Entries();
    const qsizetype at = entries.indexOf(entry);
    // Ctrl and Alt combinations pass on to shortcuts, and an entry that is not reachable now gets
    // no key handling.
    if (at < 0 || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return false;
    // The index is clamped, so Up on the first entry and Down on the last one stay in place.
    const auto go = [this, &entries](qsizetype index) {
        FocusEntry(entries.at(std::clamp<qsizetype>(index, 0, entries.size() - 1)));
        return true;
    };
    auto* title = qobject_cast<TSectionTitle*>(entry);
    // item is non-null only for section titles; on election buttons, Right and Left act as plain
    // moves.
    TsMyTitleItem* item = title ? qobject_cast<TsMyTitleItem*>(title->parentWidget()) : nullptr;
    switch (event->key()) {
    case Qt::Key_Down:
        return go(at + 1);
    case Qt::Key_Up:
        return go(at - 1);
    case Qt::Key_Home:
        return go(0);
    case Qt::Key_End:
        return go(entries.size() - 1);
    case Qt::Key_Right:
        if (item && !item->IsOpen()) {
            OpenItem(item, true);
            return true;
        }
        return go(at + 1);
    case Qt::Key_Left:
        if (item && item->IsOpen()) {
            OpenItem(item, false);
            return true;
        }
        // The walk goes back to the nearest title at or above the entry. With [title A, title B,
        // b1, b2], Left on b2 (index 3) lands on title B (index 1).
        for (qsizetype i = at; i >= 0; --i)
            if (qobject_cast<TSectionTitle*>(entries.at(i))) return go(i);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Clicking a title toggles its section through TitleClicked.
        entry->click();
        return true;
    default:
        break;
    }
    const QString text = event->text();
    // Only a single digit starts the type-ahead; other keys go on to the button.
    if (text.size() == 1 && text.front().isDigit()) return TypeAhead(text);
    return false;
}

// The year is a section caption's last word.
bool TFrameBar::TypeAhead(const QString& text) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Keys more than 1000 ms apart start over; "1" then "9" within a second search for "19".
    typed_ = now - typedAt_ > kTypeAheadMs ? text : typed_ + text;
    typedAt_ = now;
    const auto find = [this] {
        // The last space-separated word of a caption is compared, so "Resultados electorales 1997"
        // matches "19".
        for (TsMyTitleItem* item : items_)
            if (item->Caption().section(QLatin1Char(' '), -1).startsWith(typed_)) {
                FocusEntry(item->Title());
                return true;
            }
        return false;
    };
    // Typed on past every year: the last key starts a new search.
    if (!find() && typed_ != text) {
        // For example, "21" matches nothing, so the search restarts with "1".
        typed_ = text;
        find();
    }
    // A digit is consumed even when no section matches.
    return true;
}

// The layout is recomputed and the content resized after additions or moves made with updates
// disabled.
void TFrameBar::ArrangeItems() {
    layout_->invalidate();
    content_->adjustSize();
}

} // namespace vm
