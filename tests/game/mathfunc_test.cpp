// Vector and matrix library: results to the bit where the rounding steps matter (normalise,
// projection), geometry (rotation senses, camera placement) elsewhere.
#include "mathfunc.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

uint32_t Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}
float FromBits(uint32_t u) {
    return std::bit_cast<float>(u);
}

constexpr float kHalfPi = 1.57079632679f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void Set(ps2Samp0FVECTOR v, float x, float y, float z, float w) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = w;
}

void ExpectVectorNear(const ps2Samp0FVECTOR v, float x, float y, float z, float w) {
    EXPECT_NEAR(v[0], x, 1e-5f);
    EXPECT_NEAR(v[1], y, 1e-5f);
    EXPECT_NEAR(v[2], z, 1e-5f);
    EXPECT_NEAR(v[3], w, 1e-5f);
}

TEST(MathVector, ComponentOperationsAllowTheOutputToBeAnInput) {
    ps2Samp0FVECTOR a, b;
    Set(a, 1, 2, 3, 4);
    Set(b, 10, 20, 30, 40);
    ps2Samp0AddVector(a, a, b);
    ExpectVectorNear(a, 11, 22, 33, 44);
    ps2Samp0SubVector(a, a, b);
    ExpectVectorNear(a, 1, 2, 3, 4);
    ps2Samp0MulVector(a, a, b);
    ExpectVectorNear(a, 10, 40, 90, 160);
    ps2Samp0ScaleVector(a, a, 0.5f);
    ExpectVectorNear(a, 5, 20, 45, 80);
    // w takes no part in the inner product.
    EXPECT_EQ(ps2Samp0InnerProduct(a, b), 5 * 10 + 20 * 20 + 45 * 30);
}

TEST(MathVector, OuterProductFollowsTheRightHandRuleWithWZero) {
    ps2Samp0FVECTOR x, y, z;
    Set(x, 1, 0, 0, 7);
    Set(y, 0, 1, 0, 7);
    ps2Samp0OuterProduct(z, x, y);
    ExpectVectorNear(z, 0, 0, 1, 0);
    ps2Samp0OuterProduct(z, y, x);
    ExpectVectorNear(z, 0, 0, -1, 0);
    // An aliased output still gets the cross product.
    ps2Samp0OuterProduct(x, x, y);
    ExpectVectorNear(x, 0, 0, 1, 0);
}

TEST(MathVector, NormalizeRoundsTheReciprocalOnceToFloat) {
    struct Case {
        float x, y, z;
        uint32_t rx;  // bits of the result's x
    };
    // The last two come out one unit lower when the square root or the reciprocal is taken in
    // single precision.
    const Case cases[] = {
        {3.0f, 0.0f, 4.0f, 0x3f19999a},
        {FromBits(0xc0a7b3e0), FromBits(0x3f627421), FromBits(0xc0267517), 0xbf62bc68},
        {FromBits(0x40050485), FromBits(0x4020ec07), FromBits(0xc10b07e0), 0x3e654d23},
    };
    for (const Case& c : cases) {
        ps2Samp0FVECTOR in, out;
        Set(in, c.x, c.y, c.z, 7.0f);
        ps2Samp0Normalize(out, in);
        EXPECT_EQ(Bits(out[0]), c.rx) << c.x;
        EXPECT_EQ(out[3], 7.0f);
    }
    ps2Samp0FVECTOR v;
    Set(v, 3, 0, 4, 7);
    ps2Samp0Normalize(v, v);
    EXPECT_EQ(Bits(v[0]), 0x3f19999au);
    EXPECT_EQ(Bits(v[2]), 0x3f4ccccdu);
}

TEST(MathVector, NormalizeLeavesTheOutputAloneForZeroOrNaNLength) {
    const float inputs[][4] = {{0, 0, 0, 5}, {kNaN, 1, 1, 1}, {1, kNaN, 1, 1}, {1, 1, kNaN, 1}};
    for (const auto& in : inputs) {
        ps2Samp0FVECTOR src, out;
        Set(src, in[0], in[1], in[2], in[3]);
        Set(out, -9, -8, -7, -6);
        ps2Samp0Normalize(out, src);
        EXPECT_EQ(out[0], -9);
        EXPECT_EQ(out[1], -8);
        EXPECT_EQ(out[2], -7);
        EXPECT_EQ(out[3], -6);
    }
}

