// Draws the pictures of the atlas (splash, side-menu and tab glyphs, the
// leather texture of the skin, the seal of the presentation page, the map
// tab's tool pictures) and writes
// them as PNG files below the folder given as the only argument (the
// resources/ folder of the checkout).  The pictures are committed; run this
// again only to change them:
//   cmake --build build --target velmarin_artwork && build/bin/velmarin_artwork resources
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

const QColor kLeather(112, 66, 34);
const QColor kLeatherDark(62, 34, 16);
const QColor kGold(226, 190, 112);
const QColor kInk(70, 40, 18);

QImage Blank(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

bool Save(const QImage& image, const QString& path) {
    if (image.save(path, "PNG")) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

// Grainy brown noise that tiles: every pixel is the base colour shifted by a
// little noise, with a few darker pores.
QImage LeatherTile() {
    QImage tile(128, 128, QImage::Format_ARGB32);
    QRandomGenerator random(1977);
    for (int y = 0; y < tile.height(); ++y)
        for (int x = 0; x < tile.width(); ++x) {
            const int n = int(random.bounded(19)) - 9;
            const int pore = random.bounded(40) == 0 ? -22 : 0;
            tile.setPixelColor(x, y,
                               QColor(qBound(0, kLeather.red() + n + pore, 255),
                                      qBound(0, kLeather.green() + n + pore, 255),
                                      qBound(0, kLeather.blue() + n / 2 + pore, 255)));
        }
    return tile;
}

// A leather label with stitched border, the title and the years, on a
// transparent ground with a soft shadow.
QImage Splash() {
    QImage image = Blank(584, 204);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card(10, 8, 560, 182);
    for (int i = 8; i > 0; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 10));
        p.drawRoundedRect(card.translated(4, 5).adjusted(-i, -i, i, i), 24 + i, 24 + i);
    }
    QPainterPath shape;
    shape.addRoundedRect(card, 24, 24);
    p.fillPath(shape, QBrush(LeatherTile()));
    QRadialGradient light(card.center() - QPointF(90, 50), 420);
    light.setColorAt(0, QColor(255, 230, 190, 70));
    light.setColorAt(1, QColor(0, 0, 0, 90));
    p.fillPath(shape, light);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kGold, 2, Qt::DashLine));
    p.drawRoundedRect(card.adjusted(9, 9, -9, -9), 17, 17);

    QFont title(QStringLiteral("Liberation Serif"), 64, QFont::Bold);
    title.setItalic(true);
    p.setFont(title);
    const QRectF titleBox(card.left(), card.top() + 14, card.width(), 104);
    p.setPen(kLeatherDark);
    p.drawText(titleBox.translated(2, 3), Qt::AlignCenter, QStringLiteral("Velmarin"));
    p.setPen(kGold);
    p.drawText(titleBox, Qt::AlignCenter, QStringLiteral("Velmarin"));
    QFont years(QStringLiteral("Liberation Sans"), 22, QFont::Bold);
    years.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    p.setFont(years);
    const QRectF yearBox(card.left(), card.top() + 118, card.width(), 40);
    p.setPen(kLeatherDark);
    p.drawText(yearBox.translated(1, 2), Qt::AlignCenter, QStringLiteral("1977-2012"));
    p.setPen(QColor(245, 226, 186));
    p.drawText(yearBox, Qt::AlignCenter, QStringLiteral("1977-2012"));
    return image;
}

// A 32 x 32 round badge with a letter: L for local, F for federal.
QImage Badge(const QColor& colour, const QString& letter) {
    QImage image = Blank(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient fill(QPointF(12, 10), 22);
    fill.setColorAt(0, colour.lighter(150));
    fill.setColorAt(1, colour.darker(130));
    p.setBrush(fill);
    p.setPen(QPen(kGold, 2));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    QFont font(QStringLiteral("Liberation Serif"), 15, QFont::Bold);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(2, 2, 28, 28), Qt::AlignCenter, letter);
    return image;
}

// The pictogram of an office drawn into a 24 x 22 box, then mirrored below
// it, fading, as the glyph's reflection (24 x 32 in all).
QImage WithReflection(const QImage& glyph) {
    QImage image = Blank(24, 32);
    QPainter p(&image);
    p.drawImage(0, 0, glyph);
    QImage mirror = glyph.mirrored(false, true).copy(0, 0, 24, 10);
    QPainter m(&mirror);
    m.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    QLinearGradient fade(0, 0, 0, 10);
    fade.setColorAt(0, QColor(0, 0, 0, 90));
    fade.setColorAt(1, QColor(0, 0, 0, 0));
    m.fillRect(mirror.rect(), fade);
    m.end();
    p.drawImage(0, 22, mirror);
    return image;
}

