#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace vcl {

// Decodes a JPEG picture with libjpeg. Anything that is not a complete,
// valid JPEG gives a null image; decoding never ends the program.
QImage DecodeJpeg(const QByteArray& data);

// Reads a JPEG picture from the program's resources (":/logo.jpg") or a
// file; a null image when it is missing or broken.
QImage LoadJpegResource(const QString& qrc_path);

}  // namespace vcl
