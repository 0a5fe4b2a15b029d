// The descriptor: typed attributes and a 4x4 transformation matrix.
#include <algorithm>
#include <cmath>
#include <limits>

#include "host/QvHostFaults.h"
#include "host/QvHostObjects.h"

namespace qvhost {

// ---- HostMatrix --------------------------------------------------------------------------------
HostMatrix HostMatrix::Identity() {
  HostMatrix r{};
  for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0;
  return r;
}

namespace {
// cos and sin of an angle in degrees, exact at the multiples of 90 degrees, so that a quarter
// turn leaves no stray 6e-17 behind.
void CosSin(double degrees, double& c, double& s) {
  // Counting in quarter turns makes the exact cases whole numbers, which pick a table entry
  // instead of going through a rounded value of pi.
  const double quarters = degrees / 90.0;
  // Infinite, NaN and huge angles go to the library functions below, which keeps the integer
  // conversion in range.
  if (std::isfinite(quarters) && quarters == std::floor(quarters) && std::fabs(quarters) < 1e15) {
    // fmod keeps the sign of its input, so 4 is added before the final remainder to get an index
    // from 0 to 3. For -90 degrees, -1 becomes 3, giving cosine 0 and sine -1; for 450, 5 becomes
    // 1, the same as 90.
    const int64_t q = static_cast<int64_t>(std::fmod(quarters, 4.0) + 4.0) % 4;
    static const double kCos[4] = {1, 0, -1, 0};
    static const double kSin[4] = {0, 1, 0, -1};
    c = kCos[q];
    s = kSin[q];
    return;
  }
  const double radians = degrees * (3.14159265358979323846 / 180.0);
  c = std::cos(radians);
  s = std::sin(radians);
}
}  // namespace

// Turns about an axis through the origin using the axis-angle formula. The axis may have any
// length, since it is normalised first. A positive angle about +z takes (1, 0) to (0, 1) at 90
// degrees.
HostMatrix HostMatrix::Rotation(double degrees, double ax, double ay, double az) {
  const double length = std::sqrt(ax * ax + ay * ay + az * az);
  HostMatrix r = Identity();
  // Written as a negation so that a NaN length also ends here; with no usable axis the result is
  // the identity.
  if (!(length > 0.0)) return r;
  const double x = ax / length, y = ay / length, z = az / length;
  double c, s;
  CosSin(degrees, c, s);
  const double t = 1.0 - c;
  r.m[0][0] = t * x * x + c;
  r.m[0][1] = t * x * y - s * z;
  r.m[0][2] = t * x * z + s * y;
  r.m[1][0] = t * x * y + s * z;
  r.m[1][1] = t * y * y + c;
  r.m[1][2] = t * y * z - s * x;
  r.m[2][0] = t * x * z - s * y;
  r.m[2][1] = t * y * z + s * x;
  r.m[2][2] = t * z * z + c;
  return r;
}

HostMatrix HostMatrix::Scaling(double sx, double sy, double sz) {
  HostMatrix r = Identity();
  r.m[0][0] = sx;
  r.m[1][1] = sy;
  r.m[2][2] = sz;
  return r;
}

// The offsets go in the last column because Apply multiplies the matrix by a column vector whose
// fourth coordinate is 1.
HostMatrix HostMatrix::Translation(double tx, double ty, double tz) {
  HostMatrix r = Identity();
  r.m[0][3] = tx;
  r.m[1][3] = ty;
  r.m[2][3] = tz;
  return r;
}

// The flat form is row by row: element 7 is row 1, column 3, which is the y translation. ToArray
// uses the same order, so the two round-trip.
HostMatrix HostMatrix::FromArray(const double a[16]) {
  HostMatrix r{};
  for (int i = 0; i < 16; ++i) r.m[i / 4][i % 4] = a[i];
  return r;
}

void HostMatrix::ToArray(double a[16]) const {
  for (int i = 0; i < 16; ++i) a[i] = m[i / 4][i % 4];
}

// In a * b, b acts on a point first and a second, as points are columns on the right. Combine
// depends on this order.
HostMatrix HostMatrix::operator*(const HostMatrix& o) const {
  HostMatrix r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += m[i][k] * o.m[k][j];
      r.m[i][j] = sum;
    }
  return r;
}

