// Point and rectangular sources in the half-space after Okada (1992), Internal deformation due to shear
// and tensile faults in a half-space, BSSA 82: a real-source term, an image-source term and the parts
// A, B and C of the paper's tables. Variable names follow the paper.

#include "maps/earth_model.h"

#include "core/math_constants.h"

#include <cmath>

namespace {

constexpr double kTwoPi = 2.0 * kPi;
// Lengths and the cosine of the dip below this count as zero, which lets the later tests compare
// with 0.0 exactly.
constexpr double kSnap = 1e-6;
// Tolerance for counting a point as lying on a fault edge. It is applied to the coordinates before
// they are snapped.
constexpr double kEdge = 1e-12;

// Removes rounding residue, so that a point meant to lie on a fault plane or axis reaches the
// special cases for zero. For example -4e-7 becomes 0, while 2e-6 stays as it is.
double Snapped(double v) {
    return std::fabs(v) < kSnap ? 0.0 : v;
}

void Clear(double out[12]) {
    for (int i = 0; i < 12; ++i)
        out[i] = 0.0;
}

// Adds one source component to what is already in out, so out must be cleared before the first
// component. The common factor 1 / (2 pi) of all the tables is applied here and is therefore
// absent from the du expressions.
void AddScaled(double out[12], const double du[12], double amount) {
    const double f = amount / kTwoPi;
    for (int i = 0; i < 12; ++i)
        out[i] += f * du[i];
}

// ln(R + v), 1 / (R (R + v)) and (2R + v) / (R^3 (R + v)^2) of a corner term; behind the corner, where
// R + v vanishes, -ln(R - v) and zeros.
void EdgeTerms(double r, double v, bool behind, double& logTerm, double& v11, double& v32) {
    // Here r equals -v, so r + v is zero and both the logarithm and the quotients would be
    // infinite. With v = -2 and r = 2 the log term is -ln 4. The caller decides this from snapped
    // values; a test on r + v itself would depend on rounding.
    if (behind) {
        logTerm = -std::log(r - v);
        v11 = 0.0;
        v32 = 0.0;
    } else {
        const double rv = r + v;
        logTerm = std::log(rv);
        v11 = 1.0 / (r * rv);
        // r + rv is 2r + v, and v11 squared supplies the remaining powers. With r = 5 and v = 3:
        // rv = 8, v11 = 1/40 = 0.025 and v32 = 13 * 0.000625 / 5 = 0.001625.
        v32 = (r + rv) * v11 * v11 / r;
    }
}

} // namespace

// Fills c0_, which the geometry and part methods read, so it has to run before them for each new
// medium or dip. The dip is in radians. alphaValue is the paper's medium constant (lambda + mu) /
// (lambda + 2 mu) and must not be zero, because alp3 divides by it.
void QZ_Earth_EHS::SetDipConstants(double alphaValue, double dip) {
    DipConstants& k = c0_;
    // For equal Lamé constants alphaValue is 2/3, which gives alp1 = 1/6, alp2 = 1/3, alp3 = 1/2,
    // alp4 = 1/3 and alp5 = 2/3. alp1 + alp2 is 1/2 for any medium.
    k.alp1 = (1.0 - alphaValue) / 2.0;
    k.alp2 = alphaValue / 2.0;
    k.alp3 = (1.0 - alphaValue) / alphaValue;
    k.alp4 = 1.0 - alphaValue;
    k.alp5 = alphaValue;
    k.sd = std::sin(dip);
    k.cd = std::cos(dip);
    // The cosine of pi / 2 comes out near 6e-17 instead of 0. FaultPartB picks its vertical-fault
    // formulas by cd being exactly zero and otherwise divides by cd squared, so the residue must
    // go. The sine is set to exactly 1 or -1 to match.
    if (std::fabs(k.cd) < kSnap) {
        k.cd = 0.0;
        if (k.sd > 0.0)
            k.sd = 1.0;
        if (k.sd < 0.0)
            k.sd = -1.0;
    }
    k.sdsd = k.sd * k.sd;
    k.cdcd = k.cd * k.cd;
    k.sdcd = k.sd * k.cd;
    // s2d and c2d are the sine and cosine of twice the dip.
    k.s2d = 2.0 * k.sdcd;
    k.c2d = k.cdcd - k.sdsd;
}

// ---- Point source ----

void QZ_Earth_EHS::SetPointGeometry(double xIn, double yIn, double dIn) {
    const DipConstants& k = c0_;
    PointGeometry& g = c1_;
    // Snapping comes first so that a point within 1e-6 of the source on all three axes gives
    // exactly r = 0, the value the caller tests. d is the vertical distance: depth + z for the
    // real source, depth - z for the image.
    const double x = Snapped(xIn);
    const double y = Snapped(yIn);
    const double d = Snapped(dIn);
    // Rotates (y, d) by the dip into p, along the dip direction, and q, normal to the fault plane.
    // A vertical fault gives p = d and q = y; a horizontal one gives p = y and q = -d.
    g.p = y * k.cd + d * k.sd;
    g.q = y * k.sd - d * k.cd;
    // Multiplied out, s is y s2d - d c2d and t is y c2d + d s2d. They are also the y and z
    // derivatives of the product p q, which is why they appear in vy and vz below.
    g.s = g.p * k.sd + g.q * k.cd;
    g.t = g.p * k.cd - g.q * k.sd;
    g.xy = x * y;
    g.x2 = x * x;
    g.y2 = y * y;
    g.d2 = d * d;
    g.r2 = g.x2 + g.y2 + g.d2;
    g.r = std::sqrt(g.r2);
    // Everything below divides by r. After this return the other fields still hold values from an
    // earlier call, so the caller has to check r before using any part.
    if (g.r == 0.0)
        return;
    g.r3 = g.r * g.r2;
    g.r5 = g.r3 * g.r2;
    g.r7 = g.r5 * g.r2;
    // These factors come from differentiating x / r^3 and its like. For x = 3, y = 0, d = 4 (r2 =
    // 25): a3 = -0.08, b3 = 1, c3 = -0.92 and a5 = -0.8. a3 + b3 + c3 is always 0, a handy check
    // after a change.
    g.a3 = 1.0 - 3.0 * g.x2 / g.r2;
    g.a5 = 1.0 - 5.0 * g.x2 / g.r2;
    g.b3 = 1.0 - 3.0 * g.y2 / g.r2;
    g.c3 = 1.0 - 3.0 * g.d2 / g.r2;
    g.qr = 3.0 * g.q / g.r5;
    g.qrx = 5.0 * g.qr * x / g.r2;
    // What remains when a quotient over r^5 is differentiated by y or z: uy and uz belong to q /
    // r^5, vy and vz to p q / r^5, and wy and wz, with a further factor q, to q^2 / r^5. The z
    // forms have plus signs because d falls as z rises for the image source.
    g.uy = k.sd - 5.0 * y * g.q / g.r2;
    g.uz = k.cd + 5.0 * d * g.q / g.r2;
    g.vy = g.s - 5.0 * y * g.p * g.q / g.r2;
    g.vz = g.t + 5.0 * d * g.p * g.q / g.r2;
    g.wy = g.uy + k.sd;
    g.wz = g.uz + k.cd;
}

