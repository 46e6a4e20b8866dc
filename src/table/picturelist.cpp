/*
 * Keeps images in a vector. LoadNumbered fills it from files numbered 00 upwards, and EmblemImages
 * keeps one list for the whole process, loaded on first use.
 */
#include "picturelist.h"

namespace vm {

QImage TPictureList::Image(int index) const {
    if (index < 0 || index >= Count()) return {};
    return images_[size_t(index)];
}

void TPictureList::LoadNumbered(const QString& prefix) {
    for (int i = 0;; ++i) {
        QImage image(prefix + QStringLiteral("%1.png").arg(i, 2, 10, QLatin1Char('0')));
        // Loading stops at the first gap: if 05 is missing, 06 and later are never loaded.
        if (image.isNull()) break;
        images_.push_back(image);
    }
}

TPictureList& EmblemImages() {
    static TPictureList list;
    static const bool loaded = [] {
        list.LoadNumbered(QStringLiteral(":/emblems/emblem_"));
        return true;
    }();
    (void)loaded;
    return list;
}

} // namespace vm