// Compares exactly, without tolerance. A full turn still passes because CosSin returns exact
// values for it, but a matrix carrying rounding noise doesn't.
bool HostMatrix::IsIdentity() const {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (m[i][j] != (i == j ? 1.0 : 0.0)) return false;
  return true;
}

// Gauss-Jordan elimination on the matrix with the identity appended: the row steps that turn the
// left half into the identity turn the right half into the inverse. It works on a copy and writes
// out only on success, so out may be the matrix itself and keeps its old value when there is no
// inverse.
bool HostMatrix::Inverse(HostMatrix& out) const {
  double a[4][8];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      a[i][j] = m[i][j];
      a[i][j + 4] = i == j ? 1.0 : 0.0;
    }
  for (int col = 0; col < 4; ++col) {
    // Takes the largest remaining entry in the column as pivot, which avoids dividing by zero when
    // a usable row lies further down and limits rounding error.
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    // No usable pivot means the matrix is singular, as with a zero scale on one axis. The negated
    // test also rejects a NaN pivot.
    if (!(std::fabs(a[pivot][col]) > 1e-300)) return false;
    if (pivot != col)
      for (int j = 0; j < 8; ++j) std::swap(a[col][j], a[pivot][j]);
    // Kept in a local because the loop overwrites a[col][col] while still dividing by it.
    const double p = a[col][col];
    for (int j = 0; j < 8; ++j) a[col][j] /= p;
    // Clears the column above the pivot as well as below, so no back substitution is needed
    // afterwards.
    for (int r = 0; r < 4; ++r) {
      if (r == col || a[r][col] == 0.0) continue;
      // Saved for the same reason as the pivot: the first subtraction that reaches this column
      // changes the entry.
      const double f = a[r][col];
      for (int j = 0; j < 8; ++j) a[r][j] -= f * a[col][j];
    }
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out.m[i][j] = a[i][j + 4];
  return true;
}

// Transforms a point in place. All sums are taken before any coordinate is written, since each
// result needs the original three.
void HostMatrix::Apply(double& x, double& y, double& z) const {
  const double nx = m[0][0] * x + m[0][1] * y + m[0][2] * z + m[0][3];
  const double ny = m[1][0] * x + m[1][1] * y + m[1][2] * z + m[1][3];
  const double nz = m[2][0] * x + m[2][1] * y + m[2][2] * z + m[2][3];
  const double w = m[3][0] * x + m[3][1] * y + m[3][2] * z + m[3][3];
  // Divides by w only for a projective matrix. A w of zero has no finite point, so the undivided
  // sums are returned instead.
  if (w != 1.0 && w != 0.0) {
    x = nx / w;
    y = ny / w;
    z = nz / w;
  } else {
    x = nx;
    y = ny;
    z = nz;
  }
}

// For directions and lengths: the translation column and the bottom row are left out, so moving
// the origin doesn't change a vector.
void HostMatrix::ApplyVector(double& x, double& y, double& z) const {
  const double nx = m[0][0] * x + m[0][1] * y + m[0][2] * z;
  const double ny = m[1][0] * x + m[1][1] * y + m[1][2] * z;
  const double nz = m[2][0] * x + m[2][1] * y + m[2][2] * z;
  x = nx;
  y = ny;
  z = nz;
}

// ---- HostDescriptor ------------------------------------------------------------------------------
namespace {
// Nearest integer, halves away from zero, within the 32-bit range (NaN gives 0).
LONG RoundToLong(double v) {
  if (std::isnan(v)) return 0;
  // Ties go outwards: 2.5 becomes 3 and -2.5 becomes -3. The limits are tested before the cast
  // because converting an out-of-range double to an integer is undefined.
  const double r = std::round(v);
  if (r <= static_cast<double>(std::numeric_limits<LONG>::min())) return std::numeric_limits<LONG>::min();
  if (r >= static_cast<double>(std::numeric_limits<LONG>::max())) return std::numeric_limits<LONG>::max();
  return static_cast<LONG>(r);
}
}  // namespace