TEST(MathVector, ClampLimitsEachComponentAndPassesNaN) {
    ps2Samp0FVECTOR v;
    Set(v, -1.0f, 0.5f, 300.0f, kNaN);
    ps2Samp0ClampVector(v, v, 0.0f, 255.0f);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[1], 0.5f);
    EXPECT_EQ(v[2], 255.0f);
    EXPECT_TRUE(std::isnan(v[3]));
}

TEST(MathVector, IntegerConversionTruncatesTowardZero) {
    ps2Samp0FVECTOR f;
    ps2Samp0IVECTOR i;
    Set(f, 2.9f, -2.9f, -0.5f, 7.0f);
    ps2Samp0FTOI0Vector(i, f);
    EXPECT_EQ(i[0], 2);
    EXPECT_EQ(i[1], -2);
    EXPECT_EQ(i[2], 0);
    EXPECT_EQ(i[3], 7);
    ps2Samp0ITOF0Vector(f, i);
    ExpectVectorNear(f, 2, -2, 0, 7);
    // Beyond the integer range the result saturates; NaN gives 0 (no undefined conversion).
    Set(f, 1e20f, -1e20f, kNaN, INFINITY);
    ps2Samp0FTOI0Vector(i, f);
    EXPECT_EQ(i[0], std::numeric_limits<int>::max());
    EXPECT_EQ(i[1], std::numeric_limits<int>::min());
    EXPECT_EQ(i[2], 0);
    EXPECT_EQ(i[3], std::numeric_limits<int>::max());
}

TEST(MathMatrix, ProductAppliesTheRightMatrixFirst) {
    // scale * translate moves first, then scales the moved point.
    ps2Samp0FMATRIX scale, trans, m;
    ps2Samp0FVECTOR t, p, out;
    ps2Samp0UnitMatrix(scale);
    scale[0][0] = 2;
    scale[1][1] = 2;
    scale[2][2] = 2;
    Set(t, 1, 2, 3, 0);
    ps2Samp0UnitMatrix(trans);
    ps2Samp0TransMatrix(trans, trans, t);
    ps2Samp0MulMatrix(m, scale, trans);
    Set(p, 1, 1, 1, 1);
    ps2Samp0ApplyMatrix(out, m, p);
    ExpectVectorNear(out, 4, 6, 8, 1);
    // The same with the output aliasing an input, matrix and vector alike.
    ps2Samp0MulMatrix(scale, scale, trans);
    ps2Samp0ApplyMatrix(p, scale, p);
    ExpectVectorNear(p, 4, 6, 8, 1);
}

TEST(MathMatrix, TransposeAndTranslationColumn) {
    ps2Samp0FMATRIX m;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            m[i][j] = float(4 * i + j);
        }
    }
    ps2Samp0TransposeMatrix(m, m);
    EXPECT_EQ(m[0][1], 4);
    EXPECT_EQ(m[1][0], 1);
    EXPECT_EQ(m[3][2], 11);

    // tv.w lands on m[3][3] too.
    ps2Samp0FVECTOR tv;
    Set(tv, 5, 6, 7, 1);
    ps2Samp0UnitMatrix(m);
    ps2Samp0TransMatrix(m, m, tv);
    EXPECT_EQ(m[0][3], 5);
    EXPECT_EQ(m[1][3], 6);
    EXPECT_EQ(m[2][3], 7);
    EXPECT_EQ(m[3][3], 2);
}

