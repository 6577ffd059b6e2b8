#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <vector>

namespace assetgen {

struct PictureEntry {
    QString name;  // file name without extension, the control's name
    int bits;      // 8 or 24
    QImage (*draw)();
};

// The 21 show pictures and the setup banner, in the show's table order.
const std::vector<PictureEntry> &pictures();

// Icons, each as a 32 x 32 and a 16 x 16 image.
std::vector<QImage> setupIcon();
std::vector<QImage> infoIcon();

struct SongEntry {
    QString file;
    QByteArray (*compose)();
};

const std::vector<SongEntry> &songs();

// Lays every picture and icon found in the assets folder on one sheet.
QImage contactSheet(const QString &assetsDir);

}  // namespace assetgen
