#pragma once

#include <QByteArrayView>

// The bytes a field name (a token) and a field value may hold, as the HTTP targets check them.
inline bool isTokenByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

// A value may hold a tab; a request target may not.
inline bool isControlByte(char c, bool tabAllowed)
{
    return (uchar(c) < 0x20 && !(tabAllowed && c == '\t')) || c == 0x7f;
}