QImage Office(int kind) {
    QImage glyph = Blank(24, 22);
    QPainter p(&glyph);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(kGold);
    switch (kind) {
    case 0: { // town hall: a house with a bell tower
        p.drawRect(QRectF(3, 10, 18, 11));
        QPolygonF roof({QPointF(1, 11), QPointF(12, 3), QPointF(23, 11)});
        p.drawPolygon(roof);
        p.setBrush(kInk);
        p.drawRect(QRectF(10, 14, 4, 7));
        break;
    }
    case 1: { // chamber: a semicircle of seats
        for (int row = 0; row < 3; ++row) {
            const qreal r = 10 - row * 3;
            for (int i = 0; i <= 4; ++i) {
                const qreal a = 3.14159 * i / 4;
                p.drawEllipse(QPointF(12 - r * std::cos(a), 19 - r * std::sin(a)), 1.8, 1.8);
            }
        }
        break;
    }
    case 2: { // presidency: a sash across a shield
        QPainterPath shield;
        shield.moveTo(4, 2);
        shield.lineTo(20, 2);
        shield.lineTo(20, 11);
        shield.quadTo(20, 19, 12, 21);
        shield.quadTo(4, 19, 4, 11);
        shield.closeSubpath();
        p.drawPath(shield);
        p.setPen(QPen(QColor(40, 120, 60), 3));
        p.drawLine(QPointF(6, 4), QPointF(18, 16));
        p.setPen(QPen(QColor(190, 40, 40), 3));
        p.drawLine(QPointF(9, 3), QPointF(20, 14));
        break;
    }
    case 3: { // senate: a portico of columns
        p.drawPolygon(QPolygonF({QPointF(2, 7), QPointF(12, 1), QPointF(22, 7)}));
        for (int i = 0; i < 4; ++i)
            p.drawRect(QRectF(4 + i * 4.5, 8, 2.5, 10));
        p.drawRect(QRectF(2, 18, 20, 3));
        break;
    }
    default: { // governor: a five-pointed star
        QPolygonF star;
        for (int i = 0; i < 10; ++i) {
            const qreal r = i % 2 ? 4.5 : 10.5;
            const qreal a = -3.14159 / 2 + i * 3.14159 / 5;
            star << QPointF(12 + r * std::cos(a), 11.5 + r * std::sin(a));
        }
        p.drawPolygon(star);
        break;
    }
    }
    p.end();
    return WithReflection(glyph);
}

// The close mark of the tabs: a small box with a cross.
QImage CloseMark() {
    QImage image = Blank(16, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(240, 222, 186));
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
    p.setPen(QPen(QColor(150, 30, 20), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5, 5), QPointF(11, 11));
    p.drawLine(QPointF(11, 5), QPointF(5, 11));
    return image;
}

QImage InfoSign() {
    QImage image = Blank(16, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 90, 170));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("Liberation Serif"), 9, QFont::Bold));
    p.drawText(QRectF(1, 1, 14, 14), Qt::AlignCenter, QStringLiteral("i"));
    return image;
}

// The title-bar button: three short rules, the usual sign of a menu.
QImage MenuGlyph() {
    QImage image = Blank(16, 16);
    QPainter p(&image);
    p.setPen(QPen(kGold, 2));
    for (int y : {4, 8, 12})
        p.drawLine(3, y, 13, y);
    return image;
}

// The seal of the presentation page: a gold ring with the state's name.
QImage Seal() {
    QImage image = Blank(160, 160);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QBrush(LeatherTile()));
    p.setPen(QPen(kGold, 5));
    p.drawEllipse(QRectF(6, 6, 148, 148));
    p.setPen(QPen(kGold, 1.5, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(16, 16, 128, 128));
    p.setPen(kGold);
    p.setFont(QFont(QStringLiteral("Liberation Serif"), 17, QFont::Bold));
    p.drawText(QRectF(0, 40, 160, 40), Qt::AlignCenter, QStringLiteral("Quenvaro"));
    p.setFont(QFont(QStringLiteral("Liberation Sans"), 11, QFont::Bold));
    p.drawText(QRectF(0, 80, 160, 30), Qt::AlignCenter, QStringLiteral("1977 · 2012"));
    return image;
}

// --- the map tab's geographic tool bar: 20 x 20 pictures, ink on paper

// A stylised outline of the state, for the layer pictures to divide.
QPainterPath StateOutline() {
    QPainterPath path;
    path.moveTo(2.5, 7);
    path.lineTo(8, 2.5);
    path.lineTo(14, 4);
    path.lineTo(17.5, 9);
    path.lineTo(15, 16);
    path.lineTo(9, 17.5);
    path.lineTo(3.5, 14);
    path.closeSubpath();
    return path;
}