// Part A for one point source, used for both the real and the image source. out[0..2] is the
// displacement, out[3..5] its x derivative, out[6..8] its y derivative and out[9..11] its z
// derivative. The z derivatives assume d = depth - z; for the real source the caller turns their
// sign. SetPointGeometry must have run with the same x, y and d.
void QZ_Earth_EHS::PointPartA(double x, double y, double d, double pot1, double pot2, double pot3,
                              double pot4, double out[12]) const {
    const DipConstants& k = c0_;
    const PointGeometry& g = c1_;
    const double alp1 = k.alp1, alp2 = k.alp2, sd = k.sd, cd = k.cd, s2d = k.s2d, c2d = k.c2d;
    const double p = g.p, q = g.q, s = g.s, t = g.t, xy = g.xy, x2 = g.x2;
    const double r3 = g.r3, r5 = g.r5, qr = g.qr, qrx = g.qrx;
    const double a3 = g.a3, a5 = g.a5, b3 = g.b3, c3 = g.c3;
    Clear(out);
    double du[12];
    // The source components are independent and simply add up. A zero strength only skips work. du
    // is shared by the four blocks without being cleared, so each block has to set all twelve
    // values before AddScaled.
    if (pot1 != 0.0) { // strike-slip
        du[0] = alp1 * q / r3 + alp2 * x2 * qr;
        du[1] = alp1 * x / r3 * sd + alp2 * xy * qr;
        du[2] = -alp1 * x / r3 * cd + alp2 * x * d * qr;
        // The x derivative of du[0]. a5 stems from differentiating x^2 / r^5, and the remaining 1
        // from differentiating x / r^5.
        du[3] = x * qr * (-alp1 + alp2 * (1.0 + a5));
        du[4] = alp1 * a3 / r3 * sd + alp2 * y * qr * a5;
        du[5] = -alp1 * a3 / r3 * cd + alp2 * d * qr * a5;
        du[6] = alp1 * (sd / r3 - y * qr) + alp2 * 3.0 * x2 / r5 * g.uy;
        du[7] = 3.0 * x / r5 * (-alp1 * y * sd + alp2 * (y * g.uy + q));
        du[8] = 3.0 * x / r5 * (alp1 * y * cd + alp2 * d * g.uy);
        du[9] = alp1 * (cd / r3 + d * qr) + alp2 * 3.0 * x2 / r5 * g.uz;
        du[10] = 3.0 * x / r5 * (alp1 * d * sd + alp2 * y * g.uz);
        du[11] = 3.0 * x / r5 * (-alp1 * d * cd + alp2 * (d * g.uz - q));
        AddScaled(out, du, pot1);
    }
    if (pot2 != 0.0) { // dip-slip
        du[0] = alp2 * x * p * qr;
        // s / r^3 here and t / r^3 in the next line turn the displacement into the y and z axes.
        // For a vertical fault s is d and t is -y.
        du[1] = alp1 * s / r3 + alp2 * y * p * qr;
        du[2] = -alp1 * t / r3 + alp2 * d * p * qr;
        du[3] = alp2 * p * qr * a5;
        du[4] = -alp1 * 3.0 * x * s / r5 - alp2 * y * p * qrx;
        du[5] = alp1 * 3.0 * x * t / r5 - alp2 * d * p * qrx;
        du[6] = alp2 * 3.0 * x / r5 * g.vy;
        du[7] = alp1 * (s2d / r3 - 3.0 * y * s / r5) + alp2 * (3.0 * y / r5 * g.vy + p * qr);
        du[8] = -alp1 * (c2d / r3 - 3.0 * y * t / r5) + alp2 * 3.0 * d / r5 * g.vy;
        du[9] = alp2 * 3.0 * x / r5 * g.vz;
        du[10] = alp1 * (c2d / r3 + 3.0 * d * s / r5) + alp2 * 3.0 * y / r5 * g.vz;
        du[11] = alp1 * (s2d / r3 - 3.0 * d * t / r5) + alp2 * (3.0 * d / r5 * g.vz - p * qr);
        AddScaled(out, du, pot2);
    }
    if (pot3 != 0.0) { // tensile
        // The alp2 terms contain q twice, once through qr, so they keep their sign from one side
        // of the plane to the other.
        du[0] = alp1 * x / r3 - alp2 * x * q * qr;
        du[1] = alp1 * t / r3 - alp2 * y * q * qr;
        du[2] = alp1 * s / r3 - alp2 * d * q * qr;
        du[3] = alp1 * a3 / r3 - alp2 * q * qr * a5;
        du[4] = -alp1 * 3.0 * x * t / r5 + alp2 * y * q * qrx;
        du[5] = -alp1 * 3.0 * x * s / r5 + alp2 * d * q * qrx;
        du[6] = -alp1 * 3.0 * xy / r5 - alp2 * x * qr * g.wy;
        du[7] = alp1 * (c2d / r3 - 3.0 * y * t / r5) - alp2 * (y * g.wy + q) * qr;
        du[8] = alp1 * (s2d / r3 - 3.0 * y * s / r5) - alp2 * d * qr * g.wy;
        du[9] = alp1 * 3.0 * x * d / r5 - alp2 * x * qr * g.wz;
        du[10] = -alp1 * (s2d / r3 - 3.0 * d * t / r5) - alp2 * y * qr * g.wz;
        du[11] = alp1 * (c2d / r3 + 3.0 * d * s / r5) - alp2 * (d * g.wz - q) * qr;
        AddScaled(out, du, pot3);
    }
    if (pot4 != 0.0) { // inflation
        du[0] = -alp1 * x / r3;
        du[1] = -alp1 * y / r3;
        du[2] = -alp1 * d / r3;
        du[3] = -alp1 * a3 / r3;
        du[4] = alp1 * 3.0 * xy / r5;
        du[5] = alp1 * 3.0 * x * d / r5;
        // The inflation field is a gradient, so its mixed derivatives agree in pairs: du[6] equals
        // du[4]. The pairs with z below have the opposite sign because the z derivative is minus
        // the d derivative.
        du[6] = du[4];
        du[7] = -alp1 * b3 / r3;
        du[8] = alp1 * 3.0 * y * d / r5;
        du[9] = -du[5];
        du[10] = -du[8];
        du[11] = alp1 * c3 / r3;
        AddScaled(out, du, pot4);
    }
}

