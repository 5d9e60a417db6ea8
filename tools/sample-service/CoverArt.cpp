/*
 * Draws a song's picture into an RGB image and encodes it as PNG or as JPEG at quality 85,
 * returning empty bytes if encoding fails. All colours come from the first byte of the SHA-1 of
 * the song's id, so equal ids give equal pictures. Each pixel is then chosen by its distance from
 * the image centre: background wash, spindle hole, label or groove.
 */
#include "CoverArt.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QImage>

#include <cmath>

#include "SampleCatalogue.h"

namespace CoverArt {

QByteArray Picture(const TSampleSong& song, EFormat format, int iWidth, int iHeight) {
    const QByteArray hash = QCryptographicHash::hash(song.Id.toUtf8(), QCryptographicHash::Sha1);
    // The byte, 0 to 255, maps onto hues 0 to 358: a byte of 200 gives 72000 / 256 = 281, so the
    // bottom hue is 321 and the label hue 101.
    const int iHue = (static_cast<quint8>(hash[0]) * 360) / 256;
    const QColor top = QColor::fromHsv(iHue, 150, 230);
    const QColor bottom = QColor::fromHsv((iHue + 40) % 360, 200, 120);
    const QColor label = QColor::fromHsv((iHue + 180) % 360, 170, 240);

    QImage image(iWidth, iHeight, QImage::Format_RGB32);
    const double cx = iWidth / 2.0;
    const double cy = iHeight / 2.0;
    const double outer = std::min(iWidth, iHeight) * 0.42;
    for (int y = 0; y < iHeight; ++y) {
        const double t = double(y) / std::max(iHeight - 1, 1);
        const QRgb wash = qRgb(int(top.red() + (bottom.red() - top.red()) * t),
                               int(top.green() + (bottom.green() - top.green()) * t),
                               int(top.blue() + (bottom.blue() - top.blue()) * t));
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < iWidth; ++x) {
            // Distance of the pixel's centre in units of the record's radius: in a 300 by 300
            // image the record spans 126 pixels, the hole 7.56 and the label 45.36.
            const double r = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / outer;
            if (r > 1.0) {
                line[x] = wash;
            } else if (r < 0.06) {
                line[x] = qRgb(20, 20, 24);  // the spindle hole
            } else if (r < 0.36) {
                line[x] = label.rgb();
            } else {
                // Grooves: rings of slightly different black.
                const int iShade = 22 + int(6 * std::sin(r * 90.0));
                line[x] = qRgb(iShade, iShade, iShade + 4);
            }
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const bool bSaved =
        format == EFormat::KPng ? image.save(&buffer, "PNG") : image.save(&buffer, "JPEG", 85);
    return bSaved ? bytes : QByteArray();
}

}  // namespace CoverArt
