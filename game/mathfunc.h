/* Vector and matrix library of the scene: four-component single-precision vectors and 4x4
   matrices, output argument first, inputs after it.

   Conventions: m[i][j] is row i, column j, rows one after another in memory; vectors are
   columns, so a matrix applied to v gives v'[i] = sum over j of m[i][j] * v[j], a translation
   sits in column 3, and in a product m1 * m2 the matrix m2 acts first. Angles are radians.
   A sum of four products is formed left to right. An output may be the same object as an input
   of the same type. */
#ifndef MATHFUNC_H
#define MATHFUNC_H

/* x, y, z, w; 16-byte aligned so a vector is one quadword, as the vector unit reads it. */
typedef float ps2Samp0FVECTOR[4] __attribute__((aligned(16)));
typedef int ps2Samp0IVECTOR[4] __attribute__((aligned(16)));
/* Four rows. */
typedef ps2Samp0FVECTOR ps2Samp0FMATRIX[4];

/* Vectors. */
void ps2Samp0CopyVector(ps2Samp0FVECTOR v0, const ps2Samp0FVECTOR v1);
void ps2Samp0AddVector(ps2Samp0FVECTOR v0, const ps2Samp0FVECTOR v1, const ps2Samp0FVECTOR v2);
void ps2Samp0SubVector(ps2Samp0FVECTOR v0, const ps2Samp0FVECTOR v1, const ps2Samp0FVECTOR v2);
void ps2Samp0MulVector(ps2Samp0FVECTOR v0, const ps2Samp0FVECTOR v1, const ps2Samp0FVECTOR v2);
void ps2Samp0ScaleVector(ps2Samp0FVECTOR v0, const ps2Samp0FVECTOR v1, float t);
/* x, y and z only; w is ignored. */
float ps2Samp0InnerProduct(const ps2Samp0FVECTOR v0, const ps2Samp0FVECTOR v1);
/* Cross product of x, y, z; w of the result is 0. */
void ps2Samp0OuterProduct(ps2Samp0FVECTOR v0, const ps2Samp0FVECTOR v1, const ps2Samp0FVECTOR v2);
/* Unit length in x, y, z, w copied; a zero-length (or NaN) input leaves v0 untouched. */
void ps2Samp0Normalize(ps2Samp0FVECTOR v0, const ps2Samp0FVECTOR v1);
/* Each component limited to [min, max]; a NaN passes through. */
void ps2Samp0ClampVector(ps2Samp0FVECTOR v0, const ps2Samp0FVECTOR v1, float min, float max);
/* Float to integer truncating toward zero, and back. */
void ps2Samp0FTOI0Vector(ps2Samp0IVECTOR v0, const ps2Samp0FVECTOR v1);
void ps2Samp0ITOF0Vector(ps2Samp0FVECTOR v0, const ps2Samp0IVECTOR v1);

/* Matrices. */
void ps2Samp0UnitMatrix(ps2Samp0FMATRIX m0);
void ps2Samp0CopyMatrix(ps2Samp0FMATRIX m0, const ps2Samp0FMATRIX m1);
void ps2Samp0TransposeMatrix(ps2Samp0FMATRIX m0, const ps2Samp0FMATRIX m1);
/* m0 = m1 * m2. */
void ps2Samp0MulMatrix(ps2Samp0FMATRIX m0, const ps2Samp0FMATRIX m1, const ps2Samp0FMATRIX m2);
/* v0 = m0 * v1. */
void ps2Samp0ApplyMatrix(ps2Samp0FVECTOR v0, const ps2Samp0FMATRIX m0, const ps2Samp0FVECTOR v1);
/* m0 = m1 with tv added to column 3, all four rows (so tv.w lands on m0[3][3]). */
void ps2Samp0TransMatrix(ps2Samp0FMATRIX m0, const ps2Samp0FMATRIX m1, const ps2Samp0FVECTOR tv);
/* Inverse of a rigid motion: the upper 3x3 of m1 must be orthonormal. */
void ps2Samp0InversMatrix(ps2Samp0FMATRIX m0, const ps2Samp0FMATRIX m1);
/* m0 = R * m1 for a rotation about one axis. */
void ps2Samp0RotMatrixX(ps2Samp0FMATRIX m0, const ps2Samp0FMATRIX m1, float rx);
void ps2Samp0RotMatrixY(ps2Samp0FMATRIX m0, const ps2Samp0FMATRIX m1, float ry);
void ps2Samp0RotMatrixZ(ps2Samp0FMATRIX m0, const ps2Samp0FMATRIX m1, float rz);
/* m0 = Rx(rot.x) * Ry(rot.y) * Rz(rot.z) * m1: Z acts first. */
void ps2Samp0RotMatrix(ps2Samp0FMATRIX m0, const ps2Samp0FMATRIX m1, const ps2Samp0FVECTOR rot);

/* Camera, projection and lighting. */
/* World to camera for a camera at p looking along zd with its +y axis toward yd. */
void ps2Samp0CameraMatrix(ps2Samp0FMATRIX m, const ps2Samp0FVECTOR p, const ps2Samp0FVECTOR zd,
                          const ps2Samp0FVECTOR yd);
/* The same after turning p, zd and yd about the world origin by rot (X acts first). */
void ps2Samp0RotCameraMatrix(ps2Samp0FMATRIX m, const ps2Samp0FVECTOR p, const ps2Samp0FVECTOR zd,
                             const ps2Samp0FVECTOR yd, const ps2Samp0FVECTOR rot);
/* Perspective projection to screen coordinates (cx, cy at the centre) and a depth that is zmax
   at nearz and zmin at farz. */
void ps2Samp0ViewScreenMatrix(ps2Samp0FMATRIX m, float scrz, float ax, float ay, float cx, float cy,
                              float zmin, float zmax, float nearz, float farz);
/* Rows 0-2: unit vectors against the light directions; row 3 (0, 0, 0, 1). */
void ps2Samp0NormalLightMatrix(ps2Samp0FMATRIX m, const ps2Samp0FVECTOR l0,
                               const ps2Samp0FVECTOR l1, const ps2Samp0FVECTOR l2);
/* Columns: the three light colours and the ambient colour. */
void ps2Samp0LightColorMatrix(ps2Samp0FMATRIX m, const ps2Samp0FVECTOR c0, const ps2Samp0FVECTOR c1,
                              const ps2Samp0FVECTOR c2, const ps2Samp0FVECTOR a);
/* Integer colour (0 to 255 per component) of a vertex with normal v0 and base colour c1. */
void ps2Samp0NormalColorVector(ps2Samp0IVECTOR c0, const ps2Samp0FMATRIX local_light,
                               const ps2Samp0FMATRIX light_color, const ps2Samp0FVECTOR v0,
                               const ps2Samp0FVECTOR c1);
/* Transform, perspective divide and conversion to 12.4 fixed point (mode 0: all four
   components; any other mode: x and y only, z and w truncated). Returns 1 / w. */
float ps2Samp0RotTransPers(ps2Samp0IVECTOR v0, const ps2Samp0FMATRIX m0, const ps2Samp0FVECTOR v1,
                           int mode);

/* Debug prints to standard output. */
void ps2Samp0DumpVector(const char* s, const ps2Samp0FVECTOR v);
void ps2Samp0DumpMatrix(const char* s, const ps2Samp0FMATRIX m);

#endif /* MATHFUNC_H */