TEST(MathMatrix, InverseUndoesARigidMotionAndIgnoresTheBottomRow) {
    ps2Samp0FMATRIX m, inv, product;
    ps2Samp0FVECTOR rot, tv;
    Set(rot, 0.3f, -1.1f, 2.0f, 0);
    Set(tv, 5, -6, 7, 0);
    ps2Samp0UnitMatrix(m);
    ps2Samp0RotMatrix(m, m, rot);
    ps2Samp0TransMatrix(m, m, tv);
    m[3][0] = 99;  // not read
    ps2Samp0InversMatrix(inv, m);
    m[3][0] = 0;
    ps2Samp0MulMatrix(product, inv, m);
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            EXPECT_NEAR(product[i][j], i == j ? 1.0f : 0.0f, 1e-5f) << i << "," << j;
        }
    }
}

TEST(MathRotation, SensesOfTheSingleAxisRotations) {
    struct Case {
        void (*rotate)(ps2Samp0FMATRIX, const ps2Samp0FMATRIX, float);
        float in[4];
        float out[4];
    };
    const Case cases[] = {
        {ps2Samp0RotMatrixX, {0, 1, 0, 1}, {0, 0, 1, 1}},
        {ps2Samp0RotMatrixY, {1, 0, 0, 1}, {0, 0, 1, 1}},  // +x toward +z
        {ps2Samp0RotMatrixY, {0, 0, 1, 1}, {-1, 0, 0, 1}},
        {ps2Samp0RotMatrixZ, {1, 0, 0, 1}, {0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        ps2Samp0FMATRIX m;
        ps2Samp0FVECTOR in, out;
        ps2Samp0UnitMatrix(m);
        c.rotate(m, m, kHalfPi);
        Set(in, c.in[0], c.in[1], c.in[2], c.in[3]);
        ps2Samp0ApplyMatrix(out, m, in);
        ExpectVectorNear(out, c.out[0], c.out[1], c.out[2], c.out[3]);
    }
}

TEST(MathRotation, RotMatrixTurnsAboutZThenYThenX) {
    ps2Samp0FMATRIX start, expected, m;
    ps2Samp0FVECTOR rot;
    ps2Samp0UnitMatrix(start);
    start[0][3] = 3;  // a non-identity start shows that it is multiplied on the right
    Set(rot, 0.4f, -0.7f, 1.3f, 99.0f);
    ps2Samp0RotMatrixZ(expected, start, rot[2]);
    ps2Samp0RotMatrixY(expected, expected, rot[1]);
    ps2Samp0RotMatrixX(expected, expected, rot[0]);
    ps2Samp0RotMatrix(m, start, rot);
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            EXPECT_EQ(Bits(m[i][j]), Bits(expected[i][j])) << i << "," << j;
        }
    }
}

TEST(MathCamera, DefaultCameraIsTheIdentityMovedBack) {
    ps2Samp0FVECTOR p, zd, yd;
    Set(p, 0, 0, -100, 0);
    Set(zd, 0, 0, 1, 1);
    Set(yd, 0, 1, 0, 1);
    ps2Samp0FMATRIX m;
    ps2Samp0CameraMatrix(m, p, zd, yd);
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            float want = i == j ? 1.0f : 0.0f;
            if (i == 2 && j == 3) {
                want = 100.0f;
            }
            EXPECT_EQ(m[i][j], want) << i << "," << j;
        }
    }
}

TEST(MathCamera, ViewAlongTheVerticalKeepsTheIdentityXAxis) {
    // yd parallel to zd: the x axis has no length, row 0 stays (1, 0, 0) and row 1 is
    // z x (1, 0, 0). zd need not be a unit vector.
    ps2Samp0FVECTOR p, zd, yd;
    Set(p, 0, 0, 0, 0);
    Set(zd, 0, 0, 2, 1);
    Set(yd, 0, 0, 5, 1);
    ps2Samp0FMATRIX m;
    ps2Samp0CameraMatrix(m, p, zd, yd);
    ExpectVectorNear(m[0], 1, 0, 0, 0);
    ExpectVectorNear(m[1], 0, 1, 0, 0);
    ExpectVectorNear(m[2], 0, 0, 1, 0);
}