// Part B applies to the image source only and uses the same layout of out as part A. Of the medium
// constants only alp3 enters here. Its terms carry sd, sdcd or sdsd for the first three
// components, so they vanish for a horizontal fault, and those of dip slip vanish for a vertical
// one as well.
void QZ_Earth_EHS::PointPartB(double x, double y, double d, double z, double pot1, double pot2, double pot3,
                              double pot4, double out[12]) const {
    const DipConstants& k = c0_;
    const PointGeometry& g = c1_;
    const double alp3 = k.alp3, sd = k.sd, sdsd = k.sdsd, sdcd = k.sdcd;
    const double p = g.p, q = g.q, xy = g.xy, x2 = g.x2, y2 = g.y2, d2 = g.d2;
    const double r = g.r, r2 = g.r2, r3 = g.r3, r5 = g.r5, qr = g.qr, qrx = g.qrx;
    const double a3 = g.a3, a5 = g.a5, b3 = g.b3, c3 = g.c3;
    // With the image distance d = depth - z this gives the source depth back: depth 10 and z = -3
    // give d = 13 and c = 10. It therefore stays constant when the z derivatives are formed.
    const double c = d + z;
    // Stays above zero because d is positive for the image of a buried source. With a negative d
    // it would vanish straight along the vertical axis, x = y = 0, and d12 to d54 would divide by
    // zero.
    const double rd = r + d;
    const double d12 = 1.0 / (r * rd * rd);
    const double d32 = d12 * (2.0 * r + d) / r2;
    const double d33 = d12 * (3.0 * r + d) / (r2 * rd);
    const double d53 = d12 * (8.0 * r2 + 9.0 * r * d + 3.0 * d2) / (r2 * r2 * rd);
    const double d54 = d12 * (5.0 * r2 + 4.0 * r * d + d2) / r3 * d12;
    // fi1 to fi5 enter the displacements, fj1 to fj4 and fk1 to fk3 their derivatives. fj1 and
    // fj2, for instance, are the x and y derivatives of fi1.
    const double fi1 = y * (d12 - x2 * d33);
    const double fi2 = x * (d12 - y2 * d33);
    // fi2 + fi3 is x / r^3. fj3 and fj4 follow from the x and y derivatives of that same sum, a3 /
    // r^3 and -3xy / r^5, so a change to fi2 has to be carried through to all of them.
    const double fi3 = x / r3 - fi2;
    const double fi4 = -xy * d32;
    const double fi5 = 1.0 / (r * rd) - x2 * d32;
    const double fj1 = -3.0 * xy * (d33 - x2 * d54);
    const double fj2 = 1.0 / r3 - 3.0 * d12 + 3.0 * x2 * y2 * d54;
    const double fj3 = a3 / r3 - fj2;
    const double fj4 = -3.0 * xy / r5 - fj1;
    const double fk1 = -y * (d32 - x2 * d53);
    const double fk2 = -x * (d32 - y2 * d53);
    const double fk3 = -3.0 * x * d / r5 - fk2;
    Clear(out);
    double du[12];
    if (pot1 != 0.0) { // strike-slip
        // The first term is twice the alp2 term of part A with its sign changed and without
        // alphaValue; the rest is the alp3 correction for the free surface.
        du[0] = -x2 * qr - alp3 * fi1 * sd;
        du[1] = -xy * qr - alp3 * fi2 * sd;
        du[2] = -c * x * qr - alp3 * fi4 * sd;
        du[3] = -x * qr * (1.0 + a5) - alp3 * fj1 * sd;
        du[4] = -y * qr * a5 - alp3 * fj2 * sd;
        du[5] = -c * qr * a5 - alp3 * fk1 * sd;
        du[6] = -3.0 * x2 / r5 * g.uy - alp3 * fj2 * sd;
        du[7] = -3.0 * xy / r5 * g.uy - x * qr - alp3 * fj4 * sd;
        du[8] = -3.0 * c * x / r5 * g.uy - alp3 * fk2 * sd;
        // The z derivative of fi1 is -fk1, so the sign of the alp3 term differs from that in
        // du[5].
        du[9] = -3.0 * x2 / r5 * g.uz + alp3 * fk1 * sd;
        du[10] = -3.0 * xy / r5 * g.uz + alp3 * fk2 * sd;
        du[11] = 3.0 * x / r5 * (-c * g.uz + alp3 * y * sd);
        AddScaled(out, du, pot1);
    }
    if (pot2 != 0.0) { // dip-slip
        du[0] = -x * p * qr + alp3 * fi3 * sdcd;
        du[1] = -y * p * qr + alp3 * fi1 * sdcd;
        du[2] = -c * p * qr + alp3 * fi5 * sdcd;
        du[3] = -p * qr * a5 + alp3 * fj3 * sdcd;
        du[4] = y * p * qrx + alp3 * fj1 * sdcd;
        du[5] = c * p * qrx + alp3 * fk3 * sdcd;
        du[6] = -3.0 * x / r5 * g.vy + alp3 * fj1 * sdcd;
        du[7] = -3.0 * y / r5 * g.vy - p * qr + alp3 * fj2 * sdcd;
        du[8] = -3.0 * c / r5 * g.vy + alp3 * fk1 * sdcd;
        du[9] = -3.0 * x / r5 * g.vz - alp3 * fk3 * sdcd;
        du[10] = -3.0 * y / r5 * g.vz - alp3 * fk1 * sdcd;
        du[11] = -3.0 * c / r5 * g.vz + alp3 * a3 / r3 * sdcd;
        AddScaled(out, du, pot2);
    }
    if (pot3 != 0.0) { // tensile
        du[0] = x * q * qr - alp3 * fi3 * sdsd;
        du[1] = y * q * qr - alp3 * fi1 * sdsd;
        du[2] = c * q * qr - alp3 * fi5 * sdsd;
        du[3] = q * qr * a5 - alp3 * fj3 * sdsd;
        du[4] = -y * q * qrx - alp3 * fj1 * sdsd;
        du[5] = -c * q * qrx - alp3 * fk3 * sdsd;
        du[6] = x * qr * g.wy - alp3 * fj1 * sdsd;
        du[7] = qr * (y * g.wy + q) - alp3 * fj2 * sdsd;
        du[8] = c * qr * g.wy - alp3 * fk1 * sdsd;
        du[9] = x * qr * g.wz + alp3 * fk3 * sdsd;
        du[10] = y * qr * g.wz + alp3 * fk1 * sdsd;
        du[11] = c * qr * g.wz - alp3 * a3 / r3 * sdsd;
        AddScaled(out, du, pot3);
    }
    if (pot4 != 0.0) { // inflation
        // The same field as the inflation block of part A, with the factor -alp1 replaced by alp3.
        // The symmetry of the mixed derivatives holds here too.
        du[0] = alp3 * x / r3;
        du[1] = alp3 * y / r3;
        du[2] = alp3 * d / r3;
        du[3] = alp3 * a3 / r3;
        du[4] = -alp3 * 3.0 * xy / r5;
        du[5] = -alp3 * 3.0 * x * d / r5;
        du[6] = du[4];
        du[7] = alp3 * b3 / r3;
        du[8] = -alp3 * 3.0 * y * d / r5;
        du[9] = -du[5];
        du[10] = -du[8];
        du[11] = -alp3 * c3 / r3;
        AddScaled(out, du, pot4);
    }
}

