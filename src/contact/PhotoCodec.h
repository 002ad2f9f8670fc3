#pragma once
// The stored form of a contact photo: base64 of the image bytes in lines of 76.
#include <QByteArray>
#include <QString>

// Base64 of bytes, a CR LF after every full line of 76 characters (also after the
// last one when it is full); a last line ending in "=" padding gets none.
QString photoValueFromBytes(const QByteArray &bytes);

// The photo value of a JPEG file: its own bytes, whole. Fails with a readable reason when
// the file cannot be read, is empty, is not a JPEG image, is cut short, or declares a
// picture far larger than any photo (a decompression bomb). `value` is left alone then.
bool encodePhotoFile(const QString &path, QString *value, QString *error);

// The bytes of a photo value. Every character outside the base64 alphabet (line breaks,
// blanks, "=" and anything else) is skipped; leftover bits at the end are dropped.
QByteArray decodePhotoValue(const QString &value);

// "JPEG", "PNG", "GIF" or "BMP" from the leading magic bytes; empty for anything else.
QString detectImageFormat(const QByteArray &bytes);