HostDescriptor::HostDescriptor() : matrix_(HostMatrix::Identity()) {}

// Needs an empty call log as well as default state. Reset puts the matrix back but logs itself, so
// a descriptor isn't pristine right after it.
bool HostDescriptor::IsPristine() const {
  return attributes_.Count() == 0 && matrix_.IsIdentity() && calls_.empty();
}

// Appends to the call record, with arguments widened to double so that one numeric list fits every
// method. Some callers log before checking their arguments and others after, so an entry alone
// doesn't prove the call succeeded.
void HostDescriptor::Log(const char* method, std::vector<double> numbers, std::string text) {
  calls_.push_back(Call{method, std::move(numbers), std::move(text)});
}

// Picks the current matrix or its inverse for the getters and transforms. It fails only when the
// inverse is asked for and doesn't exist; callers check this before touching the caller's data, so
// a failure leaves the points unchanged.
bool HostDescriptor::Chosen(QV_MATRIX_TYPE type, HostMatrix& out) const {
  if (type == QV_MATRIX_INVERSE) return matrix_.Inverse(out);
  out = matrix_;
  return true;
}

// Pre-multiplying makes x act after the current matrix, post-multiplying before it. With a
// translation of 10 in x and a scaling by 2, the point 1 becomes (1 + 10) * 2 = 22 when
// pre-multiplied and 1 * 2 + 10 = 12 when post-multiplied.
HRESULT HostDescriptor::Combine(QV_MATRIX_OPERATION op, const HostMatrix& x) {
  if (op == QV_PRE_MULTIPLY) {
    matrix_ = x * matrix_;
  } else if (op == QV_POST_MULTIPLY) {
    matrix_ = matrix_ * x;
  } else {
    return E_INVALIDARG;
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostDescriptor::get_Attributes(IDispatch** Attributes) {
  return HostAttributes::NoObject(Attributes);
}
HRESULT STDMETHODCALLTYPE HostDescriptor::get_AttributeCount(LONG* Count) { return attributes_.GetCount(Count); }
HRESULT STDMETHODCALLTYPE HostDescriptor::get_ProtectAttributes(VARIANT_BOOL* Protect) {
  return attributes_.GetProtect(Protect);
}
HRESULT STDMETHODCALLTYPE HostDescriptor::put_ProtectAttributes(VARIANT_BOOL Protect) {
  attributes_.PutProtect(Protect);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE HostDescriptor::GetAttribute(BSTR Name, VARIANT* Type, VARIANT* Value) {
  return attributes_.Get(Name, Type, Value);
}
// The call is logged before the attribute set decides, so refused puts appear in the record too.
HRESULT STDMETHODCALLTYPE HostDescriptor::PutAttribute(BSTR Name, VARIANT Value, LONG Type) {
  Log("PutAttribute", {static_cast<double>(Type)}, BstrUtf8(Name));
  return attributes_.Put(Name, Value, Type);
}
HRESULT STDMETHODCALLTYPE HostDescriptor::RemoveAttribute(BSTR Name) {
  Log("RemoveAttribute", {}, BstrUtf8(Name));
  return attributes_.Remove(Name);
}
HRESULT STDMETHODCALLTYPE HostDescriptor::RemoveAllAttributes() {
  Log("RemoveAllAttributes", {});
  attributes_.Clear();
  return S_OK;
}

// Takes over the other descriptor's attributes and matrix. Attributes held here under other names
// stay, and the matrix stack, clip records and call log aren't copied. Only this host's own
// descriptor class is accepted, as its fields are read directly.
HRESULT STDMETHODCALLTYPE HostDescriptor::Init(IDispatch* Descriptor, LONG Target) {
  if (!Descriptor) return E_POINTER;
  HostDescriptor* other = HostObjectAs<HostDescriptor>(Descriptor);
  if (!other) return E_INVALIDARG;
  Log("Init", {static_cast<double>(Target)});
  // Initialising from itself changes nothing, and returning here avoids setting attributes while
  // walking the same list.
  if (other == this) return S_OK;
  for (const HostAttribute& item : other->attributes_.Items())
    attributes_.Set(Utf16ToUtf8(item.name), item.value, item.type);
  matrix_ = other->matrix_;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE HostDescriptor::Merge(IDispatch*) { return E_NOTIMPL; }

// An empty stack fails before logging and leaves the matrix alone, so only pops that took effect
// are recorded. Target is recorded but selects nothing.
HRESULT STDMETHODCALLTYPE HostDescriptor::Pop(LONG Target) {
  if (stack_.empty()) return E_FAIL;
  Log("Pop", {static_cast<double>(Target)});
  matrix_ = stack_.back();
  stack_.pop_back();
  return S_OK;
}
HRESULT STDMETHODCALLTYPE HostDescriptor::Push(LONG Target) {
  Log("Push", {static_cast<double>(Target)});
  stack_.push_back(matrix_);
  return S_OK;
}
// Also drops the saved matrices, so a Pop straight after it fails. LoadIdentity replaces just the
// matrix and keeps the stack. Attributes and clip records survive both.
HRESULT STDMETHODCALLTYPE HostDescriptor::Reset(LONG Target) {
  Log("Reset", {static_cast<double>(Target)});
  matrix_ = HostMatrix::Identity();
  stack_.clear();
  return S_OK;
}
HRESULT STDMETHODCALLTYPE HostDescriptor::LoadIdentity() {
  Log("LoadIdentity", {});
  matrix_ = HostMatrix::Identity();
  return S_OK;
}
HRESULT STDMETHODCALLTYPE HostDescriptor::IsIdentity(VARIANT_BOOL* Status) {
  return PutFlag(Status, matrix_.IsIdentity());
}

// Rotated: the plane part turns a point about the origin, i.e. it has a shear or turn term, or
// both axes are flipped (a half turn). One flipped axis alone is a mirror, not a rotation.
HRESULT STDMETHODCALLTYPE HostDescriptor::IsRotated(VARIANT_BOOL* Status) {
  if (!Status) return E_POINTER;
  const auto& m = matrix_.m;
  const double size = std::fabs(m[0][0]) + std::fabs(m[0][1]) + std::fabs(m[1][0]) + std::fabs(m[1][1]);
  // The tolerance follows the size of the plane terms, so tiny and huge scales are judged alike:
  // for the identity, size is 2 and eps is 2e-12. An all-zero plane part falls back to 1e-12.
  const double eps = 1e-12 * (size > 0 ? size : 1.0);
  return PutFlag(Status, std::fabs(m[0][1]) > eps || std::fabs(m[1][0]) > eps || (m[0][0] < 0 && m[1][1] < 0));
}

// The scale on each axis is the length of its matrix column, which a rotation doesn't alter. Signs
// are lost: scaling by (2, -3, 1) reads back as 2, 3, 1. Each output may be null.
HRESULT STDMETHODCALLTYPE HostDescriptor::GetScaling(double* X, double* Y, double* Z) {
  const auto& m = matrix_.m;
  if (X) *X = std::sqrt(m[0][0] * m[0][0] + m[1][0] * m[1][0] + m[2][0] * m[2][0]);
  if (Y) *Y = std::sqrt(m[0][1] * m[0][1] + m[1][1] * m[1][1] + m[2][1] * m[2][1]);
  if (Z) *Z = std::sqrt(m[0][2] * m[0][2] + m[1][2] * m[1][2] + m[2][2] * m[2][2]);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE HostDescriptor::GetTranslation(double* X, double* Y, double* Z) {
  if (X) *X = matrix_.m[0][3];
  if (Y) *Y = matrix_.m[1][3];
  if (Z) *Z = matrix_.m[2][3];
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostDescriptor::GetMatrix(QV_MATRIX_TYPE MatrixType, double Matrix[16]) {
  if (!Matrix) return E_POINTER;
  HostMatrix m;
  if (!Chosen(MatrixType, m)) return E_FAIL;
  m.ToArray(Matrix);
  return S_OK;
}
// The stored matrix is always the forward one, so a matrix given as the inverse is inverted first.
// A singular one is refused with nothing logged or changed.
HRESULT STDMETHODCALLTYPE HostDescriptor::SetMatrix(QV_MATRIX_TYPE MatrixType, double Matrix[16]) {
  if (!Matrix) return E_POINTER;
  HostMatrix m = HostMatrix::FromArray(Matrix);
  if (MatrixType == QV_MATRIX_INVERSE) {
    HostMatrix inverse;
    if (!m.Inverse(inverse)) return E_FAIL;
    m = inverse;
  }
  // Logs the sixteen numbers as the caller passed them, not the inverse computed from them.
  Log("SetMatrix", std::vector<double>(Matrix, Matrix + 16));
  matrix_ = m;
  return S_OK;
}
// The log entry holds the operation followed by the sixteen elements, seventeen numbers in all,
// and is made before Combine can refuse the operation.
HRESULT STDMETHODCALLTYPE HostDescriptor::MultMatrix(QV_MATRIX_OPERATION MatrixOperation, double Matrix[16]) {
  if (!Matrix) return E_POINTER;
  std::vector<double> numbers{static_cast<double>(MatrixOperation)};
  numbers.insert(numbers.end(), Matrix, Matrix + 16);
  Log("MultMatrix", std::move(numbers));
  return Combine(MatrixOperation, HostMatrix::FromArray(Matrix));
}
HRESULT STDMETHODCALLTYPE HostDescriptor::Rotate(QV_MATRIX_OPERATION MatrixOperation, double dRotation,
                                                 double VectorX, double VectorY, double VectorZ) {
  Log("Rotate", {static_cast<double>(MatrixOperation), dRotation, VectorX, VectorY, VectorZ});
  // Rotation would quietly return the identity for a zero axis; here the caller gets an error. The
  // entry is already logged.
  if (!(VectorX != 0 || VectorY != 0 || VectorZ != 0)) return E_INVALIDARG;
  return Combine(MatrixOperation, HostMatrix::Rotation(dRotation, VectorX, VectorY, VectorZ));
}
HRESULT STDMETHODCALLTYPE HostDescriptor::Scale(QV_MATRIX_OPERATION MatrixOperation, double ScaleX, double ScaleY,
                                                double ScaleZ) {
  Log("Scale", {static_cast<double>(MatrixOperation), ScaleX, ScaleY, ScaleZ});
  return Combine(MatrixOperation, HostMatrix::Scaling(ScaleX, ScaleY, ScaleZ));
}
HRESULT STDMETHODCALLTYPE HostDescriptor::Translate(QV_MATRIX_OPERATION MatrixOperation, double TranslateX,
                                                    double TranslateY, double TranslateZ) {
  Log("Translate", {static_cast<double>(MatrixOperation), TranslateX, TranslateY, TranslateZ});
  return Combine(MatrixOperation, HostMatrix::Translation(TranslateX, TranslateY, TranslateZ));
}

// Treats the point as lying at z = 0 and discards the resulting z. The arithmetic is in doubles
// and only the final coordinates are rounded.
HRESULT STDMETHODCALLTYPE HostDescriptor::TransformPoint2D(QV_MATRIX_TYPE MatrixType, LONG* X, LONG* Y) {
  if (!X || !Y) return E_POINTER;
  HostMatrix m;
  if (!Chosen(MatrixType, m)) return E_FAIL;
  double x = *X, y = *Y, z = 0;
  m.Apply(x, y, z);
  *X = RoundToLong(x);
  *Y = RoundToLong(y);
  return S_OK;
}
// Points holds x, y pairs, so it needs 2 * NoPoints values. A null array is accepted when the
// count is zero. The matrix is chosen once, which saves inverting it for each point.
HRESULT STDMETHODCALLTYPE HostDescriptor::TransformPoints2D(QV_MATRIX_TYPE MatrixType, LONG NoPoints, LONG* Points) {
  if (NoPoints < 0) return E_INVALIDARG;
  if (NoPoints > 0 && !Points) return E_POINTER;
  HostMatrix m;
  if (!Chosen(MatrixType, m)) return E_FAIL;
  for (LONG i = 0; i < NoPoints; ++i) {
    double x = Points[2 * i], y = Points[2 * i + 1], z = 0;
    m.Apply(x, y, z);
    Points[2 * i] = RoundToLong(x);
    Points[2 * i + 1] = RoundToLong(y);
  }
  return S_OK;
}
HRESULT STDMETHODCALLTYPE HostDescriptor::TransformPoint3D(QV_MATRIX_TYPE MatrixType, double* X, double* Y,
                                                           double* Z) {
  if (!X || !Y || !Z) return E_POINTER;
  HostMatrix m;
  if (!Chosen(MatrixType, m)) return E_FAIL;
  m.Apply(*X, *Y, *Z);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE HostDescriptor::TransformPoints3D(QV_MATRIX_TYPE MatrixType, LONG NoPoints,
                                                            double* Points) {
  if (NoPoints < 0) return E_INVALIDARG;
  if (NoPoints > 0 && !Points) return E_POINTER;
  HostMatrix m;
  if (!Chosen(MatrixType, m)) return E_FAIL;
  // Three doubles per point, changed in place; Apply takes them by reference and reads all three
  // before writing.
  for (LONG i = 0; i < NoPoints; ++i) m.Apply(Points[3 * i], Points[3 * i + 1], Points[3 * i + 2]);
  return S_OK;
}

namespace {
// The bounding box of transformed corners, keeping each axis's orientation: when the input had
// its low edge first (left <= right), so has the result.
void Bounds(const HostMatrix& m, const double (&lo)[3], const double (&hi)[3], int dims, double (&outLo)[3],
            double (&outHi)[3]) {
  double mn[3] = {INFINITY, INFINITY, INFINITY}, mx[3] = {-INFINITY, -INFINITY, -INFINITY};
  // Each bit of c chooses the low or high edge of one axis. With three dimensions, c = 5 takes
  // high x, low y and high z. With two, the four corners stay at z = 0.
  const int corners = 1 << dims;
  for (int c = 0; c < corners; ++c) {
    double p[3] = {0, 0, 0};
    for (int d = 0; d < dims; ++d) p[d] = (c >> d) & 1 ? hi[d] : lo[d];
    m.Apply(p[0], p[1], p[2]);
    for (int d = 0; d < 3; ++d) {
      mn[d] = std::min(mn[d], p[d]);
      mx[d] = std::max(mx[d], p[d]);
    }
  }
  for (int d = 0; d < 3; ++d) {
    // A rectangle of left 0, top 0, right 10, bottom 20 turned by 90 degrees becomes -20, 0, 0,
    // 10. Had top been 20 and bottom 0, the result would have top 10 and bottom 0, so a bottom-up
    // rectangle stays bottom-up.
    const bool ascending = lo[d] <= hi[d];
    outLo[d] = ascending ? mn[d] : mx[d];
    outHi[d] = ascending ? mx[d] : mn[d];
  }
}
}  // namespace

HRESULT STDMETHODCALLTYPE HostDescriptor::TransformRect(QV_MATRIX_TYPE MatrixType, tagRECT* Rect) {
  if (!Rect) return E_POINTER;
  HostMatrix m;
  if (!Chosen(MatrixType, m)) return E_FAIL;
  const double lo[3] = {static_cast<double>(Rect->left), static_cast<double>(Rect->top), 0};
  const double hi[3] = {static_cast<double>(Rect->right), static_cast<double>(Rect->bottom), 0};
  double a[3], b[3];
  Bounds(m, lo, hi, 2, a, b);
  // Each edge is rounded to nearest on its own, not outwards, so the integer box can be up to half
  // a unit smaller than the exact one.
  Rect->left = RoundToLong(a[0]);
  Rect->top = RoundToLong(a[1]);
  Rect->right = RoundToLong(b[0]);
  Rect->bottom = RoundToLong(b[1]);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE HostDescriptor::TransformRectD(QV_MATRIX_TYPE MatrixType, RECTD* Rect) {
  if (!Rect) return E_POINTER;
  HostMatrix m;
  if (!Chosen(MatrixType, m)) return E_FAIL;
  const double lo[3] = {Rect->left, Rect->top, 0};
  const double hi[3] = {Rect->right, Rect->bottom, 0};
  double a[3], b[3];
  Bounds(m, lo, hi, 2, a, b);
  Rect->left = a[0];
  Rect->top = a[1];
  Rect->right = b[0];
  Rect->bottom = b[1];
  return S_OK;
}
// Uses all eight corners, because a turn about any axis can make any of them the extreme one.
HRESULT STDMETHODCALLTYPE HostDescriptor::TransformCube(QV_MATRIX_TYPE MatrixType, CUBE* Cube) {
  if (!Cube) return E_POINTER;
  HostMatrix m;
  if (!Chosen(MatrixType, m)) return E_FAIL;
  const double lo[3] = {Cube->minX, Cube->minY, Cube->minZ};
  const double hi[3] = {Cube->maxX, Cube->maxY, Cube->maxZ};
  double a[3], b[3];
  Bounds(m, lo, hi, 3, a, b);
  Cube->minX = a[0];
  Cube->maxX = b[0];
  Cube->minY = a[1];
  Cube->maxY = b[1];
  Cube->minZ = a[2];
  Cube->maxZ = b[2];
  return S_OK;
}
// Measures a direction, so translation has no effect: (3, 4, 0) has length 5 under a pure move and
// 10 under a scaling by 2. The vector parameters are by value and serve as scratch space.
HRESULT STDMETHODCALLTYPE HostDescriptor::GetTransformedLength(QV_MATRIX_TYPE MatrixType, double VectorX,
                                                               double VectorY, double VectorZ, double* Length) {
  if (!Length) return E_POINTER;
  HostMatrix m;
  if (!Chosen(MatrixType, m)) return E_FAIL;
  m.ApplyVector(VectorX, VectorY, VectorZ);
  *Length = std::sqrt(VectorX * VectorX + VectorY * VectorY + VectorZ * VectorZ);
  return S_OK;
}

namespace {
// Turns the type into an index for the two-element clip arrays; any other value gives -1, which
// GetClip and SetClip refuse before indexing.
int Slot(int32_t type) { return type == 1 ? 1 : type == 0 ? 0 : -1; }

// The clip record of one type (0 the destination's, 1 the source's).
template <class Record>
HRESULT GetClip(const Record (&slots)[2], int32_t type, Record* out) {
  if (!out) return E_POINTER;
  const int s = Slot(type);
  if (s < 0) return E_INVALIDARG;
  *out = slots[s];
  return S_OK;
}

// Keeps a clip record of one type once log has recorded the call.
template <class Record, class Log>
HRESULT SetClip(Record (&slots)[2], int32_t type, const Record* in, Log log) {
  if (!in) return E_POINTER;
  const int s = Slot(type);
  if (s < 0) return E_INVALIDARG;
  // Logged only after both checks pass, so a rejected clip leaves neither an entry nor a change.
  log(*in);
  slots[s] = *in;
  return S_OK;
}
}  // namespace

HRESULT STDMETHODCALLTYPE HostDescriptor::GetClipRect(QV_RECT_TYPE RectType, tagRECT* ClipRect) {
  return GetClip(clipRect_, RectType, ClipRect);
}
HRESULT STDMETHODCALLTYPE HostDescriptor::SetClipRect(QV_RECT_TYPE RectType, tagRECT* ClipRect) {
  return SetClip(clipRect_, RectType, ClipRect, [&](const tagRECT& r) {
    Log("SetClipRect", {static_cast<double>(RectType), static_cast<double>(r.left), static_cast<double>(r.top),
                        static_cast<double>(r.right), static_cast<double>(r.bottom)});
  });
}
// Integer and double rectangles are stored separately: setting one isn't visible through the
// getter of the other. The transforms here don't consult either.
HRESULT STDMETHODCALLTYPE HostDescriptor::GetClipRectD(QV_RECT_TYPE RectType, RECTD* ClipRect) {
  return GetClip(clipRectD_, RectType, ClipRect);
}
HRESULT STDMETHODCALLTYPE HostDescriptor::SetClipRectD(QV_RECT_TYPE RectType, RECTD* ClipRect) {
  return SetClip(clipRectD_, RectType, ClipRect, [&](const RECTD& r) {
    Log("SetClipRectD", {static_cast<double>(RectType), r.left, r.top, r.right, r.bottom});
  });
}
HRESULT STDMETHODCALLTYPE HostDescriptor::GetClipCube(QV_CUBE_TYPE CubeType, CUBE* ClipCube) {
  return GetClip(clipCube_, CubeType, ClipCube);
}
HRESULT STDMETHODCALLTYPE HostDescriptor::SetClipCube(QV_CUBE_TYPE CubeType, CUBE* ClipCube) {
  return SetClip(clipCube_, CubeType, ClipCube, [&](const CUBE& c) {
    Log("SetClipCube", {static_cast<double>(CubeType), c.minX, c.maxX, c.minY, c.maxY, c.minZ, c.maxZ});
  });
}
HRESULT STDMETHODCALLTYPE HostDescriptor::ReconcileClipRects(IDispatch*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE HostDescriptor::ReconcileClipCubes(IDispatch*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE HostDescriptor::IsProjected(VARIANT_BOOL* Status) { return PutFlag(Status, false); }
HRESULT STDMETHODCALLTYPE HostDescriptor::Project(QV_MATRIX_OPERATION, double, double, double) { return E_NOTIMPL; }

// Calculates in double and narrows only the finished coordinates, so float rounding enters once
// per value.
HRESULT STDMETHODCALLTYPE HostDescriptor::TransformPoints3F(QV_MATRIX_TYPE MatrixType, LONG NoPoints, float* Points) {
  if (NoPoints < 0) return E_INVALIDARG;
  if (NoPoints > 0 && !Points) return E_POINTER;
  HostMatrix m;
  if (!Chosen(MatrixType, m)) return E_FAIL;
  for (LONG i = 0; i < NoPoints; ++i) {
    double x = Points[3 * i], y = Points[3 * i + 1], z = Points[3 * i + 2];
    m.Apply(x, y, z);
    Points[3 * i] = static_cast<float>(x);
    Points[3 * i + 1] = static_cast<float>(y);
    Points[3 * i + 2] = static_cast<float>(z);
  }
  return S_OK;
}
HRESULT STDMETHODCALLTYPE HostDescriptor::TransformPoint2D_D(QV_MATRIX_TYPE MatrixType, double* X, double* Y) {
  if (!X || !Y) return E_POINTER;
  HostMatrix m;
  if (!Chosen(MatrixType, m)) return E_FAIL;
  // Each point needs a fresh zero z, since Apply writes its z result back.
  double z = 0;
  m.Apply(*X, *Y, z);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE HostDescriptor::TransformPoints2D_D(QV_MATRIX_TYPE MatrixType, LONG NoPoints,
                                                              double* Points) {
  if (NoPoints < 0) return E_INVALIDARG;
  if (NoPoints > 0 && !Points) return E_POINTER;
  HostMatrix m;
  if (!Chosen(MatrixType, m)) return E_FAIL;
  for (LONG i = 0; i < NoPoints; ++i) {
    double z = 0;
    m.Apply(Points[2 * i], Points[2 * i + 1], z);
  }
  return S_OK;
}

}  // namespace qvhost