// Part C applies to the image source only. The caller multiplies it by z, so at the surface it
// adds nothing to the displacements or to the x and y derivatives. Its first three values still
// enter the z derivatives there and must be right for z = 0 too.
void QZ_Earth_EHS::PointPartC(double x, double y, double d, double z, double pot1, double pot2, double pot3,
                              double pot4, double out[12]) const {
    const DipConstants& k = c0_;
    const PointGeometry& g = c1_;
    const double alp4 = k.alp4, alp5 = k.alp5, sd = k.sd, cd = k.cd, sdsd = k.sdsd, sdcd = k.sdcd;
    const double s2d = k.s2d, c2d = k.c2d;
    const double p = g.p, q = g.q, s = g.s, t = g.t, xy = g.xy, x2 = g.x2, y2 = g.y2, d2 = g.d2;
    const double r2 = g.r2, r3 = g.r3, r5 = g.r5, qr = g.qr, qrx = g.qrx, a3 = g.a3, a5 = g.a5, c3 = g.c3;
    const double c = d + z;
    const double q2 = q * q;
    const double r7 = r5 * r2;
    // Factors with 7 come from differentiating quotients over r^7, those with 5 from quotients
    // over r^5. For x = 3, y = 0, d = 4: a7 = 1 - 63 / 25 = -1.52 and c5 = 1 - 80 / 25 = -2.2.
    const double a7 = 1.0 - 7.0 * x2 / r2;
    const double b5 = 1.0 - 5.0 * y2 / r2;
    const double b7 = 1.0 - 7.0 * y2 / r2;
    const double c5 = 1.0 - 5.0 * d2 / r2;
    const double c7 = 1.0 - 7.0 * d2 / r2;
    const double d7 = 2.0 - 7.0 * q2 / r2;
    const double qr5 = 5.0 * q / r2;
    const double qr7 = 7.0 * q / r2;
    const double dr5 = 5.0 * d / r2;
    Clear(out);
    double du[12];
    if (pot1 != 0.0) { // strike-slip
        // The alp4 share depends on the horizontal fault direction through cd and sd alone, while
        // the alp5 share grows with the source depth c.
        du[0] = -alp4 * a3 / r3 * cd + alp5 * c * qr * a5;
        du[1] = 3.0 * x / r5 * (alp4 * y * cd + alp5 * c * (sd - y * qr5));
        du[2] = 3.0 * x / r5 * (-alp4 * y * sd + alp5 * c * (cd + d * qr5));
        du[3] = alp4 * 3.0 * x / r5 * (2.0 + a5) * cd - alp5 * c * qrx * (2.0 + a7);
        du[4] = 3.0 / r5 * (alp4 * y * a5 * cd + alp5 * c * (a5 * sd - y * qr5 * a7));
        du[5] = 3.0 / r5 * (-alp4 * y * a5 * sd + alp5 * c * (a5 * cd + d * qr5 * a7));
        du[6] = du[4];
        du[7] = 3.0 * x / r5 * (alp4 * b5 * cd - alp5 * 5.0 * c / r2 * (2.0 * y * sd + q * b7));
        du[8] = 3.0 * x / r5 * (-alp4 * b5 * sd + alp5 * 5.0 * c / r2 * (d * b7 * sd - y * c7 * cd));
        du[9] = 3.0 / r5 * (-alp4 * d * a5 * cd + alp5 * c * (a5 * cd + d * qr5 * a7));
        du[10] = 15.0 * x / r7 * (alp4 * y * d * cd + alp5 * c * (d * b7 * sd - y * c7 * cd));
        du[11] = 15.0 * x / r7 * (-alp4 * y * d * sd + alp5 * c * (2.0 * d * cd - q * c7));
        AddScaled(out, du, pot1);
    }
    if (pot2 != 0.0) { // dip-slip
        du[0] = alp4 * 3.0 * x * t / r5 - alp5 * c * p * qrx;
        // The bracket c2d - 3 y t / r2 is the y derivative of t / r^3 without its r^3, since t
        // changes with y by c2d.
        du[1] = -alp4 / r3 * (c2d - 3.0 * y * t / r2) + alp5 * 3.0 * c / r5 * (s - y * p * qr5);
        du[2] = -alp4 * a3 / r3 * sdcd + alp5 * 3.0 * c / r5 * (t + d * p * qr5);
        du[3] = alp4 * 3.0 * t / r5 * a5 - alp5 * 5.0 * c * p * qr / r2 * a7;
        du[4] = 3.0 * x / r5 * (alp4 * (c2d - 5.0 * y * t / r2) - alp5 * 5.0 * c / r2 * (s - y * p * qr7));
        du[5] = 3.0 * x / r5 * (alp4 * (2.0 + a5) * sdcd - alp5 * 5.0 * c / r2 * (t + d * p * qr7));
        du[6] = du[4];
        du[7] = 3.0 / r5 *
                (alp4 * (2.0 * y * c2d + t * b5) + alp5 * c * (s2d - 10.0 * y * s / r2 - p * qr5 * b7));
        du[8] = 3.0 / r5 * (alp4 * y * a5 * sdcd - alp5 * c * ((3.0 + a5) * c2d + y * p * dr5 * qr7));
        du[9] = 3.0 * x / r5 * (-alp4 * (s2d - t * dr5) - alp5 * 5.0 * c / r2 * (t + d * p * qr7));
        du[10] = 3.0 / r5 *
                 (-alp4 * (d * b5 * c2d + y * c5 * s2d) - alp5 * c * ((3.0 + a5) * c2d + y * p * dr5 * qr7));
        du[11] = 3.0 / r5 * (-alp4 * d * a5 * sdcd - alp5 * c * (s2d - 10.0 * d * t / r2 + p * qr5 * c7));
        AddScaled(out, du, pot2);
    }
    if (pot3 != 0.0) { // tensile
        // Tensile is the one component of this part in which z itself appears, beside c. Its z
        // derivatives in du[9] to du[11] therefore hold extra terms from differentiating that z.
        du[0] = 3.0 * x / r5 * (-alp4 * s + alp5 * (c * q * qr5 - z));
        du[1] = alp4 / r3 * (s2d - 3.0 * y * s / r2) + alp5 * 3.0 / r5 * (c * (t - y + y * q * qr5) - y * z);
        du[2] = -alp4 / r3 * (1.0 - a3 * sdsd) - alp5 * 3.0 / r5 * (c * (s - d + d * q * qr5) - d * z);
        du[3] = -alp4 * 3.0 * s / r5 * a5 + alp5 * (c * qr * qr5 * a7 - 3.0 * z / r5 * a5);
        du[4] = 3.0 * x / r5 *
                (-alp4 * (s2d - 5.0 * y * s / r2) - alp5 * 5.0 / r2 * (c * (t - y + y * q * qr7) - y * z));
        du[5] = 3.0 * x / r5 *
                (alp4 * (1.0 - (2.0 + a5) * sdsd) + alp5 * 5.0 / r2 * (c * (s - d + d * q * qr7) - d * z));
        du[6] = du[4];
        du[7] = 3.0 / r5 *
                (-alp4 * (2.0 * y * s2d + s * b5) -
                 alp5 * (c * (2.0 * sdsd + 10.0 * y * (t - y) / r2 - q * qr5 * b7) + z * b5));
        du[8] = 3.0 / r5 *
                (alp4 * y * (1.0 - a5 * sdsd) + alp5 * (c * (3.0 + a5) * s2d - y * dr5 * (c * d7 + z)));
        du[9] = 3.0 * x / r5 *
                (-alp4 * (c2d + s * dr5) + alp5 * (5.0 * c / r2 * (s - d + d * q * qr7) - 1.0 - z * dr5));
        du[10] = 3.0 / r5 *
                 (alp4 * (d * b5 * s2d - y * c5 * c2d) +
                  alp5 * (c * ((3.0 + a5) * s2d - y * dr5 * d7) - y * (1.0 + z * dr5)));
        du[11] = 3.0 / r5 *
                 (-alp4 * d * (1.0 - a5 * sdsd) -
                  alp5 * (c * (c2d + 10.0 * d * (s - d) / r2 - q * qr5 * c7) + z * (1.0 + c5)));
        AddScaled(out, du, pot3);
    }
    if (pot4 != 0.0) { // inflation
        du[0] = alp4 * 3.0 * x * d / r5;
        // The inflation terms are the d derivatives of x / r^3, y / r^3 and d / r^3 apart from
        // sign. That makes them symmetric again, this time with equal signs in du[9] and du[10].
        du[1] = alp4 * 3.0 * y * d / r5;
        du[2] = alp4 * c3 / r3;
        du[3] = alp4 * 3.0 * d / r5 * a5;
        du[4] = -alp4 * 15.0 * xy * d / r7;
        du[5] = -alp4 * 3.0 * x / r5 * c5;
        du[6] = du[4];
        du[7] = alp4 * 3.0 * d / r5 * b5;
        du[8] = -alp4 * 3.0 * y / r5 * c5;
        du[9] = du[5];
        du[10] = du[8];
        du[11] = alp4 * 3.0 * d / r5 * (2.0 + c5);
        AddScaled(out, du, pot4);
    }
}

