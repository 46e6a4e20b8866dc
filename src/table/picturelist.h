// TPictureList: a numbered list of pictures that the column definitions
// index (ImageIndex), handed to the data module as a QObject.
//
// It owns its pictures (QImage, so it is usable before and after the
// application object).  The party emblems of the results table header come
// from EmblemImages(), loaded once from the pictures compiled into the
// program.  An index outside the list answers a null image: a missing
// picture is drawn as nothing, never as a failure.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <vector>

namespace vm {

class TPictureList : public QObject {
public:
    explicit TPictureList(QObject* parent = nullptr) : QObject(parent) {}

    int Count() const { return int(images_.size()); }
    void Add(const QImage& image) { images_.push_back(image); }
    QImage Image(int index) const;
    // Appends every picture "<prefix>NN.png" from 00 upwards until one is missing.
    void LoadNumbered(const QString& prefix);

private:
    std::vector<QImage> images_;
};

// The party emblems (ilEmblemas), indexed by a definition's ImageIndex.
TPictureList& EmblemImages();

} // namespace vm
