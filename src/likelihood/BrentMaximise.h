#pragma once

#include <algorithm>
#include <cmath>

// The maximum of f on [ALo, AHi] by Brent's method (golden sections and
// parabolic steps), started from AX with the known value AF, to within
// ATol. Returns the best point seen; its value in AF. A point is taken only
// when it is strictly better, so the start is kept on a flat function.
template <typename F>
double BrentMaximise(double ALo, double AHi, double AX, double &AF, const F &f, double ATol)
{
    constexpr double golden = 0.3819660112501051;
    double a = ALo, b = AHi;
    double x = AX, w = AX, v = AX;
    double fx = -AF, fw = -AF, fv = -AF; // minimise -f
    double d = 0.0, e = 0.0;
    for (int iteration = 0; iteration < 100; ++iteration) {
        const double m = 0.5 * (a + b);
        const double tol = ATol + 1e-10 * std::fabs(x);
        if (std::fabs(x - m) <= 2.0 * tol - 0.5 * (b - a))
            break;
        bool golden_step = true;
        if (std::fabs(e) > tol) {
            double r = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * r;
            q = 2.0 * (q - r);
            if (q > 0.0)
                p = -p;
            else
                q = -q;
            if (std::fabs(p) < std::fabs(0.5 * q * e) && p > q * (a - x) && p < q * (b - x)) {
                e = d;
                d = p / q;
                const double u = x + d;
                if (u - a < 2.0 * tol || b - u < 2.0 * tol)
                    d = x < m ? tol : -tol;
                golden_step = false;
            }
        }
        if (golden_step) {
            e = (x < m ? b : a) - x;
            d = golden * e;
        }
        const double u =
            std::clamp(std::fabs(d) >= tol ? x + d : x + (d > 0.0 ? tol : -tol), ALo, AHi);
        const double fu = -f(u);
        if (fu < fx) {
            if (u < x)
                b = x;
            else
                a = x;
            v = w;
            fv = fw;
            w = x;
            fw = fx;
            x = u;
            fx = fu;
        } else {
            if (u < x)
                a = u;
            else
                b = u;
            if (fu <= fw || w == x) {
                v = w;
                fv = fw;
                w = u;
                fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u;
                fv = fu;
            }
        }
    }
    AF = -fx;
    return x;
}
