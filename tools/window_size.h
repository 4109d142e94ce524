// The window size a picture tool is given: "WIDTHxHEIGHT" ("800x600").
#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>

inline bool ParseWindowSize(const char* text, QSize* size) {
    const QList<QByteArray> parts = QByteArray(text).split('x');
    if (parts.size() != 2 || parts[0].toInt() <= 0 || parts[1].toInt() <= 0) return false;
    *size = QSize(parts[0].toInt(), parts[1].toInt());
    return true;
}
