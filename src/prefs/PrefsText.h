#pragma once

#include <QByteArray>
#include <QString>

// prefs.js is UTF-8 as Thunderbird writes it, but a file edited by hand or by an add-on may hold
// bytes that are not. These two functions decode and encode such text without loss: a byte
// that is not part of a valid UTF-8 sequence becomes the lone low surrogate U+DC80 + byte and
// turns back into that byte on the way out, so that rewriting the file never alters bytes we
// did not mean to touch.
QString DecodePrefsBytes(const QByteArray& bytes);
QByteArray EncodePrefsText(const QString& text);
