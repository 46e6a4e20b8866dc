#include "framebar.h"

#include <utility>

#include <QHelpEvent>
#include <QPropertyAnimation>
#include <QToolTip>
#include <QVBoxLayout>

namespace vm {

namespace {

constexpr int kAnimationMs = 160;

} // namespace

// The year is the caption's last word and always shows.
TSectionTitle::TSectionTitle(QWidget* parent) : TCaptionButton(kInset, kInset, true, parent) {}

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

TsMyTitleItem::TsMyTitleItem(int titleHeight, QWidget* parent) : QWidget(parent) {
    title_ = new TSectionTitle(this);
    title_->setObjectName(QStringLiteral("sectionTitle"));
    title_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    title_->setIconSize(QSize(32, 32));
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
    connect(title_, &QToolButton::clicked, this, [this] { Q_EMIT TitleClicked(this); });
}

void TsMyTitleItem::SetImage(int index, const TImageList& images) {
    imageIndex_ = index;
    title_->setIcon(images.Icon(index));
}

void TsMyTitleItem::SetOpen(bool open, bool animate) {
    title_->setChecked(open);
    if (open == open_) return;
    open_ = open;
    if (open) {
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
    const int target = open && frame_ ? frame_->height() : 0;
    holder_->show();
    if (!animate) {
        holder_->setMaximumHeight(target);
        if (!open) ReleaseFrame();
        return;
    }
    auto* animation = new QPropertyAnimation(holder_, "maximumHeight", this);
    animation->setDuration(kAnimationMs);
    animation->setStartValue(holder_->maximumHeight());
    animation->setEndValue(target);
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
    bool canDestroy = true;
    if (OnFrameDestroy) OnFrameDestroy(this, frame_, canDestroy);
    if (canDestroy)
        delete frame_.data();
    else
        frame_->hide();
}

TFrameBar::TFrameBar(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("sFrBarMainMenu"));
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("sFrBarContent"));
    layout_ = new QVBoxLayout(content_);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->addStretch(1);
    setWidget(content_);
}

TsMyTitleItem* TFrameBar::AddItem() {
    auto* item = new TsMyTitleItem(titleHeight_, content_);
    items_.append(item);
    layout_->insertWidget(int(items_.size()) - 1, item);
    connect(item, &TsMyTitleItem::TitleClicked, this, &TFrameBar::ToggleItem);
    return item;
}

void TFrameBar::Clear() {
    for (TsMyTitleItem* item : items_) {
        layout_->removeWidget(item);
        item->deleteLater();
    }
    items_.clear();
}

void TFrameBar::MoveItem(TsMyTitleItem* item, int index) {
    const qsizetype from = items_.indexOf(item);
    if (from < 0) return;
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
    item->SetOpen(open, animation_);
}

void TFrameBar::ToggleItem(TsMyTitleItem* item) {
    OpenItem(item, !item->IsOpen());
}

void TFrameBar::ArrangeItems() {
    layout_->invalidate();
    content_->adjustSize();
}

} // namespace vm
