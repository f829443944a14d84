/* Vector and matrix library of the scene: single precision throughout, with the few steps the
   lighting and projection need in double precision. Products, transposes and inverses are
   built in a temporary and copied out, so an output may alias an input. */
#include "mathfunc.h"

#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

/* Truncation toward zero as the vector unit's FTOI0 does it: a value beyond the integer range
   saturates instead of being undefined, and a NaN gives 0. */
static int TRUNC_TO_INT(double f) {
    if (f != f) {
        return 0;
    }
    if (f >= 2147483648.0) {
        return INT_MAX;
    }
    if (f <= -2147483649.0) {
        return INT_MIN;
    }
    return (int)f;
}

void ps2Samp0CopyVector(ps2Samp0FVECTOR v0, const ps2Samp0FVECTOR v1) {
    for (int i = 0; i < 4; i++) {
        v0[i] = v1[i];
    }
}

void ps2Samp0AddVector(ps2Samp0FVECTOR v0, const ps2Samp0FVECTOR v1, const ps2Samp0FVECTOR v2) {
    for (int i = 0; i < 4; i++) {
        v0[i] = v1[i] + v2[i];
    }
}

void ps2Samp0SubVector(ps2Samp0FVECTOR v0, const ps2Samp0FVECTOR v1, const ps2Samp0FVECTOR v2) {
    for (int i = 0; i < 4; i++) {
        v0[i] = v1[i] - v2[i];
    }
}

void ps2Samp0MulVector(ps2Samp0FVECTOR v0, const ps2Samp0FVECTOR v1, const ps2Samp0FVECTOR v2) {
    for (int i = 0; i < 4; i++) {
        v0[i] = v1[i] * v2[i];
    }
}

void ps2Samp0ScaleVector(ps2Samp0FVECTOR v0, const ps2Samp0FVECTOR v1, float t) {
    for (int i = 0; i < 4; i++) {
        v0[i] = v1[i] * t;
    }
}

float ps2Samp0InnerProduct(const ps2Samp0FVECTOR v0, const ps2Samp0FVECTOR v1) {
    return v0[0] * v1[0] + v0[1] * v1[1] + v0[2] * v1[2];
}

void ps2Samp0OuterProduct(ps2Samp0FVECTOR v0, const ps2Samp0FVECTOR v1, const ps2Samp0FVECTOR v2) {
    /* Formed in a temporary: a caller that passes the output as an input still gets the cross
       product instead of a half-overwritten mix. */
    ps2Samp0FVECTOR r;
    r[0] = v1[1] * v2[2] - v1[2] * v2[1];
    r[1] = v1[2] * v2[0] - v1[0] * v2[2];
    r[2] = v1[0] * v2[1] - v1[1] * v2[0];
    r[3] = 0.0f;
    ps2Samp0CopyVector(v0, r);
}

void ps2Samp0Normalize(ps2Samp0FVECTOR v0, const ps2Samp0FVECTOR v1) {
    float sum = v1[0] * v1[0] + v1[1] * v1[1] + v1[2] * v1[2];
    double norm = sqrt((double)sum);
    /* Written as "not greater" so that a NaN length also leaves v0 alone. */
    if (!(norm > 0.0)) {
        return;
    }
    float dnorm = (float)(1.0 / norm);
    v0[0] = v1[0] * dnorm;
    v0[1] = v1[1] * dnorm;
    v0[2] = v1[2] * dnorm;
    v0[3] = v1[3];
}

void ps2Samp0ClampVector(ps2Samp0FVECTOR v0, const ps2Samp0FVECTOR v1, float min, float max) {
    ps2Samp0FVECTOR r;
    for (int i = 0; i < 4; i++) {
        if (v1[i] < min) {
            r[i] = min;
        } else if (v1[i] > max) {
            r[i] = max;
        } else {
            r[i] = v1[i];
        }
    }
    ps2Samp0CopyVector(v0, r);
}

void ps2Samp0FTOI0Vector(ps2Samp0IVECTOR v0, const ps2Samp0FVECTOR v1) {
    for (int i = 0; i < 4; i++) {
        v0[i] = TRUNC_TO_INT(v1[i]);
    }
}