TEST(MathCamera, RotatedCameraOrbitsTheOriginTurningAboutXFirst) {
    // From (0, 0, -100), a quarter turn about X takes the camera to (0, 100, 0), and the
    // quarter turn about Y that follows leaves it there. Turning about Y first would put it at
    // (100, 0, 0) instead.
    ps2Samp0FVECTOR p, zd, yd, rot, at, origin, out;
    Set(p, 0, 0, -100, 0);
    Set(zd, 0, 0, 1, 1);
    Set(yd, 0, 1, 0, 1);
    Set(rot, kHalfPi, kHalfPi, 0, 0);
    ps2Samp0FMATRIX m;
    ps2Samp0RotCameraMatrix(m, p, zd, yd, rot);
    Set(at, 0, 100, 0, 1);
    ps2Samp0ApplyMatrix(out, m, at);
    EXPECT_NEAR(out[0], 0, 1e-3f);
    EXPECT_NEAR(out[1], 0, 1e-3f);
    EXPECT_NEAR(out[2], 0, 1e-3f);
    // The camera still looks at the world origin.
    Set(origin, 0, 0, 0, 1);
    ps2Samp0ApplyMatrix(out, m, origin);
    EXPECT_NEAR(out[0], 0, 1e-3f);
    EXPECT_NEAR(out[1], 0, 1e-3f);
    EXPECT_NEAR(out[2], 100, 1e-3f);
}

TEST(MathProjection, ViewScreenMatrixBitsAndDepthRange) {
    struct Case {
        float zmin, zmax, nearz, farz;
        uint32_t cz, az;
    };
    // The second case comes out one unit lower in az when the whole expression is evaluated
    // in double precision.
    const Case cases[] = {
        {1.0f, 16777215.0f, 1.0f, 65536.0f, 0xc37f00fe, 0x4b80007f},
        {1.0f, FromBits(0x447a1333), FromBits(0x3fd9999a), FromBits(0x43a6a666), 0xc083f031,
         0x44d5709f},
    };
    for (const Case& c : cases) {
        ps2Samp0FMATRIX m;
        ps2Samp0ViewScreenMatrix(m, 512.0f, 1.0f, 0.5f, 2048.0f, 1024.0f, c.zmin, c.zmax, c.nearz,
                                 c.farz);
        const float rows[4][4] = {{512.0f, 0, 2048.0f, 0},
                                  {0, 256.0f, 1024.0f, 0},
                                  {0, 0, FromBits(c.cz), FromBits(c.az)},
                                  {0, 0, 1, 0}};
        for (int i = 0; i < 4; i++) {
            for (int j = 0; j < 4; j++) {
                EXPECT_EQ(Bits(m[i][j]), Bits(rows[i][j])) << i << "," << j;
            }
        }
    }
    // Depth is zmax at the near plane and zmin at the far one.
    ps2Samp0FMATRIX m;
    ps2Samp0ViewScreenMatrix(m, 512.0f, 1.0f, 1.0f, 2048.0f, 2048.0f, 1.0f, 16777215.0f, 1.0f,
                             65536.0f);
    ps2Samp0FVECTOR near, far;
    ps2Samp0IVECTOR out;
    Set(near, 0, 0, 1, 1);
    Set(far, 0, 0, 65536, 1);
    ps2Samp0RotTransPers(out, m, near, 1);
    EXPECT_EQ(out[2], 16777215);
    ps2Samp0RotTransPers(out, m, far, 1);
    EXPECT_EQ(out[2], 1);
}

TEST(MathProjection, RotTransPersDividesXYZAndConvertsByMode) {
    // A point 4 units deep seen by the projection: x 8 / 4 = 2 in 12.4 fixed point is 32.
    ps2Samp0FMATRIX m;
    ps2Samp0FVECTOR v;
    ps2Samp0IVECTOR out;
    ps2Samp0UnitMatrix(m);
    m[3][3] = 0;
    m[3][2] = 1;  // w = z
    Set(v, 8, -6.5f, 4, 1);
    EXPECT_EQ(ps2Samp0RotTransPers(out, m, v, 0), 0.25f);
    EXPECT_EQ(out[0], 32);
    EXPECT_EQ(out[1], -26);  // -1.625 * 16
    EXPECT_EQ(out[2], 16);   // 1 * 16
    EXPECT_EQ(out[3], 64);   // w is not divided
    ps2Samp0RotTransPers(out, m, v, 1);
    EXPECT_EQ(out[0], 32);
    EXPECT_EQ(out[1], -26);
    EXPECT_EQ(out[2], 1);
    EXPECT_EQ(out[3], 4);
}