// Adds the real source, which would act in an unbounded body, and an image source that frees the
// surface of stress. The result is 0 for a computed point and 1 with out all zero at the source
// itself. c0_ and c1_ are overwritten on the way, so one object cannot serve two calls at the same
// time.
int QZ_Earth_EHS::PointSourceDeformation(double alphaValue, double x, double y, double z, double /*extra*/,
                                         double depth, double dip, double pot1, double pot2, double pot3,
                                         double pot4, double out[12]) {
    // A point above the surface is evaluated 1 mm below it.
    if (z > 0.0)
        z = -0.001;
    double sum[12] = {};
    SetDipConstants(alphaValue, dip);

    double ua[12], ub[12], uc[12];
    // z is negative below the surface, so depth + z is the height difference to the real source:
    // depth 10 and z = -3 give 7.
    double d = depth + z;
    SetPointGeometry(x, y, d);
    // No such test is needed for the image below. With z at most 0 and a source depth above the
    // snapping limit, its distance cannot become zero.
    if (c1_.r == 0.0) {
        Clear(out);
        return 1;
    }
    PointPartA(x, y, d, pot1, pot2, pot3, pot4, ua);
    // Part A enters with a minus sign for the real source. Its z derivatives are written for d =
    // depth - z, while here d grows with z, so their sign changes a second time and ends up
    // positive.
    for (int i = 0; i < 12; ++i)
        sum[i] += i < 9 ? -ua[i] : ua[i];

    d = depth - z;
    // Replaces the real source's geometry in c1_, so everything needed from that source must
    // already be in sum.
    SetPointGeometry(x, y, d);
    PointPartA(x, y, d, pot1, pot2, pot3, pot4, ua);
    PointPartB(x, y, d, z, pot1, pot2, pot3, pot4, ub);
    PointPartC(x, y, d, z, pot1, pot2, pot3, pot4, uc);
    for (int i = 0; i < 12; ++i) {
        double du = ua[i] + ub[i] + z * uc[i];
        // Product rule: the z derivative of z * uc is uc + z * duc / dz. The second term is in the
        // line above, and the first is the displacement row of uc, so elements 9, 10 and 11 take
        // uc[0], uc[1] and uc[2].
        if (i >= 9)
            du += uc[i - 9];
        sum[i] += du;
    }
    for (int i = 0; i < 12; ++i)
        out[i] = sum[i];
    return 0;
}

// ---- Rectangular source ----

void QZ_Earth_EHS::SetFaultGeometry(double xiIn, double etaIn, double qIn, double sinDip, double cosDip) {
    // Geometry of a single fault corner, kept in c2_ until the next corner replaces it. xi is the
    // distance along strike, et along the dip and q normal to the plane. With xi = 3, et = 4 and q
    // = 12, r is 13, x11 = 1 / (13 * 16) and y11 = 1 / (13 * 17).
    FaultGeometry& g = c2_;
    const double xi = Snapped(xiIn);
    const double et = Snapped(etaIn);
    const double q = Snapped(qIn);
    g.xi2 = xi * xi;
    g.et2 = et * et;
    g.q2 = q * q;
    g.r2 = g.xi2 + g.et2 + g.q2;
    g.r = std::sqrt(g.r2);
    g.r3 = g.r * g.r2;
    g.r5 = g.r3 * g.r2;
    // Turns the corner's et and q back into horizontal and vertical distances, the inverse of the
    // rotation that produced p and q.
    g.y = et * cosDip + q * sinDip;
    g.d = et * sinDip - q * cosDip;
    // The angle jumps from -pi/2 to pi/2 as q changes sign next to the fault. On the plane itself
    // zero, the mean of both sides, is taken, which also avoids the division by zero.
    g.tt = q != 0.0 ? std::atan(xi * et / (q * g.r)) : 0.0;
    // On the extension of an edge behind a corner the logarithms take their other branch.
    EdgeTerms(g.r, xi, xi < 0.0 && q == 0.0 && et == 0.0, g.alx, g.x11, g.x32);
    // The same rule along the dip. At most one of the two branches can apply at a corner, as each
    // needs the other coordinate to be zero.
    EdgeTerms(g.r, et, et < 0.0 && q == 0.0 && xi == 0.0, g.ale, g.y11, g.y32);
    // ey and ez are the y and z derivatives of q / r. The f, g and h pairs likewise gather terms
    // shared by the y and z derivatives in the three parts.
    g.ey = sinDip / g.r - g.y * q / g.r3;
    g.ez = cosDip / g.r + g.d * q / g.r3;
    g.fy = g.d / g.r3 + g.xi2 * g.y32 * sinDip;
    g.fz = g.y / g.r3 + g.xi2 * g.y32 * cosDip;
    g.gy = 2.0 * g.x11 * sinDip - g.y * q * g.x32;
    g.gz = 2.0 * g.x11 * cosDip + g.d * q * g.x32;
    g.hy = g.d * q * g.x32 + xi * q * g.y32 * sinDip;
    g.hz = g.y * q * g.x32 + xi * q * g.y32 * cosDip;
}

// Part A at one corner. The value has no meaning alone; the signed sum over the four corners is
// the integral over the rectangle. Within each group of three the values run along strike, up the
// dip and normal to the plane, and the caller rotates the last two. SetFaultGeometry must have run
// for this corner.
void QZ_Earth_EHS::FaultPartA(double xi, double et, double q, double disl1, double disl2, double disl3,
                              double out[12]) const {
    const DipConstants& k = c0_;
    const FaultGeometry& g = c2_;
    const double alp1 = k.alp1, alp2 = k.alp2, sd = k.sd, cd = k.cd;
    const double xi2 = g.xi2, q2 = g.q2, r = g.r, r3 = g.r3, y = g.y, d = g.d, tt = g.tt;
    const double xy = xi * g.y11;
    const double qx = q * g.x11;
    const double qy = q * g.y11;
    Clear(out);
    double du[12];
    if (disl1 != 0.0) { // strike-slip
        // tt / 2 carries the slip itself. Close to the inside of the fault the four signed corner
        // angles add up to 2 pi, so tt / 2 gives pi, and after the division by 2 pi half the slip
        // remains on each side, with opposite signs. Dip slip has the term in du[1] and tensile in
        // du[2].
        du[0] = tt / 2.0 + alp2 * xi * qy;
        du[1] = alp2 * q / r;
        du[2] = alp1 * g.ale - alp2 * q * qy;
        du[3] = -alp1 * qy - alp2 * xi2 * q * g.y32;
        du[4] = -alp2 * xi * q / r3;
        du[5] = alp1 * xy + alp2 * xi * q2 * g.y32;
        // alp1 appears although du[0] holds only alp2, because the derivative of tt / 2 has been
        // merged with the alp2 term using alp1 + alp2 = 1/2.
        du[6] = alp1 * xy * sd + alp2 * xi * g.fy + d / 2.0 * g.x11;
        du[7] = alp2 * g.ey;
        du[8] = alp1 * (cd / r + qy * sd) - alp2 * q * g.fy;
        du[9] = alp1 * xy * cd + alp2 * xi * g.fz + y / 2.0 * g.x11;
        du[10] = alp2 * g.ez;
        du[11] = -alp1 * (sd / r - qy * cd) - alp2 * q * g.fz;
        AddScaled(out, du, disl1);
    }
    if (disl2 != 0.0) { // dip-slip
        du[0] = alp2 * q / r;
        du[1] = tt / 2.0 + alp2 * et * qx;
        // The counterpart of strike slip with et and x11 in the places of xi and y11.
        du[2] = alp1 * g.alx - alp2 * q * qx;
        du[3] = -alp2 * xi * q / r3;
        du[4] = -qy / 2.0 - alp2 * et * q / r3;
        du[5] = alp1 / r + alp2 * q2 / r3;
        du[6] = alp2 * g.ey;
        du[7] = alp1 * d * g.x11 + xy / 2.0 * sd + alp2 * et * g.gy;
        du[8] = alp1 * y * g.x11 - alp2 * q * g.gy;
        du[9] = alp2 * g.ez;
        du[10] = alp1 * y * g.x11 + xy / 2.0 * cd + alp2 * et * g.gz;
        du[11] = -alp1 * d * g.x11 - alp2 * q * g.gz;
        AddScaled(out, du, disl2);
    }
    if (disl3 != 0.0) { // tensile
        // Both logarithms occur here, so the tensile values depend on both corner branches of
        // EdgeTerms.
        du[0] = -alp1 * g.ale - alp2 * q * qy;
        du[1] = -alp1 * g.alx - alp2 * q * qx;
        du[2] = tt / 2.0 - alp2 * (et * qx + xi * qy);
        du[3] = -alp1 * xy + alp2 * xi * q2 * g.y32;
        du[4] = -alp1 / r + alp2 * q2 / r3;
        du[5] = -alp1 * qy - alp2 * q * q2 * g.y32;
        du[6] = -alp1 * (cd / r + qy * sd) - alp2 * q * g.fy;
        du[7] = -alp1 * y * g.x11 - alp2 * q * g.gy;
        du[8] = alp1 * (d * g.x11 + xy * sd) + alp2 * q * g.hy;
        du[9] = alp1 * (sd / r - qy * cd) - alp2 * q * g.fz;
        du[10] = alp1 * d * g.x11 - alp2 * q * g.gz;
        du[11] = alp1 * (y * g.x11 + xy * cd) + alp2 * q * g.hz;
        AddScaled(out, du, disl3);
    }
}