void ps2Samp0ITOF0Vector(ps2Samp0FVECTOR v0, const ps2Samp0IVECTOR v1) {
    for (int i = 0; i < 4; i++) {
        v0[i] = (float)v1[i];
    }
}

void ps2Samp0UnitMatrix(ps2Samp0FMATRIX m0) {
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            m0[i][j] = i == j ? 1.0f : 0.0f;
        }
    }
}

void ps2Samp0CopyMatrix(ps2Samp0FMATRIX m0, const ps2Samp0FMATRIX m1) {
    memmove(m0, m1, sizeof(ps2Samp0FMATRIX));
}

void ps2Samp0TransposeMatrix(ps2Samp0FMATRIX m0, const ps2Samp0FMATRIX m1) {
    ps2Samp0FMATRIX t;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            t[i][j] = m1[j][i];
        }
    }
    ps2Samp0CopyMatrix(m0, t);
}

void ps2Samp0MulMatrix(ps2Samp0FMATRIX m0, const ps2Samp0FMATRIX m1, const ps2Samp0FMATRIX m2) {
    ps2Samp0FMATRIX t;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            t[i][j] = m1[i][0] * m2[0][j] + m1[i][1] * m2[1][j] + m1[i][2] * m2[2][j] +
                      m1[i][3] * m2[3][j];
        }
    }
    ps2Samp0CopyMatrix(m0, t);
}

void ps2Samp0ApplyMatrix(ps2Samp0FVECTOR v0, const ps2Samp0FMATRIX m0, const ps2Samp0FVECTOR v1) {
    ps2Samp0FVECTOR r;
    for (int i = 0; i < 4; i++) {
        r[i] = m0[i][0] * v1[0] + m0[i][1] * v1[1] + m0[i][2] * v1[2] + m0[i][3] * v1[3];
    }
    ps2Samp0CopyVector(v0, r);
}

void ps2Samp0TransMatrix(ps2Samp0FMATRIX m0, const ps2Samp0FMATRIX m1, const ps2Samp0FVECTOR tv) {
    ps2Samp0FMATRIX t;
    ps2Samp0CopyMatrix(t, m1);
    for (int i = 0; i < 4; i++) {
        t[i][3] = m1[i][3] + tv[i];
    }
    ps2Samp0CopyMatrix(m0, t);
}

void ps2Samp0InversMatrix(ps2Samp0FMATRIX m0, const ps2Samp0FMATRIX m1) {
    /* The transpose undoes the rotation; the translation is then turned into the new frame and
       negated. The bottom row of m1 is not read. */
    ps2Samp0FMATRIX t;
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            t[i][j] = m1[j][i];
        }
    }
    for (int i = 0; i < 3; i++) {
        t[i][3] = -(m1[0][3] * t[i][0] + m1[1][3] * t[i][1] + m1[2][3] * t[i][2]);
    }
    t[3][0] = 0.0f;
    t[3][1] = 0.0f;
    t[3][2] = 0.0f;
    t[3][3] = 1.0f;
    ps2Samp0CopyMatrix(m0, t);
}

void ps2Samp0RotMatrixX(ps2Samp0FMATRIX m0, const ps2Samp0FMATRIX m1, float rx) {
    float c = cosf(rx);
    float s = sinf(rx);
    ps2Samp0FMATRIX r;
    ps2Samp0UnitMatrix(r);
    r[1][1] = c;
    r[1][2] = -s;
    r[2][1] = s;
    r[2][2] = c;
    ps2Samp0MulMatrix(m0, r, m1);
}

void ps2Samp0RotMatrixY(ps2Samp0FMATRIX m0, const ps2Samp0FMATRIX m1, float ry) {
    /* The -s stands in row 0: a positive angle turns +x toward +z. */
    float c = cosf(ry);
    float s = sinf(ry);
    ps2Samp0FMATRIX r;
    ps2Samp0UnitMatrix(r);
    r[0][0] = c;
    r[0][2] = -s;
    r[2][0] = s;
    r[2][2] = c;
    ps2Samp0MulMatrix(m0, r, m1);
}

