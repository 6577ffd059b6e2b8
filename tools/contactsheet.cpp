// A sheet of every picture and icon on grey, so black margins show up.
#include "assetgen.h"

#include <QImageReader>
#include <QPainter>

#include <algorithm>

namespace assetgen {

QImage contactSheet(const QString &assetsDir)
{
    struct Item {
        QString label;
        QImage image;
    };
    std::vector<Item> items;
    // A missing or unreadable bitmap yields a null image of size 0 x 0, which still gets a slot
    // and a label.
    for (const PictureEntry &pic : pictures()) {
        const QString path = assetsDir + "/pictures/" + pic.name + ".bmp";
        items.push_back({pic.name, QImage(path)});
    }
    for (const char *icon : {"setup", "info"}) {
        QImageReader reader(assetsDir + "/icons/" + QString(icon) + ".ico");
        for (int i = 0; i < reader.imageCount(); ++i) {
            reader.jumpToImage(i);
            const QImage img = reader.read();
            // Each icon size is labelled with its width, for example setup 32, and enlarged three
            // times, so 32 becomes 96.
            items.push_back({QString("%1 %2").arg(icon).arg(img.width()), img.scaled(img.size() * 3)});
        }
    }

    const int width = 1500, gap = 14, label = 16;
    int x = gap, y = gap, rowHeight = 0;
    std::vector<QPoint> places;
    for (const Item &item : items) {
        // Starts a new row when the item would cross the right margin; the next row starts below
        // the tallest image plus the label strip.
        if (x + item.image.width() > width - gap) {
            x = gap;
            y += rowHeight + label + gap;
            rowHeight = 0;
        }
        places.emplace_back(x, y);
        // Each slot is at least 90 pixels wide, so labels under small images do not run into the
        // next item.
        x += std::max(item.image.width(), 90) + gap;
        rowHeight = std::max(rowHeight, item.image.height());
    }
    // The height is known only after the layout pass, so the sheet is created afterwards.
    QImage sheet(width, y + rowHeight + label + gap, QImage::Format_RGB32);
    sheet.fill(QColor(70, 74, 82));
    QPainter p(&sheet);
    p.setPen(Qt::white);
    for (std::size_t i = 0; i < items.size(); ++i) {
        p.drawImage(places[i], items[i].image);
        // The label sits 12 pixels below the image, inside the 16-pixel label strip.
        p.drawText(QPointF(places[i].x(), places[i].y() + items[i].image.height() + 12),
                   QString("%1 %2x%3").arg(items[i].label).arg(items[i].image.width()).arg(items[i].image.height()));
    }
    return sheet;
}

}  // namespace assetgen
