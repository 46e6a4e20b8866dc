// TImageList and the picture lists of the application shell.
//
// An image list is an indexed row of pictures of one size; an index with no
// picture answers a null pixmap (and an empty icon), never fails.  The lists
// are built from the pictures compiled into the program:
//   ilLocFed (32 x 32): 0 local election, 1 federal election;
//   ilTipoElec (24 x 32, glyph and reflection): 0 councils, 1 deputies,
//     2 president, 3 senators, 4 governor;
//   ilUpBtnImageList (16 x 16): 10 the tab's close mark, 14 an information
//     sign, 15 the glyph of the title-bar menu button.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

#include <vector>

namespace vm {

class TImageList {
public:
    explicit TImageList(QSize size) : size_(size) {}
    QSize Size() const { return size_; }
    int Count() const { return int(pixmaps_.size()); }
    // Puts `pixmap` at `index`, growing the list with empty places.
    void Set(int index, const QPixmap& pixmap);
    QPixmap Pixmap(int index) const;
    QIcon Icon(int index) const;

private:
    QSize size_;
    std::vector<QPixmap> pixmaps_;
};

struct TAppImages {
    static const TAppImages& Instance();
    TImageList ilLocFed{QSize(32, 32)};
    TImageList ilTipoElec{QSize(24, 32)};
    TImageList ilUpBtnImageList{QSize(16, 16)};

    static constexpr int kCloseMark = 10;
    static constexpr int kInformation = 14;
    static constexpr int kMenuGlyph = 15;

private:
    TAppImages();
};

} // namespace vm