void ps2Samp0RotMatrixZ(ps2Samp0FMATRIX m0, const ps2Samp0FMATRIX m1, float rz) {
    float c = cosf(rz);
    float s = sinf(rz);
    ps2Samp0FMATRIX r;
    ps2Samp0UnitMatrix(r);
    r[0][0] = c;
    r[0][1] = -s;
    r[1][0] = s;
    r[1][1] = c;
    ps2Samp0MulMatrix(m0, r, m1);
}

void ps2Samp0RotMatrix(ps2Samp0FMATRIX m0, const ps2Samp0FMATRIX m1, const ps2Samp0FVECTOR rot) {
    /* The angles are read first: rot may be a row of m0. */
    float rx = rot[0];
    float ry = rot[1];
    float rz = rot[2];
    ps2Samp0RotMatrixZ(m0, m1, rz);
    ps2Samp0RotMatrixY(m0, m0, ry);
    ps2Samp0RotMatrixX(m0, m0, rx);
}

void ps2Samp0CameraMatrix(ps2Samp0FMATRIX m, const ps2Samp0FVECTOR p, const ps2Samp0FVECTOR zd,
                          const ps2Samp0FVECTOR yd) {
    /* The camera's axes as rows of a rotation, moved to p, then inverted: world to camera.
       When yd is parallel to zd the x axis has no length and row 0 keeps the identity's. */
    ps2Samp0FMATRIX m0;
    ps2Samp0FVECTOR xd;
    ps2Samp0UnitMatrix(m0);
    ps2Samp0OuterProduct(xd, yd, zd);
    ps2Samp0Normalize(m0[0], xd);
    ps2Samp0Normalize(m0[2], zd);
    ps2Samp0OuterProduct(m0[1], m0[2], m0[0]);
    ps2Samp0TransposeMatrix(m0, m0);
    ps2Samp0TransMatrix(m0, m0, p);
    ps2Samp0InversMatrix(m, m0);
}

void ps2Samp0RotCameraMatrix(ps2Samp0FMATRIX m, const ps2Samp0FVECTOR p, const ps2Samp0FVECTOR zd,
                             const ps2Samp0FVECTOR yd, const ps2Samp0FVECTOR rot) {
    /* Rz * Ry * Rx: X acts first, the reverse of ps2Samp0RotMatrix. Turning position and
       directions alike makes the camera orbit the world origin. */
    ps2Samp0FMATRIX work;
    ps2Samp0FVECTOR direction;
    ps2Samp0FVECTOR vertical;
    ps2Samp0FVECTOR position;
    ps2Samp0UnitMatrix(work);
    ps2Samp0RotMatrixX(work, work, rot[0]);
    ps2Samp0RotMatrixY(work, work, rot[1]);
    ps2Samp0RotMatrixZ(work, work, rot[2]);
    ps2Samp0ApplyMatrix(direction, work, zd);
    ps2Samp0ApplyMatrix(vertical, work, yd);
    ps2Samp0ApplyMatrix(position, work, p);
    ps2Samp0CameraMatrix(m, position, direction, vertical);
}

void ps2Samp0ViewScreenMatrix(ps2Samp0FMATRIX m, float scrz, float ax, float ay, float cx, float cy,
                              float zmin, float zmax, float nearz, float farz) {
    /* Depth = cz + az / z, chosen so that it is zmax at nearz and zmin at farz. */
    float cz = ((-zmax) * nearz + zmin * farz) / ((-nearz) + farz);
    float az = (farz * nearz) * ((-zmin) + zmax) / ((-nearz) + farz);
    ps2Samp0FMATRIX mt;

    /* Projection onto the screen plane at distance scrz, with z carried into w. */
    ps2Samp0UnitMatrix(m);
    m[0][0] = scrz;
    m[1][1] = scrz;
    m[2][2] = 0.0f;
    m[3][3] = 0.0f;
    m[3][2] = 1.0f;
    m[2][3] = 1.0f;

    /* Pixel aspect, screen centre and depth range. */
    ps2Samp0UnitMatrix(mt);
    mt[0][0] = ax;
    mt[1][1] = ay;
    mt[2][2] = az;
    mt[0][3] = cx;
    mt[1][3] = cy;
    mt[2][3] = cz;

    ps2Samp0MulMatrix(m, mt, m);
}