QImage ToolPicture(const std::function<void(QPainter&)>& draw) {
    QImage image = Blank(20, 20);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return image;
}

// The state inside a frame whose corners point outwards: the whole state.
QImage FitPicture() {
    return ToolPicture([](QPainter& p) {
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(240, 222, 186));
        p.drawPath(StateOutline().translated(0, 0));
        p.setPen(QPen(QColor(150, 30, 20), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        for (const QPointF& c :
             {QPointF(1.5, 1.5), QPointF(18.5, 1.5), QPointF(18.5, 18.5), QPointF(1.5, 18.5)}) {
            const qreal dx = c.x() < 10 ? 4.5 : -4.5, dy = c.y() < 10 ? 4.5 : -4.5;
            p.drawPolyline(QPolygonF({QPointF(c.x() + dx, c.y()), c, QPointF(c.x(), c.y() + dy)}));
        }
    });
}

// A tag with two letters: the names on the map.
QImage LabelsPicture() {
    return ToolPicture([](QPainter& p) {
        QPainterPath tag;
        tag.moveTo(1.5, 10);
        tag.lineTo(6, 4.5);
        tag.lineTo(18.5, 4.5);
        tag.lineTo(18.5, 15.5);
        tag.lineTo(6, 15.5);
        tag.closeSubpath();
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(240, 222, 186));
        p.drawPath(tag);
        p.setBrush(kInk);
        p.drawEllipse(QPointF(5.5, 10), 1.1, 1.1);
        QFont font(QStringLiteral("Liberation Sans"), 6, QFont::Bold);
        font.setPixelSize(9);
        p.setFont(font);
        p.drawText(QRectF(7, 4.5, 11.5, 11), Qt::AlignCenter, QStringLiteral("Ab"));
    });
}

// The state divided into a few large parts (districts), many parts
// (municipalities) or a fine mesh (sections).
QImage LayerPicture(int parts) {
    return ToolPicture([parts](QPainter& p) {
        const QPainterPath state = StateOutline();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(226, 190, 112));
        p.drawPath(state);
        p.setClipPath(state);
        p.setPen(QPen(kInk, parts == 2 ? 1.4 : 0.8));
        if (parts == 2) {
            p.drawLine(QPointF(9, 1), QPointF(11, 19));
            p.drawLine(QPointF(10, 9), QPointF(19, 11));
        } else {
            const qreal step = parts == 3 ? 4.0 : 2.5;
            for (qreal x = 1; x < 20; x += step)
                p.drawLine(QPointF(x, 0), QPointF(x + 2, 20));
            for (qreal y = 1; y < 20; y += step)
                p.drawLine(QPointF(0, y + 1), QPointF(20, y));
        }
        p.setClipping(false);
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(state);
    });
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmarin_artwork RESOURCES-FOLDER\n");
        return 1;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    const QString names[] = {QStringLiteral("ayuntamiento"), QStringLiteral("diputados"),
                             QStringLiteral("presidente"), QStringLiteral("senadores"),
                             QStringLiteral("gobernador")};
    bool ok = Save(Splash(), root.filePath(QStringLiteral("app/splash.png"))) &&
              Save(LeatherTile(), root.filePath(QStringLiteral("app/img/leather.png"))) &&
              Save(Badge(QColor(150, 70, 30), QStringLiteral("L")),
                   root.filePath(QStringLiteral("app/img/local.png"))) &&
              Save(Badge(QColor(40, 80, 120), QStringLiteral("F")),
                   root.filePath(QStringLiteral("app/img/federal.png"))) &&
              Save(CloseMark(), root.filePath(QStringLiteral("app/img/cerrar.png"))) &&
              Save(InfoSign(), root.filePath(QStringLiteral("app/img/info.png"))) &&
              Save(MenuGlyph(), root.filePath(QStringLiteral("app/img/menu.png"))) &&
              Save(Seal(), root.filePath(QStringLiteral("docs/sello.png")));
    const std::pair<const char*, QImage> tools[] = {{"encajar", FitPicture()},
                                                    {"etiquetas", LabelsPicture()},
                                                    {"distritos", LayerPicture(2)},
                                                    {"municipios", LayerPicture(3)},
                                                    {"secciones", LayerPicture(4)}};
    for (const auto& [name, picture] : tools)
        ok = ok && Save(picture, root.filePath(QStringLiteral("window/img/%1.png").arg(name)));
    for (int i = 0; i < 5 && ok; ++i)
        ok = Save(Office(i), root.filePath(QStringLiteral("app/img/%1.png").arg(names[i])));
    return ok ? 0 : 1;
}