// Part B at one corner of the image fault, with the layout of FaultPartA. It first finds the ai,
// ak and aj terms, whose form depends on whether the fault is vertical, and then combines them for
// each slip component.
void QZ_Earth_EHS::FaultPartB(double xi, double et, double q, double disl1, double disl2, double disl3,
                              double out[12]) const {
    const DipConstants& k = c0_;
    const FaultGeometry& g = c2_;
    const double alp3 = k.alp3, sd = k.sd, cd = k.cd, sdsd = k.sdsd, cdcd = k.cdcd, sdcd = k.sdcd;
    const double xi2 = g.xi2, q2 = g.q2, r = g.r, r3 = g.r3, y = g.y, d = g.d, tt = g.tt;
    // d is the corner's vertical image distance. For a corner below the surface it is positive,
    // which keeps the logarithm and the quotients by rd finite.
    const double rd = r + d;
    const double d11 = 1.0 / (r * rd);
    const double aj2 = xi * y / rd * d11;
    const double aj5 = -(d + y * y / rd) * d11;
    double ai3, ai4, ak1, ak3, aj3, aj6;
    if (cd != 0.0) {
        // The arctangent below divides by xi, so the value directly across from the corner is set
        // apart.
        if (xi == 0.0) {
            ai4 = 0.0;
        } else {
            const double x = std::sqrt(xi2 + q2);
            ai4 = 1.0 / cdcd *
                  (xi / rd * sdcd +
                   2.0 * std::atan((et * (x + q * cd) + x * (r + x) * sd) / (xi * (r + x) * cd)));
        }
        // The numerators here shrink together with the cosine. For a dip of 90 degrees d equals
        // et, so ale and ln(rd) cancel and the quotient would be 0 / 0, hence the separate branch
        // below.
        ai3 = (y * cd / rd - g.ale + sd * std::log(rd)) / cdcd;
        ak1 = xi * (d11 - g.y11 * sd) / cd;
        ak3 = (q * g.y11 - y * d11) / cd;
        aj3 = (ak1 - aj2 * sd) / cd;
        aj6 = (ak3 - aj5 * sd) / cd;
    } else {
        // Vertical fault: the limits of the terms above for cos(dip) -> 0.
        const double rd2 = rd * rd;
        ai3 = (et / rd + y * q / rd2 - g.ale) / 2.0;
        ai4 = xi * y / rd2 / 2.0;
        ak1 = xi * q / rd * d11;
        ak3 = sd / rd * (xi2 * d11 - 1.0);
        aj3 = -xi / rd2 * (q2 * d11 - 0.5);
        aj6 = -y / rd2 * (xi2 * d11 - 0.5);
    }
    const double xy = xi * g.y11;
    // The remaining terms follow from those above and are common to both branches. aj1 needs aj6,
    // and aj4 needs aj3, so both branches have to set all six values before this point.
    const double ai1 = -xi / rd * cd - ai4 * sd;
    const double ai2 = std::log(rd) + ai3 * sd;
    const double ak2 = 1.0 / r + ak3 * sd;
    const double ak4 = xy * cd - ak1 * sd;
    const double aj1 = aj5 * cd - aj6 * sd;
    const double aj4 = -xy - aj2 * cd + aj3 * sd;
    const double qx = q * g.x11;
    const double qy = q * g.y11;
    Clear(out);
    double du[12];
    if (disl1 != 0.0) { // strike-slip
        // The part without alp3 is -2 times the alp2 part of A with alphaValue taken out, and -tt
        // against its tt / 2. The surface terms come with sd, so a horizontal fault has none.
        du[0] = -xi * qy - tt - alp3 * ai1 * sd;
        du[1] = -q / r + alp3 * y / rd * sd;
        du[2] = q * qy - alp3 * ai2 * sd;
        du[3] = xi2 * q * g.y32 - alp3 * aj1 * sd;
        du[4] = xi * q / r3 - alp3 * aj2 * sd;
        du[5] = -xi * q2 * g.y32 - alp3 * aj3 * sd;
        du[6] = -xi * g.fy - d * g.x11 + alp3 * (xy + aj4) * sd;
        du[7] = -g.ey + alp3 * (1.0 / r + aj5) * sd;
        du[8] = q * g.fy - alp3 * (qy - aj6) * sd;
        du[9] = -xi * g.fz - y * g.x11 + alp3 * ak1 * sd;
        du[10] = -g.ez + alp3 * y * d11 * sd;
        du[11] = q * g.fz + alp3 * ak2 * sd;
        AddScaled(out, du, disl1);
    }
    if (disl2 != 0.0) { // dip-slip
        // The surface terms carry sdcd and drop out for horizontal and vertical faults alike.
        du[0] = -q / r + alp3 * ai3 * sdcd;
        du[1] = -et * qx - tt - alp3 * xi / rd * sdcd;
        du[2] = q * qx + alp3 * ai4 * sdcd;
        du[3] = xi * q / r3 + alp3 * aj4 * sdcd;
        du[4] = et * q / r3 + qy + alp3 * aj5 * sdcd;
        du[5] = -q2 / r3 + alp3 * aj6 * sdcd;
        du[6] = -g.ey + alp3 * aj1 * sdcd;
        du[7] = -et * g.gy - xy * sd + alp3 * aj2 * sdcd;
        du[8] = q * g.gy + alp3 * aj3 * sdcd;
        du[9] = -g.ez - alp3 * ak3 * sdcd;
        du[10] = -et * g.gz - xy * cd - alp3 * xi * d11 * sdcd;
        du[11] = q * g.gz - alp3 * ak4 * sdcd;
        AddScaled(out, du, disl2);
    }
    if (disl3 != 0.0) { // tensile
        // The same ai, ak and aj terms as for dip slip, with -sdsd in the place of sdcd.
        du[0] = q * qy - alp3 * ai3 * sdsd;
        du[1] = q * qx + alp3 * xi / rd * sdsd;
        du[2] = et * qx + xi * qy - tt - alp3 * ai4 * sdsd;
        du[3] = -xi * q2 * g.y32 - alp3 * aj4 * sdsd;
        du[4] = -q2 / r3 - alp3 * aj5 * sdsd;
        du[5] = q * q2 * g.y32 - alp3 * aj6 * sdsd;
        du[6] = q * g.fy - alp3 * aj1 * sdsd;
        du[7] = q * g.gy - alp3 * aj2 * sdsd;
        du[8] = -q * g.hy - alp3 * aj3 * sdsd;
        du[9] = q * g.fz + alp3 * ak3 * sdsd;
        du[10] = q * g.gz + alp3 * xi * d11 * sdsd;
        du[11] = -q * g.hz + alp3 * ak4 * sdsd;
        AddScaled(out, du, disl3);
    }
}

