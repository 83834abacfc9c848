/*
 * Builds, multiplies, inverts and applies 4 x 4 float matrices, and derives frustum planes from
 * them. Builders write straight into the caller's matrix, either by filling it with zeros or the
 * identity and then setting the elements that differ, or by assigning all sixteen. Small vector
 * helpers serve the look-at and axis builders, while one shared routine serves the three
 * single-axis rotations. Nothing is remembered between calls. For world-space planes,
 * Frustum_FromMatrix needs the product view x projection, with the view as the first factor.
 */
#include "engine/gfx/base/matrix4.h"

#include <cmath>
#include <cstring>

namespace {

// The vector must have a length above 0: a zero vector divides 0 by 0 and fills all three
// components with NaN.
void Normalise(float v[3]) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
}

void Cross(float out[3], const float a[3], const float b[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Zero(Matrix4* out) {
    std::memset(out->m, 0, sizeof out->m);
}

// Rotation about one axis: identity with the four named elements.
void Rotation(Matrix4* out, float degrees, int c0, int s0, int s1, int c1) {
    const float a = degrees * kDegreesToRadians;
    const float c = std::cos(a), s = std::sin(a);
    // The identity has to come first, since it clears the whole matrix and would wipe out the four
    // elements set below.
    Matrix_Identity(out);
    out->m[c0] = c;
    out->m[s0] = -s;
    out->m[s1] = s;
    out->m[c1] = c;
}

} // namespace

void Matrix_Identity(Matrix4* out) {
    Zero(out);
    out->m[0] = out->m[5] = out->m[10] = out->m[15] = 1.0f;
}

void Matrix_Multiply(Matrix4* out, const Matrix4& a, const Matrix4& b) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[r * 4 + k] * b.m[k * 4 + c];
            // Each element is stored as soon as it is summed, so if out were a or b, later sums
            // would read products in place of factors.
            out->m[r * 4 + c] = sum;
        }
    }
}

// Builds the camera axes from two cross products: x from up and forward, then y from forward and
// x, which makes y perpendicular even when the given up vector is tilted. The two points must
// differ, and up must not be parallel to the view direction, or a zero vector reaches Normalise.
void Matrix_BuildLookAt(Matrix4* out, float fx, float fy, float fz, float tx, float ty, float tz, float ux,
                        float uy, float uz) {
    const float from[3] = {fx, fy, fz};
    float z[3] = {tx - fx, ty - fy, tz - fz};
    float u[3] = {ux, uy, uz};
    float x[3], y[3];
    Normalise(z);
    Normalise(u);
    Cross(x, u, z);
    Normalise(x);
    Cross(y, z, x);
    Normalise(y);
    float* m = out->m;
    // The axes go into the columns, so the rotation part is the inverse of the camera's own
    // orientation.
    m[0] = x[0], m[1] = y[0], m[2] = z[0], m[3] = 0.0f;
    m[4] = x[1], m[5] = y[1], m[6] = z[1], m[7] = 0.0f;
    m[8] = x[2], m[9] = y[2], m[10] = z[2], m[11] = 0.0f;
    // Moves the eye to the origin. From (0, 0, -10) towards the origin with up (0, 1, 0), z is (0,
    // 0, 1) and m14 is 10, so the origin lands 10 units ahead.
    m[12] = -Dot(x, from), m[13] = -Dot(y, from), m[14] = -Dot(z, from), m[15] = 1.0f;
}

void Matrix_BuildOrtho(Matrix4* out, float width, float height, float znear, float zfar) {
    if (width == 0.0f || height == 0.0f || znear == zfar) return Matrix_Identity(out);
    Zero(out);
    out->m[0] = 2.0f / width;
    out->m[5] = 2.0f / height;
    // Maps depth to 0..1: with near 1 and far 5, m10 is 0.25 and m14 is -0.25, so z = 1 gives 0
    // and z = 5 gives 1.
    out->m[10] = 1.0f / (zfar - znear);
    out->m[14] = znear / (znear - zfar);
    out->m[15] = 1.0f;
}

void Matrix_BuildPerspective(Matrix4* out, float width, float height, float znear, float zfar) {
    if (width == 0.0f || height == 0.0f || znear == zfar) return Matrix_Identity(out);
    Zero(out);
    // Width and height are measured on the near plane: x = width / 2 at z = near becomes near, and
    // dividing by w = near gives 1.
    out->m[0] = 2.0f * znear / width;
    out->m[5] = 2.0f * znear / height;
    out->m[10] = zfar / (zfar - znear);
    // Copies z into w, so the later division by w shrinks distant points; m15 stays 0 from the
    // fill.
    out->m[11] = 1.0f;
    // With near 1 and far 5, m10 is 1.25 and m14 is -1.25: z = 5 gives 5, and divided by w = 5
    // that is depth 1.
    out->m[14] = -znear * zfar / (zfar - znear);
}

void Matrix_BuildPerspectiveFov(Matrix4* out, float fov, float aspect, float znear, float zfar) {
    if (fov == 0.0f || aspect == 0.0f || znear == zfar) return Matrix_Identity(out);
    Zero(out);
    // The cotangent of half the angle: a field of view of a quarter turn gives ys = 1, and an
    // aspect of 2 then makes m0 0.5.
    const float ys = 1.0f / std::tan(fov * 0.5f);
    out->m[0] = ys / aspect;
    out->m[5] = ys;
    out->m[10] = zfar / (zfar - znear);
    out->m[11] = 1.0f;
    out->m[14] = -znear * zfar / (zfar - znear);
}

