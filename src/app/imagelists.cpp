/*
 * Holds indexed pictures in a growable vector and builds the application's three lists once from
 * compiled-in resources; out-of-range or empty places answer null pixmaps.
 */
#include "imagelists.h"

namespace vm {

void TImageList::Set(int index, const QPixmap& pixmap) {
    // Negative indices are ignored. Setting index 15 in an empty list grows it to 16 places,
    // leaving places 0 to 14 as null pixmaps.
    if (index < 0) return;
    if (index >= Count()) pixmaps_.resize(size_t(index) + 1);
    pixmaps_[size_t(index)] = pixmap;
}

QPixmap TImageList::Pixmap(int index) const {
    // An index out of range gives a null pixmap instead of failing.
    if (index < 0 || index >= Count()) return {};
    return pixmaps_[size_t(index)];
}

QIcon TImageList::Icon(int index) const {
    const QPixmap pixmap = Pixmap(index);
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

const TAppImages& TAppImages::Instance() {
    // Never freed: pixmaps must not outlive the application object, and
    // static destruction would run after it.
    static const TAppImages* images = new TAppImages;
    return *images;
}

TAppImages::TAppImages() {
    const auto picture = [](const char* name) {
        // A resource name that is not found gives a null pixmap, which Icon turns into an empty
        // icon.
        return QPixmap(QStringLiteral(":/app/img/%1.png").arg(QLatin1String(name)));
    };
    ilLocFed.Set(0, picture("local"));
    ilLocFed.Set(1, picture("federal"));
    const char* offices[] = {"ayuntamiento", "diputados", "presidente", "senadores", "gobernador"};
    for (int i = 0; i < 5; ++i)
        ilTipoElec.Set(i, picture(offices[i]));
    ilUpBtnImageList.Set(kCloseMark, picture("cerrar"));
    ilUpBtnImageList.Set(kInformation, picture("info"));
    ilUpBtnImageList.Set(kMenuGlyph, picture("menu"));
}

} // namespace vm
