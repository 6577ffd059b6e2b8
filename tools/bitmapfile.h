#pragma once

#include <QImage>
#include <QString>
#include <vector>

// Writers for the exact file layouts the program ships. Qt's own writers are
// avoided on purpose: they may pick a smaller bit depth than asked for.
namespace assetgen {

// Uncompressed Windows bitmap, 24 bits per pixel.
bool writeBmp24(const QImage &image, const QString &path);

// Uncompressed Windows bitmap, 8 bits per pixel with a full 256-entry palette.
// The colours are reduced by median cut; pure black always keeps index 0.
bool writeBmp8(const QImage &image, const QString &path);

// Icon file with one 4-bit (16 colour) image per entry; pixels with alpha
// below one half become transparent.
bool writeIco16Colours(const std::vector<QImage> &images, const QString &path);

}  // namespace assetgen
