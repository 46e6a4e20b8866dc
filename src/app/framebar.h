// TFrameBar: the side menu's accordion of titled sections.
//
// Each section (TsMyTitleItem) is a title button with a picture and, below
// it, the section's frame, which the section asks its owner for the first
// time it opens (OnCreateFrame).  One section is open at a time: opening one
// closes the others.  On closing, the owner's OnFrameDestroy may refuse to
// let the frame go; it is then hidden and shown again at the next opening
// instead of being rebuilt.  With Animation on, sections open and close with
// a short height animation.  The bar owns its sections, and each section its
// frame, through the parent relation.
//
// Failure: a frame-creation event that gives no frame leaves the section
// open and empty.
#pragma once

#include "captionbutton.h"
#include "imagelists.h"

#include <QPointer>
#include <QScrollArea>
#include <QToolButton>

#include <functional>

class QVBoxLayout;

namespace vm {

// The title of a section: the style's tool-button panel, the section's
// picture 6 pixels from the left and the caption beside it, wrapped onto as
// many lines as the title holds; a caption still too long is cut with "…"
// before its year, which always shows, and shows whole in the hint.
class TSectionTitle : public TCaptionButton {
    Q_OBJECT
public:
    static constexpr int kInset = 6;
    explicit TSectionTitle(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
};

class TsMyTitleItem : public QWidget {
    Q_OBJECT
public:
    using TCreateFrameEvent = std::function<void(TsMyTitleItem* sender, QWidget*& frame)>;
    using TFrameDestroyEvent =
        std::function<void(TsMyTitleItem* sender, QWidget* frame, bool& canDestroy)>;

    TsMyTitleItem(int titleHeight, QWidget* parent);

    // The catalogue key of the first election of the section's year.
    int Tag = 0;
    TCreateFrameEvent OnCreateFrame;
    TFrameDestroyEvent OnFrameDestroy;

    QString Caption() const { return title_->text(); }
    void SetCaption(const QString& caption) { title_->setText(caption); }
    int ImageIndex() const { return imageIndex_; }
    void SetImage(int index, const TImageList& images);
    QToolButton* Title() const { return title_; }
    QWidget* Frame() const { return frame_; }
    bool IsOpen() const { return open_; }

    // Opens or closes the section; `animate` plays the height animation.
    void SetOpen(bool open, bool animate);

Q_SIGNALS:
    void TitleClicked(TsMyTitleItem* item);

private:
    void ReleaseFrame();

    TSectionTitle* title_;
    QWidget* holder_;
    QVBoxLayout* holderLayout_;
    QPointer<QWidget> frame_;
    int imageIndex_ = -1;
    bool open_ = false;
};

class TFrameBar : public QScrollArea {
    Q_OBJECT
public:
    explicit TFrameBar(QWidget* parent = nullptr);

    int TitleHeight() const { return titleHeight_; }
    bool Animation() const { return animation_; }
    void SetAnimation(bool animation) { animation_ = animation; }
    const TImageList* Images() const { return images_; }
    void SetImages(const TImageList* images) { images_ = images; }

    // A new section at the end of the bar.
    TsMyTitleItem* AddItem();
    // Removes every section (and its frame), for a menu built again.
    void Clear();
    // Moves `item` to position `index` among the sections.
    void MoveItem(TsMyTitleItem* item, int index);
    int Count() const;
    TsMyTitleItem* Item(int index) const;
    // Opens `item` (closing the others) or closes it.
    void OpenItem(TsMyTitleItem* item, bool open);

    void BeginUpdate() { setUpdatesEnabled(false); }
    void EndUpdate() { setUpdatesEnabled(true); }
    // Lays the sections out again after they were added or moved.
    void ArrangeItems();

private:
    void ToggleItem(TsMyTitleItem* item);

    QWidget* content_;
    QVBoxLayout* layout_;
    QList<TsMyTitleItem*> items_;
    const TImageList* images_ = nullptr;
    int titleHeight_ = 40;
    bool animation_ = true;
};

} // namespace vm