void Matrix_BuildRotationX(Matrix4* out, float degrees) {
    // The indices are the places of cos, -sin, sin and cos in turn, so their order sets the
    // direction of the turn.
    Rotation(out, degrees, 5, 6, 9, 10);
}

void Matrix_BuildRotationY(Matrix4* out, float degrees) {
    // m2 = sin a, m8 = -sin a.
    Rotation(out, degrees, 0, 8, 2, 10);
}

void Matrix_BuildRotationZ(Matrix4* out, float degrees) {
    // At 90 degrees m1 is -1 and m4 is 1, so the point (1, 0, 0) goes to (0, -1, 0).
    Rotation(out, degrees, 0, 1, 4, 5);
}

void Matrix_BuildRotationAxis(Matrix4* out, float axis[3], float degrees) {
    // The formula below holds only for a unit axis, so this must run before x, y and z are read.
    // The axis may not be zero.
    Normalise(axis);
    const float x = axis[0], y = axis[1], z = axis[2];
    const float a = degrees * kDegreesToRadians;
    const float c = std::cos(a), s = std::sin(a), t = 1.0f - c;
    float* m = out->m;
    m[0] = t * x * x + c, m[1] = t * x * y + s * z, m[2] = t * x * z - s * y, m[3] = 0.0f;
    m[4] = t * x * y - s * z, m[5] = t * y * y + c, m[6] = t * y * z + s * x, m[7] = 0.0f;
    m[8] = t * x * z + s * y, m[9] = t * y * z - s * x, m[10] = t * z * z + c, m[11] = 0.0f;
    m[12] = m[13] = m[14] = 0.0f, m[15] = 1.0f;
}

void Matrix_Build(Matrix4* out, float x, float y, float z, float ax, float ay, float az, float sx, float sy,
                  float sz) {
    const float sxa = std::sin(ax), cxa = std::cos(ax);
    const float sya = std::sin(ay), cya = std::cos(ay);
    const float sza = std::sin(az), cza = std::cos(az);
    float* m = out->m;
    // In the row-vector order a point is turned about y, then x, then z. The scales multiply whole
    // columns, so they stretch the already rotated result along the outer axes, and the
    // translation is not scaled.
    m[0] = (cza * cya - sza * sxa * sya) * sx;
    m[1] = (sza * cya + cza * sxa * sya) * sy;
    m[2] = -(sya * cxa) * sz;
    m[3] = 0.0f;
    m[4] = -(sza * cxa) * sx;
    m[5] = cza * cxa * sy;
    m[6] = sxa * sz;
    m[7] = 0.0f;
    m[8] = (sza * sxa * cya + cza * sya) * sx;
    m[9] = (sza * sya - cza * sxa * cya) * sy;
    m[10] = cya * cxa * sz;
    m[11] = 0.0f;
    m[12] = x, m[13] = y, m[14] = z, m[15] = 1.0f;
}

bool Matrix_Inverse(Matrix4* matrix) {
    // a points into the matrix being replaced, so all cofactors are gathered in inv before
    // anything is written back.
    const float* a = matrix->m;
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expands along the first row, reusing the first column of inv. For a diagonal of 2, 2, 2, 1,
    // inv[0] is 4 and det is 8, which gives 0.5 for the first element.
    const float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    if (det == 0.0f) return false;
    for (int i = 0; i < 16; ++i)
        matrix->m[i] = inv[i] / det;
    return true;
}

void Matrix_TransformPoint(const Matrix4& m, float* x, float* y, float* z) {
    // The old coordinates are copied because each output needs all three inputs, and x is
    // overwritten first.
    const float px = *x, py = *y, pz = *z;
    *x = px * m.m[0] + py * m.m[4] + pz * m.m[8] + m.m[12];
    *y = px * m.m[1] + py * m.m[5] + pz * m.m[9] + m.m[13];
    *z = px * m.m[2] + py * m.m[6] + pz * m.m[10] + m.m[14];
}

void Frustum_FromMatrix(FrustumPlanes* out, const Matrix4& m) {
    // Column j is (m_j, m_{4+j}, m_{8+j}, m_{12+j}); sign: +1 adds it to
    // column 3, -1 subtracts it, 0 takes column 2 alone (near).
    static const int kColumn[6] = {0, 0, 1, 1, 2, 2};
    static const float kSign[6] = {1.0f, -1.0f, -1.0f, 1.0f, 0.0f, -1.0f};
    // Each plane restates a clip test such as w + x >= 0 (left) or w - y >= 0 (top) in terms of
    // the untransformed point. Near is z >= 0 because the projections here put near at depth 0.
    for (int p = 0; p < 6; ++p) {
        float* plane = out->plane[p];
        const int j = kColumn[p];
        for (int r = 0; r < 4; ++r) {
            const float column = m.m[r * 4 + j];
            plane[r] = kSign[p] == 0.0f ? column : m.m[r * 4 + 3] + kSign[p] * column;
        }
        // Dividing d as well turns the plane value into a true distance. An orthographic width of
        // 4 gives the left plane (0.5, 0, 0, 1), which becomes (1, 0, 0, 2): inside from x = -2
        // on.
        const float length = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
        for (int r = 0; r < 4; ++r)
            plane[r] /= length;
    }
}
