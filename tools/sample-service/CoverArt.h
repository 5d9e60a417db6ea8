#pragma once

#include <QByteArray>

struct TSampleSong;

// A song's picture, drawn by the service: a colour wash and a record, in colours of the song's
// own. The same song always gets the same picture.
namespace CoverArt {

enum class EFormat { KPng, KJpeg };

// Empty when the picture could not be encoded.
QByteArray Picture(const TSampleSong& song, EFormat format, int iWidth, int iHeight);

}  // namespace CoverArt
