/*
 * Splits a transform into translation, scale, shear, rotation and perspective and multiplies such
 * factors back together, so that one factor can be blended or replaced by itself. Both uses go
 * through takeApart and putTogether, which must keep to the same conventions. Blending turns the
 * rotation rows into a quaternion and does not blend singular transforms; reading or replacing an
 * angle turns the rows into Euler angles and accepts flattened transforms too. No state is kept
 * between calls.
 */
#include "platform/uikit/detail/TransformMath.h"

#include <algorithm>
#include <cmath>

namespace detail {

namespace {

using Vec3 = std::array<double, 3>;

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double length(const Vec3& a) { return std::sqrt(dot(a, a)); }
Vec3 scaled(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
Vec3 minus(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 plus(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The rows r1, r2, r3 of a rotation (row-vector convention) as a quaternion.
std::array<double, 4> quaternionFromRows(const Vec3& r1, const Vec3& r2, const Vec3& r3) {
    // Column-convention matrix C = transpose of the rows: C[i][j] = r_j[i].
    const double c00 = r1[0], c01 = r2[0], c02 = r3[0];
    const double c10 = r1[1], c11 = r2[1], c12 = r3[1];
    const double c20 = r1[2], c21 = r2[2], c22 = r3[2];
    const double trace = c00 + c11 + c22;
    std::array<double, 4> q;
    // The branches pick a component that is not near zero to divide by. A half turn about z has
    // the diagonal -1, -1, 1 and a trace of -1, so the last branch runs: s is 4 and the result is
    // (0, 0, 1, 0).
    if (trace > 0) {
        const double s = 0.5 / std::sqrt(trace + 1);
        q = {(c21 - c12) * s, (c02 - c20) * s, (c10 - c01) * s, 0.25 / s};
    } else if (c00 > c11 && c00 > c22) {
        const double s = 2 * std::sqrt(1 + c00 - c11 - c22);
        q = {0.25 * s, (c01 + c10) / s, (c02 + c20) / s, (c21 - c12) / s};
    } else if (c11 > c22) {
        const double s = 2 * std::sqrt(1 + c11 - c00 - c22);
        q = {(c01 + c10) / s, 0.25 * s, (c12 + c21) / s, (c02 - c20) / s};
    } else {
        const double s = 2 * std::sqrt(1 + c22 - c00 - c11);
        q = {(c02 + c20) / s, (c12 + c21) / s, 0.25 * s, (c10 - c01) / s};
    }
    return q;
}

// Expects a unit quaternion and does not normalise it; another length would distort the rows. This
// is why slerp normalises its result.
void rowsFromQuaternion(const std::array<double, 4>& q, Vec3* r1, Vec3* r2, Vec3* r3) {
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    // Column-convention C, then rows r_j[i] = C[i][j].
    const double c00 = 1 - 2 * (y * y + z * z), c01 = 2 * (x * y - z * w),
                 c02 = 2 * (x * z + y * w);
    const double c10 = 2 * (x * y + z * w), c11 = 1 - 2 * (x * x + z * z),
                 c12 = 2 * (y * z - x * w);
    const double c20 = 2 * (x * z - y * w), c21 = 2 * (y * z + x * w),
                 c22 = 1 - 2 * (x * x + y * y);
    *r1 = {c00, c10, c20};
    *r2 = {c01, c11, c21};
    *r3 = {c02, c12, c22};
}

std::array<double, 4> slerp(std::array<double, 4> a, std::array<double, 4> b, double t) {
    double d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // A quaternion and its negation are the same rotation, so flipping b when the two point away
    // from each other picks the shorter way round.
    if (d < 0) {
        for (double& v : b) v = -v;
        d = -d;
    }
    double wa, wb;
    if (d > 0.9995) {  // nearly the same: linear is exact enough and avoids 0/0
        wa = 1 - t;
        wb = t;
    } else {
        const double theta = std::acos(std::clamp(d, -1.0, 1.0));
        const double s = std::sin(theta);
        // Halfway from no rotation to 90 degrees about z, d is 0.7071 and theta 45 degrees, so
        // both weights are 0.3827 / 0.7071 = 0.5412 and the result is a turn of 45 degrees.
        wa = std::sin((1 - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    std::array<double, 4> r;
    double norm = 0;
    for (int i = 0; i < 4; ++i) {
        r[i] = a[i] * wa + b[i] * wb;
        norm += r[i] * r[i];
    }
    norm = std::sqrt(norm);
    if (norm > 0)
        for (double& v : r) v /= norm;
    return r;
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }

// Euler angles (x, then y, then z) of rotation rows.
Vec3 eulerFromRows(const Vec3& r1, const Vec3& r2, const Vec3& r3) {
    const double sy = std::clamp(-r1[2], -1.0, 1.0);
    // asin confines y to -90...90 degrees, so angles may read back in another form: 120 degrees
    // about y becomes 60, with half turns about x and z. The rotation is the same.
    const double y = std::asin(sy);
    if (std::fabs(std::cos(y)) > 1e-9) {
        return {std::atan2(r2[2], r3[2]), y, std::atan2(r1[1], r1[0])};
    }
    // With y at a quarter turn, x and z turn about the same axis and only their combination can be
    // told; z is taken as 0 and x carries all of it.
    return {std::atan2(-r3[1], r2[1]), y, 0};
}

// The order of the factors must match eulerFromRows, or an angle that was not replaced would
// change on the way through.
void rowsFromEuler(const Vec3& e, Vec3* r1, Vec3* r2, Vec3* r3) {
    const CATransform3D m = CATransform3D::makeRotation(e[0], 1, 0, 0)
                                .concat(CATransform3D::makeRotation(e[1], 0, 1, 0))
                                .concat(CATransform3D::makeRotation(e[2], 0, 0, 1));
    *r1 = {m.m11, m.m12, m.m13};
    *r2 = {m.m21, m.m22, m.m23};
    *r3 = {m.m31, m.m32, m.m33};
}

// The factors with the rotation as rows, for key paths (Euler angles from them).
struct Factors {
    Vec3 translation{0, 0, 0};
    Vec3 scale{1, 1, 1};
    Vec3 shear{0, 0, 0};
    Vec3 r1{1, 0, 0}, r2{0, 1, 0}, r3{0, 0, 1};
    std::array<double, 4> perspective{0, 0, 0, 1};
};

// Gram-Schmidt over the rows; a zero scale leaves an identity rotation for the
// rows that vanished, so key paths still work on a flattened transform.
Factors takeApart(const CATransform3D& t) {
    Factors p;
    p.translation = {t.m41, t.m42, t.m43};
    p.perspective = {t.m14, t.m24, t.m34, t.m44};
    Vec3 a{t.m11, t.m12, t.m13}, b{t.m21, t.m22, t.m23}, c{t.m31, t.m32, t.m33};
    p.scale[0] = length(a);
    p.r1 = p.scale[0] > 0 ? scaled(a, 1 / p.scale[0]) : Vec3{1, 0, 0};
    // The part of b along r1 becomes shear and only the rest counts as scale. For the rows (2, 0,
    // 0) and (1, 3, 0), xy is 1, b becomes (0, 3, 0), the y scale is 3 and the xy shear 1/3.
    double xy = dot(p.r1, b);
    b = minus(b, scaled(p.r1, xy));
    p.scale[1] = length(b);
    p.r2 = p.scale[1] > 0 ? scaled(b, 1 / p.scale[1]) : Vec3{0, 1, 0};
    double xz = dot(p.r1, c);
    c = minus(c, scaled(p.r1, xz));
    double yz = dot(p.r2, c);
    c = minus(c, scaled(p.r2, yz));
    p.scale[2] = length(c);
    p.r3 = p.scale[2] > 0 ? scaled(c, 1 / p.scale[2]) : cross(p.r1, p.r2);
    // Shears are stored relative to the scale of their own row, since putTogether multiplies by it
    // after adding them. A zero scale gives a zero shear instead of a division by zero.
    p.shear = {p.scale[1] > 0 ? xy / p.scale[1] : 0, p.scale[2] > 0 ? xz / p.scale[2] : 0,
               p.scale[2] > 0 ? yz / p.scale[2] : 0};
    if (dot(p.r1, cross(p.r2, p.r3)) < 0) {  // a mirror: keep the rotation proper
        // Negating all scales and all axes leaves the rows that putTogether builds unchanged.
        // Flipping x alone therefore comes out as three scales of -1 and a half turn about x.
        for (double& s : p.scale) s = -s;
        p.r1 = scaled(p.r1, -1);
        p.r2 = scaled(p.r2, -1);
        p.r3 = scaled(p.r3, -1);
    }
    return p;
}

// The scale multiplies shear and axis together: an xy shear of 1/3 and a y scale of 3 on unrotated
// axes give the row (1, 3, 0), and raising the scale to 6 gives (2, 6, 0).
CATransform3D putTogether(const Factors& p) {
    const Vec3 r1 = scaled(p.r1, p.scale[0]);
    const Vec3 r2 = scaled(plus(scaled(p.r1, p.shear[0]), p.r2), p.scale[1]);
    const Vec3 r3 =
        scaled(plus(plus(scaled(p.r1, p.shear[1]), scaled(p.r2, p.shear[2])), p.r3), p.scale[2]);
    CATransform3D t;
    t.m11 = r1[0], t.m12 = r1[1], t.m13 = r1[2], t.m14 = p.perspective[0];
    t.m21 = r2[0], t.m22 = r2[1], t.m23 = r2[2], t.m24 = p.perspective[1];
    t.m31 = r3[0], t.m32 = r3[1], t.m33 = r3[2], t.m34 = p.perspective[2];
    t.m41 = p.translation[0], t.m42 = p.translation[1], t.m43 = p.translation[2];
    t.m44 = p.perspective[3];
    return t;
}

}  // namespace

bool decompose(const CATransform3D& t, DecomposedTransform* out) {
    const Factors p = takeApart(t);
    // Compared with zero rather than tested for sign, because a mirrored transform has three
    // negative scales. On failure out is left untouched.
    if (p.scale[0] == 0 || p.scale[1] == 0 || p.scale[2] == 0) return false;
    out->translation = p.translation;
    out->scale = p.scale;
    out->shear = p.shear;
    out->perspective = p.perspective;
    out->quaternion = quaternionFromRows(p.r1, p.r2, p.r3);
    return true;
}

CATransform3D recompose(const DecomposedTransform& d) {
    Factors p;
    p.translation = d.translation;
    p.scale = d.scale;
    p.shear = d.shear;
    p.perspective = d.perspective;
    rowsFromQuaternion(d.quaternion, &p.r1, &p.r2, &p.r3);
    return putTogether(p);
}

CATransform3D interpolate(const CATransform3D& a, const CATransform3D& b, double fraction) {
    DecomposedTransform da, db;
    if (!decompose(a, &da) || !decompose(b, &db)) return fraction < 0.5 ? a : b;
    DecomposedTransform r;
    // Between an unmirrored and a mirrored transform the scales pass through zero, as from 1 to -1
    // at the half-way point. That is allowed, because recompose only multiplies by them.
    for (int i = 0; i < 3; ++i) {
        r.translation[i] = lerp(da.translation[i], db.translation[i], fraction);
        r.scale[i] = lerp(da.scale[i], db.scale[i], fraction);
        r.shear[i] = lerp(da.shear[i], db.shear[i], fraction);
    }
    for (int i = 0; i < 4; ++i)
        r.perspective[i] = lerp(da.perspective[i], db.perspective[i], fraction);
    r.quaternion = slerp(da.quaternion, db.quaternion, fraction);
    return recompose(r);
}

bool parseTransformComponent(std::string_view name, TransformComponent* out) {
    struct Entry {
        std::string_view name;
        TransformComponent component;
    };
    static constexpr Entry kEntries[] = {
        {"scale", TransformComponent::Scale},
        {"scale.x", TransformComponent::ScaleX},
        {"scale.y", TransformComponent::ScaleY},
        {"scale.z", TransformComponent::ScaleZ},
        {"rotation", TransformComponent::RotationZ},
        {"rotation.x", TransformComponent::RotationX},
        {"rotation.y", TransformComponent::RotationY},
        {"rotation.z", TransformComponent::RotationZ},
        {"translation.x", TransformComponent::TranslationX},
        {"translation.y", TransformComponent::TranslationY},
        {"translation.z", TransformComponent::TranslationZ},
    };
    for (const Entry& e : kEntries) {
        if (e.name == name) {
            *out = e.component;
            return true;
        }
    }
    return false;
}

double transformComponent(const CATransform3D& t, TransformComponent c) {
    const Factors p = takeApart(t);
    switch (c) {
        case TransformComponent::ScaleX:
            return p.scale[0];
        case TransformComponent::ScaleY:
            return p.scale[1];
        case TransformComponent::ScaleZ:
            return p.scale[2];
        case TransformComponent::Scale:
            return (p.scale[0] + p.scale[1] + p.scale[2]) / 3;
        case TransformComponent::TranslationX:
            return p.translation[0];
        case TransformComponent::TranslationY:
            return p.translation[1];
        case TransformComponent::TranslationZ:
            return p.translation[2];
        case TransformComponent::RotationX:
        case TransformComponent::RotationY:
        case TransformComponent::RotationZ: {
            const Vec3 e = eulerFromRows(p.r1, p.r2, p.r3);
            // The index works because RotationX, RotationY and RotationZ follow each other in this
            // order in the enum; withTransformComponent relies on it too.
            return e[static_cast<int>(c) - static_cast<int>(TransformComponent::RotationX)];
        }
    }
    return 0;
}

CATransform3D withTransformComponent(const CATransform3D& t, TransformComponent c, double value) {
    // Works from the matrix alone, so factors lost in it are not remembered: once the x scale has
    // been set to 0, the next call finds an empty x row and starts from the axis (1, 0, 0).
    Factors p = takeApart(t);
    switch (c) {
        case TransformComponent::ScaleX:
            p.scale[0] = value;
            break;
        case TransformComponent::ScaleY:
            p.scale[1] = value;
            break;
        case TransformComponent::ScaleZ:
            p.scale[2] = value;
            break;
        case TransformComponent::Scale:
            p.scale = {value, value, value};
            break;
        case TransformComponent::TranslationX:
            p.translation[0] = value;
            break;
        case TransformComponent::TranslationY:
            p.translation[1] = value;
            break;
        case TransformComponent::TranslationZ:
            p.translation[2] = value;
            break;
        case TransformComponent::RotationX:
        case TransformComponent::RotationY:
        case TransformComponent::RotationZ: {
            // The rows mix all three angles, so the other two are read back and kept while one is
            // replaced.
            Vec3 e = eulerFromRows(p.r1, p.r2, p.r3);
            e[static_cast<int>(c) - static_cast<int>(TransformComponent::RotationX)] = value;
            rowsFromEuler(e, &p.r1, &p.r2, &p.r3);
            break;
        }
    }
    return putTogether(p);
}

}  // namespace detail