TEST(MathLighting, NormalLightRowsPointAgainstTheLights) {
    ps2Samp0FMATRIX m;
    ps2Samp0FVECTOR l0, l1, zero;
    Set(l0, 0, 3, 4, 2);
    Set(l1, -2, 0, 0, 0);
    Set(zero, 0, 0, 0, 0);
    for (int j = 0; j < 4; j++) {
        m[2][j] = 42;  // a zero-length light leaves its row as it was
    }
    ps2Samp0NormalLightMatrix(m, l0, l1, zero);
    ExpectVectorNear(m[0], 0, -0.6f, -0.8f, -2);
    ExpectVectorNear(m[1], 1, 0, 0, 0);
    ExpectVectorNear(m[2], 42, 42, 42, 42);
    ExpectVectorNear(m[3], 0, 0, 0, 1);
}

TEST(MathLighting, NormalColorClampsResponseAndColour) {
    // One white light shining along -z, so a normal facing +z looks straight into it; ambient 0.25.
    ps2Samp0FVECTOR l0, l1, l2, c0, c1, c2, ambient, normal, base;
    Set(l0, 0, 0, -1, 0);
    Set(l1, 0, 0, 0, 0);
    Set(l2, 0, 0, 0, 0);
    Set(c0, 1, 1, 1, 0);
    Set(c1, 0, 0, 0, 0);
    Set(c2, 0, 0, 0, 0);
    Set(ambient, 0.25f, 0.25f, 0.25f, 0);
    ps2Samp0FMATRIX local_light, light_color;
    for (int j = 0; j < 4; j++) {
        local_light[1][j] = 0;
        local_light[2][j] = 0;
    }
    ps2Samp0NormalLightMatrix(local_light, l0, l1, l2);
    ps2Samp0LightColorMatrix(light_color, c0, c1, c2, ambient);
    EXPECT_EQ(light_color[0][3], 0.25f);  // ambient in column 3

    struct Case {
        float nz;
        float base;
        int want;
    };
    const Case cases[] = {
        {1, 100, 125},   // full light plus ambient once
        {-1, 100, 25},   // facing away: no negative light, ambient only
        {1, 400, 255},   // above 255 is limited
        {0.5f, 80, 60},  // half light: (0.5 + 0.25) * 80
    };
    for (const Case& c : cases) {
        Set(normal, 0, 0, c.nz, 1);
        Set(base, c.base, c.base, c.base, 128);
        ps2Samp0IVECTOR out;
        ps2Samp0NormalColorVector(out, local_light, light_color, normal, base);
        EXPECT_EQ(out[0], c.want) << c.nz << " " << c.base;
        EXPECT_EQ(out[2], c.want);
    }
}

TEST(MathDump, PrintsTruncatedIntegersInFixedColumns) {
    ps2Samp0FMATRIX m;
    ps2Samp0UnitMatrix(m);
    m[0][3] = -1.27f;  // -12.7 truncates to -12
    testing::internal::CaptureStdout();
    ps2Samp0DumpMatrix("m", m);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "m\n"
              "\t[      10,       0,       0,     -12]\n\r"
              "\t[       0,      10,       0,       0]\n\r"
              "\t[       0,       0,      10,       0]\n\r"
              "\t[       0,       0,       0,      10]\n\r");
    ps2Samp0FVECTOR v;
    Set(v, 1.9f, -2.9f, 123456789.0f, 0);
    testing::internal::CaptureStdout();
    ps2Samp0DumpVector("v:", v);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "v:\t[       1,      -2,123456792,       0]\n\r");
}

}  // namespace