// Part C at one corner of the image fault, to be multiplied by z by the caller. As in the point
// source, its first three values are also needed for the z derivatives, even at z = 0.
void QZ_Earth_EHS::FaultPartC(double xi, double et, double q, double z, double disl1, double disl2,
                              double disl3, double out[12]) const {
    const DipConstants& k = c0_;
    const FaultGeometry& g = c2_;
    const double alp4 = k.alp4, alp5 = k.alp5, sd = k.sd, cd = k.cd, sdsd = k.sdsd, cdcd = k.cdcd;
    const double sdcd = k.sdcd;
    const double xi2 = g.xi2, et2 = g.et2, q2 = g.q2, r = g.r, r2 = g.r2, r3 = g.r3, r5 = g.r5;
    const double y = g.y, d = g.d, x11 = g.x11, y11 = g.y11, x32 = g.x32, y32 = g.y32;
    // The depth of this corner. With depth 10, z = -3, a vertical fault and aw2 = 2: et = 13 - 2 =
    // 11, d = 11 and c = 8, the upper edge. It does not change with z.
    const double c = d + z;
    // The next quotient after x11 and x32. It is built from x11, so behind a corner, where
    // EdgeTerms sets x11 to zero, it becomes zero without a test of its own. y53 works the same
    // way.
    const double x53 = (8.0 * r2 + 9.0 * r * xi + 3.0 * xi2) * x11 * x11 * x11 / r2;
    const double y53 = (8.0 * r2 + 9.0 * r * et + 3.0 * et2) * y11 * y11 * y11 / r2;
    const double h = q * cd - z;
    const double z32 = sd / r3 - h * y32;
    const double z53 = 3.0 * sd / r5 - h * y53;
    // y0 is the derivative of xi * y11 along strike, and z0 that of xi * z32. This is how du[3] of
    // strike slip follows from du[0].
    const double y0 = y11 - xi2 * y32;
    const double z0 = z32 - xi2 * z53;
    const double ppy = cd / r3 + q * y32 * sd;
    const double ppz = sd / r3 - q * y32 * cd;
    // qq, qqy and qqz collect what the depth-dependent terms with z32 leave in the derivatives.
    // They are used by strike slip and tensile.
    const double qq = z * y32 + z32 + z0;
    const double qqy = 3.0 * c * d / r5 - qq * sd;
    const double qqz = 3.0 * c * y / r5 - qq * cd + q * y32;
    const double xy = xi * y11;
    const double qy = q * y11;
    const double qr = 3.0 * q / r5;
    const double cdr = (c + d) / r3;
    const double yy0 = y / r3 - y0 * cd;
    Clear(out);
    double du[12];
    if (disl1 != 0.0) { // strike-slip
        // alp4 is 1 - alphaValue and alp5 is alphaValue, so the two shares of the medium always
        // add up to 1.
        du[0] = alp4 * xy * cd - alp5 * xi * q * z32;
        du[1] = alp4 * (cd / r + 2.0 * qy * sd) - alp5 * c * q / r3;
        du[2] = alp4 * qy * cd - alp5 * (c * et / r3 - z * y11 + xi2 * z32);
        du[3] = alp4 * y0 * cd - alp5 * q * z0;
        du[4] = -alp4 * xi * (cd / r3 + 2.0 * q * y32 * sd) + alp5 * c * xi * qr;
        du[5] = -alp4 * xi * q * y32 * cd + alp5 * xi * (3.0 * c * et / r5 - qq);
        du[6] = -alp4 * xi * ppy * cd - alp5 * xi * qqy;
        du[7] = alp4 * 2.0 * (d / r3 - y0 * sd) * sd - y / r3 * cd - alp5 * (cdr * sd - et / r3 - c * y * qr);
        du[8] = -alp4 * q / r3 + yy0 * sd + alp5 * (cdr * cd + c * d * qr - (y0 * cd + q * z0) * sd);
        du[9] = alp4 * xi * ppz * cd - alp5 * xi * qqz;
        du[10] = alp4 * 2.0 * (y / r3 - y0 * cd) * sd + d / r3 * cd - alp5 * (cdr * cd + c * d * qr);
        du[11] = yy0 * cd - alp5 * (cdr * sd - c * y * qr - y0 * sdsd + q * z0 * cd);
        AddScaled(out, du, disl1);
    }
    if (disl2 != 0.0) { // dip-slip
        // c is a constant factor here, so the derivatives below keep it and differentiate only
        // what it multiplies.
        du[0] = alp4 * cd / r - qy * sd - alp5 * c * q / r3;
        du[1] = alp4 * y * x11 - alp5 * c * et * q * x32;
        du[2] = -d * x11 - xy * sd - alp5 * c * (x11 - q2 * x32);
        du[3] = -alp4 * xi / r3 * cd + alp5 * c * xi * qr + xi * q * y32 * sd;
        du[4] = -alp4 * y / r3 + alp5 * c * et * qr;
        du[5] = d / r3 - y0 * sd + alp5 * c / r3 * (1.0 - 3.0 * q2 / r2);
        du[6] = -alp4 * et / r3 + y0 * sdsd - alp5 * (cdr * sd - c * y * qr);
        du[7] = alp4 * (x11 - y * y * x32) - alp5 * c * ((d + 2.0 * q * cd) * x32 - y * et * q * x53);
        // x53 first appears in this derivative because du[1] already contains x32.
        du[8] = xi * ppy * sd + y * d * x32 + alp5 * c * ((y + 2.0 * q * sd) * x32 - y * q2 * x53);
        du[9] = -q / r3 + y0 * sdcd - alp5 * (cdr * cd + c * d * qr);
        du[10] = alp4 * y * d * x32 - alp5 * c * ((y - 2.0 * q * sd) * x32 + d * et * q * x53);
        du[11] = -xi * ppz * sd + x11 - d * d * x32 - alp5 * c * ((d - 2.0 * q * cd) * x32 - d * q2 * x53);
        AddScaled(out, du, disl2);
    }
    if (disl3 != 0.0) { // tensile
        du[0] = -alp4 * (sd / r + qy * cd) - alp5 * (z * y11 - q2 * z32);
        du[1] = alp4 * 2.0 * xy * sd + d * x11 - alp5 * c * (x11 - q2 * x32);
        du[2] = alp4 * (y * x11 + xy * cd) + alp5 * q * (c * et * x32 + xi * z32);
        // The strike derivative of xi * z32 is z0, which together with z32 itself explains the
        // group 2 z32 + z0.
        du[3] = alp4 * xi / r3 * sd + xi * q * y32 * cd + alp5 * xi * (3.0 * c * et / r5 - 2.0 * z32 - z0);
        du[4] = alp4 * 2.0 * y0 * sd - d / r3 + alp5 * c / r3 * (1.0 - 3.0 * q2 / r2);
        du[5] = -alp4 * yy0 - alp5 * (c * et * qr - q * z0);
        du[6] = alp4 * (q / r3 + y0 * sdcd) + alp5 * (z / r3 * cd + c * d * qr - q * z0 * sd);
        du[7] =
            -alp4 * 2.0 * xi * ppy * sd - y * d * x32 + alp5 * c * ((y + 2.0 * q * sd) * x32 - y * q2 * x53);
        du[8] = -alp4 * (xi * ppy * cd - x11 + y * y * x32) +
                alp5 * (c * ((d + 2.0 * q * cd) * x32 - y * et * q * x53) + xi * qqy);
        du[9] = -et / r3 + y0 * cdcd - alp5 * (z / r3 * sd - c * y * qr - y0 * sdsd + q * z0 * cd);
        du[10] = alp4 * 2.0 * xi * ppz * sd - x11 + d * d * x32 -
                 alp5 * c * ((d - 2.0 * q * cd) * x32 - d * q2 * x53);
        du[11] = alp4 * (xi * ppz * cd + y * d * x32) +
                 alp5 * (c * ((y - 2.0 * q * sd) * x32 + d * et * q * x53) + xi * qqz);
        AddScaled(out, du, disl3);
    }
}

