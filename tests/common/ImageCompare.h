#pragma once

#include <QImage>
#include <algorithm>
#include <cstdlib>

// The share of pixels that differ visibly between two RGB32 pictures of one
// size: anti-aliasing may differ a little between machines.
inline double DifferentShare(const QImage &A, const QImage &B)
{
    qint64 different = 0;
    for (int y = 0; y < A.height(); ++y) {
        const QRgb *a = reinterpret_cast<const QRgb *>(A.constScanLine(y));
        const QRgb *b = reinterpret_cast<const QRgb *>(B.constScanLine(y));
        for (int x = 0; x < A.width(); ++x) {
            const int d =
                std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                          std::abs(qBlue(a[x]) - qBlue(b[x]))});
            if (d > 48)
                ++different;
        }
    }
    return double(different) / (qint64(A.width()) * A.height());
}
