#pragma once

#include <QByteArray>
#include <QList>

// The ways a peer's bytes may arrive other than in one read: in two reads, cut at every place,
// and one byte per read. A parser must come to the same result for each.
inline QList<QList<QByteArray>> splitReads(const QByteArray &input)
{
    QList<QList<QByteArray>> splits;
    for (qsizetype cut = 1; cut < input.size(); ++cut)
        splits.append({input.left(cut), input.mid(cut)});
    QList<QByteArray> bytes;
    for (char c : input)
        bytes.append(QByteArray(1, c));
    splits.append(bytes);
    return splits;
}