// Integrates the source over a rectangle by evaluating the parts at its four corners, for the real
// fault and then for the image. The rectangle reaches al1 backwards and al2 forwards along strike,
// and aw1 down and aw2 up the dip, from a reference point at the given depth. Returns the number
// of corner evaluations that found the point on an edge, 0 elsewhere; out is written either way.
int QZ_Earth_EHS::RectangularFaultDeformation(double alphaValue, double x, double y, double z,
                                              double /*extra*/, double depth, double dip, double al1,
                                              double al2, double aw1, double aw2, double disl1, double disl2,
                                              double disl3, double out[12]) {
    // The formulas hold only in the half-space z <= 0, so a height above ground is replaced by 1
    // mm below it, as for the point source.
    if (z > 0.0)
        z = -0.001;
    double sum[12] = {};
    int edges = 0;
    SetDipConstants(alphaValue, dip);
    const double sd = c0_.sd;
    const double cd = c0_.cd;
    // Distances along strike from the two ends, -al1 and al2, to the point. Both sources share
    // them, since the image differs only in depth.
    const double xis[2] = {x + al1, x - al2};
    double ua[12], ub[12], uc[12], du[12];

    // Real source.
    double d = depth + z;
    double p = y * cd + d * sd;
    double q = y * sd - d * cd;
    c1_.p = p;
    c1_.q = q;
    // True when the point lies between the two ends along strike, ends included. With al1 = al2 =
    // 10 and x = 4 the product is 14 * -6 and so negative.
    const bool stripX = (x + al1) * (x - al2) <= 0.0;
    const bool stripP = (p + aw1) * (p - aw2) <= 0.0;
    for (int k = 1; k <= 2; ++k) {
        const double et = k == 1 ? p + aw1 : p - aw2;
        for (int j = 1; j <= 2; ++j) {
            const double xi = xis[j - 1];
            SetFaultGeometry(xi, et, q, sd, cd);
            // Lines that merely extend an edge are left out by the strip tests. A point inside an
            // edge is counted at both corners of that edge and gives 2; a point exactly on a
            // corner gives 3. Only the real fault is checked.
            if ((stripX && std::fabs(q) <= kEdge && std::fabs(et) <= kEdge) ||
                (stripP && std::fabs(q) <= kEdge && std::fabs(xi) <= kEdge))
                ++edges;
            FaultPartA(xi, et, q, disl1, disl2, disl3, ua);
            for (int i = 0; i < 12; i += 3) {
                // Part A again enters with a minus sign, and its dip and normal values are rotated
                // by the dip into horizontal and vertical ones. The step of three treats the
                // displacement and each derivative row alike.
                du[i] = -ua[i];
                du[i + 1] = -ua[i + 1] * cd + ua[i + 2] * sd;
                du[i + 2] = -ua[i + 1] * sd - ua[i + 2] * cd;
                // The last row holds the z derivatives, whose sign changes because d grows with z
                // for the real source.
                if (i == 9) {
                    du[i] = -du[i];
                    du[i + 1] = -du[i + 1];
                    du[i + 2] = -du[i + 2];
                }
            }
            // Corners (1, 1) and (2, 2) add and the two mixed ones subtract, as in any double
            // integral taken between limits.
            const double sign = j + k == 3 ? -1.0 : 1.0;
            for (int i = 0; i < 12; ++i)
                sum[i] += sign * du[i];
        }
    }

    // Image source.
    d = depth - z;
    // p and q must be formed again, as the image distance depth - z differs from the one used
    // above. The ends along strike and down the dip stay the same.
    p = y * cd + d * sd;
    q = y * sd - d * cd;
    c1_.p = p;
    c1_.q = q;
    for (int k = 1; k <= 2; ++k) {
        const double et = k == 1 ? p + aw1 : p - aw2;
        for (int j = 1; j <= 2; ++j) {
            const double xi = xis[j - 1];
            // Has to come before the three parts for each corner, because they read c2_ and c0_
            // and check nothing.
            SetFaultGeometry(xi, et, q, sd, cd);
            FaultPartA(xi, et, q, disl1, disl2, disl3, ua);
            FaultPartB(xi, et, q, disl1, disl2, disl3, ub);
            FaultPartC(xi, et, q, z, disl1, disl2, disl3, uc);
            for (int i = 0; i < 12; i += 3) {
                du[i] = ua[i] + ub[i] + z * uc[i];
                du[i + 1] = (ua[i + 1] + ub[i + 1] + z * uc[i + 1]) * cd -
                            (ua[i + 2] + ub[i + 2] + z * uc[i + 2]) * sd;
                // In the vertical row z * uc is subtracted, unlike in the two horizontal ones.
                du[i + 2] = (ua[i + 1] + ub[i + 1] - z * uc[i + 1]) * sd +
                            (ua[i + 2] + ub[i + 2] - z * uc[i + 2]) * cd;
                if (i == 9) {
                    // The product rule term of z * uc as in the point source, here rotated by the
                    // dip. The vertical row subtracts it, in line with the minus sign above.
                    du[9] += uc[0];
                    du[10] += uc[1] * cd - uc[2] * sd;
                    du[11] -= uc[1] * sd + uc[2] * cd;
                }
            }
            const double sign = j + k == 3 ? -1.0 : 1.0;
            for (int i = 0; i < 12; ++i)
                sum[i] += sign * du[i];
        }
    }
    for (int i = 0; i < 12; ++i)
        out[i] = sum[i];
    return edges;
}
