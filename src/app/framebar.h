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
// The bar is one stop of the window's tab order: the entry last focused (a
// section title or an election button of the open section) takes Tab, the
// others are reached with the arrow keys (Up and Down through the entries
// shown, Right opens a section, Left goes back to its title), Home and End
// go to the ends, Enter and Space press the entry, and typing the start of
// a year goes to its section.
//
// Failure: a frame-creation event that gives no frame leaves the section
// open and empty.
#pragma once

#include "captionbutton.h"
#include "imagelists.h"

#include <QPointer>
#include <QScrollArea>
#include <QToolButton>

class QKeyEvent;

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

    // The entries a reader can reach now: every section title and the
    // buttons of the open sections, top to bottom.
    QList<QAbstractButton*> Entries() const;
    // The entry that takes the keyboard focus when the bar is entered.
    QAbstractButton* CurrentEntry() const;
    // Makes `entry` the bar's stop in the tab order and focuses it.
    void FocusEntry(QAbstractButton* entry);

    void BeginUpdate() { setUpdatesEnabled(false); }
    void EndUpdate() { setUpdatesEnabled(true); }
    // Lays the sections out again after they were added or moved.
    void ArrangeItems();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ToggleItem(TsMyTitleItem* item);
    // Takes the buttons of an opened section's frame into the bar's keys.
    void AdoptEntries(TsMyTitleItem* item);
    void AdoptEntry(QAbstractButton* entry);
    bool EntryKey(QAbstractButton* entry, QKeyEvent* event);
    // The section whose year starts with the text typed so far.
    bool TypeAhead(const QString& text);

    QWidget* content_;
    QVBoxLayout* layout_;
    QList<TsMyTitleItem*> items_;
    const TImageList* images_ = nullptr;
    int titleHeight_ = 40;
    bool animation_ = true;
    QPointer<QAbstractButton> current_;
    QString typed_;
    qint64 typedAt_ = 0;
};

} // namespace vm
