#pragma once
// The stored form of a contact photo: base64 of the image bytes in lines of 76.
#include <QByteArray>
#include <QString>

// Base64 of bytes, a CR LF after every full line of 76 characters (also after the
// last one when it is full); a last line ending in "=" padding gets none.
QString PhotoValueFromBytes(const QByteArray &bytes);