void ps2Samp0NormalLightMatrix(ps2Samp0FMATRIX m, const ps2Samp0FVECTOR l0,
                               const ps2Samp0FVECTOR l1, const ps2Samp0FVECTOR l2) {
    /* A surface is lit when its normal points against the light's direction, so the rows hold
       the reversed directions and a dot product with the normal gives the response. */
    ps2Samp0FVECTOR t;
    ps2Samp0ScaleVector(t, l0, -1.0f);
    ps2Samp0Normalize(m[0], t);
    ps2Samp0ScaleVector(t, l1, -1.0f);
    ps2Samp0Normalize(m[1], t);
    ps2Samp0ScaleVector(t, l2, -1.0f);
    ps2Samp0Normalize(m[2], t);
    m[3][0] = 0.0f;
    m[3][1] = 0.0f;
    m[3][2] = 0.0f;
    m[3][3] = 1.0f;
}

void ps2Samp0LightColorMatrix(ps2Samp0FMATRIX m, const ps2Samp0FVECTOR c0, const ps2Samp0FVECTOR c1,
                              const ps2Samp0FVECTOR c2, const ps2Samp0FVECTOR a) {
    ps2Samp0CopyVector(m[0], c0);
    ps2Samp0CopyVector(m[1], c1);
    ps2Samp0CopyVector(m[2], c2);
    ps2Samp0CopyVector(m[3], a);
    ps2Samp0TransposeMatrix(m, m);
}

void ps2Samp0NormalColorVector(ps2Samp0IVECTOR c0, const ps2Samp0FMATRIX local_light,
                               const ps2Samp0FMATRIX light_color, const ps2Samp0FVECTOR v0,
                               const ps2Samp0FVECTOR c1) {
    /* A light behind the surface gives no negative light: the responses are clamped before
       they are coloured. */
    ps2Samp0FVECTOR vect;
    ps2Samp0ApplyMatrix(vect, local_light, v0);
    ps2Samp0ClampVector(vect, vect, 0.0f, 1.0f);
    ps2Samp0ApplyMatrix(vect, light_color, vect);
    ps2Samp0MulVector(vect, c1, vect);
    ps2Samp0ClampVector(vect, vect, 0.0f, 255.0f);
    ps2Samp0FTOI0Vector(c0, vect);
}

float ps2Samp0RotTransPers(ps2Samp0IVECTOR v0, const ps2Samp0FMATRIX m0, const ps2Samp0FVECTOR v1,
                           int mode) {
    ps2Samp0FVECTOR retv;
    ps2Samp0ApplyMatrix(retv, m0, v1);
    float divw = (float)(1.0 / (double)retv[3]);
    retv[0] = retv[0] * divw;
    retv[1] = retv[1] * divw;
    retv[2] = retv[2] * divw;
    /* Screen x and y in 12.4 fixed point, as the GS takes them. */
    v0[0] = TRUNC_TO_INT((double)retv[0] * 16.0);
    v0[1] = TRUNC_TO_INT((double)retv[1] * 16.0);
    if (mode == 0) {
        v0[2] = TRUNC_TO_INT((double)retv[2] * 16.0);
        v0[3] = TRUNC_TO_INT((double)retv[3] * 16.0);
    } else {
        v0[2] = TRUNC_TO_INT(retv[2]);
        v0[3] = TRUNC_TO_INT(retv[3]);
    }
    return divw;
}

void ps2Samp0DumpVector(const char* s, const ps2Samp0FVECTOR v) {
    printf("%s", s);
    printf("\t[%8d,%8d,%8d,%8d]\n\r", TRUNC_TO_INT(v[0]), TRUNC_TO_INT(v[1]), TRUNC_TO_INT(v[2]),
           TRUNC_TO_INT(v[3]));
}

void ps2Samp0DumpMatrix(const char* s, const ps2Samp0FMATRIX m) {
    printf("%s\n", s);
    for (int i = 0; i < 4; i++) {
        printf("\t[%8d,%8d,%8d,%8d]\n\r", TRUNC_TO_INT(m[i][0] * 10.0f),
               TRUNC_TO_INT(m[i][1] * 10.0f), TRUNC_TO_INT(m[i][2] * 10.0f),
               TRUNC_TO_INT(m[i][3] * 10.0f));
    }
}
