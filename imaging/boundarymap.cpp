// How the boundary map is found
// -----------------------------
// 1. Ridge strength. A boundary is a thin dark valley (bright for SEM
//    images, which are negated first) one to a few pixels wide. The Hessian
//    of the image smoothed at two scales (sigma 1 and 2 pixels, each scaled by
//    sigma squared so that both speak in grey levels) gives, at every pixel,
//    the curvature across the valley (the larger eigenvalue) and along it
//    (the smaller). A boundary curves strongly across and hardly along; a
//    round pit or blob curves alike both ways. The strength is the curvature
//    across less any upward curvature along, so that pits and round specks
//    vanish and a boundary of any contrast keeps a strength proportional to
//    its contrast. The larger of the two scales' strengths holds. The
//    coarser scale is worked out at half resolution and interpolated back,
//    which its smoothness allows and which saves most of its cost.
// 2. Threshold from the image's own strengths. Most pixels lie inside
//    grains, so the median strength is what the noise and the grains' own
//    texture give. A boundary pixel must be several times that (the
//    sensitivity slider moves the factor from 7 to 2.5), and not under a small
//    share of the strength that the image's clear boundaries typically reach,
//    so that a clean image does not count its faint ripples. The strengths
//    are sampled from a subset of the image's bands first, which costs little
//    and keeps the whole image's strengths from ever being held at once.
//    A real boundary's contrast changes along its length, and where it fades
//    its crest dips under the threshold for a few pixels: the map would
//    break it there, and a pattern crossing the break would miss it or read
//    its two ends as fragments. So a crest pixel that reaches most of the
//    threshold counts too when a chain of such pixels links it to one that
//    passes (hysteresis); texture and noise in a grain leave weak crests as
//    well, but short ones and on their own. Where a boundary fades further,
//    its crest still breaks, or is left as a row of dots; such a break is
//    closed where the crests on both sides say it is one boundary
//    (TGapCloser).
// 3. Bands. The image is processed in bands of rows with a margin of rows
//    above and below for the filters, so memory stays small whatever the
//    image's size; the map itself is one bit a pixel.
// 4. Annotations. Burned-in bars and data strips are solid uniform areas with
//    straight sides, which no micrograph grain has to the grey level; their
//    text is in the bar's own exact colour beside it. What is found is left
//    out of the map.
//
// Why OpenCV: the smoothing and second derivatives over a whole 24-megapixel
// image must take well under a second; its separable, vectorised filters do,
// and are what a hand-written loop would only approach.

#include "imaging/boundarymap.h"
#include "imaging/scratches.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <QtMath>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int BandRows = 64;
// Rows above and below a band that the filters read: the larger smoothing
// reaches 3 sigma, the second derivative one more.
constexpr int Margin = 8;
// The least ratio of the smaller curvature to the larger for a round blob.
constexpr float BlobRoundness = 0.5f;
// What is left of sigma 2 after the pyramid step's sigma 1, in
// half-resolution pixels: sqrt(2 * 2 - 1) / 2.
const double HalfSigma = std::sqrt(3.0) / 2;
// What share of the threshold a crest pixel needs when a chain of crest
// pixels links it to one that passes the threshold. Lower shares (0.65,
// 0.5) let the grains' texture grow spurs off the boundaries that a test
// line then crosses.
constexpr double LowShare = 0.8;
// A cluster to fill is dark at least this far every way from its centre.
constexpr int MinClusterRadius = 2;
// A pit's patch of the map, or that of a few pits side by side, ends within
// this many pixels of a pit's centre every way; and it is at least this
// thick, where a piece of a boundary (a crest widened by a pixel each way)
// is three.
constexpr int IsolatedReach = 20;
constexpr double PitThickness = 5.0;
// A patch reaching further than one pit's is a few pits side by side only
// when at least this share of it is thick (thickShare): a piece of a
// boundary with a speck on it is thick at the speck only.
constexpr int PitReach = 11;
constexpr double PitThickShare = 0.5;

// Rows [y0, y1) of the area's columns as grey levels 0..255 in CV_32F, dark
// boundaries dark.
// The buffers of one band, kept from band to band: fresh buffers of a few
// megabytes each would be fresh pages for the system to map and clear every
// time, which costs more than the filters.
struct TWork
{
    cv::Mat Grey, Strength, Blob, Across, Fine, Dxx, Dyy, Dxy, Half, Hxx, Hyy, Hxy, Crest;
};

void greyRows(const QImage &image, const QRect &area, int y0, int y1, bool bright, cv::Mat &out)
{
    const int w = area.width(), rows = y1 - y0;
    out.create(rows, w, CV_32F);
    const qsizetype bpl = image.bytesPerLine();
    switch (image.format()) {
    case QImage::Format_Grayscale8: {
        const cv::Mat src(rows, w, CV_8U, const_cast<uchar *>(image.constScanLine(y0)) + area.x(), bpl);
        src.convertTo(out, CV_32F);
        break;
    }
    case QImage::Format_Grayscale16: {
        const cv::Mat src(rows, w, CV_16U, const_cast<uchar *>(image.constScanLine(y0)) + 2 * area.x(), bpl);
        src.convertTo(out, CV_32F, 1 / 257.0);
        break;
    }
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: {
        for (int y = 0; y < rows; ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y0 + y)) + area.x();
            float *o = out.ptr<float>(y);
            for (int x = 0; x < w; ++x)
                o[x] = float(qGray(line[x]));
        }
        break;
    }
    default: {
        const QImage grey = image.copy(area.x(), y0, w, rows).convertToFormat(QImage::Format_Grayscale8);
        for (int y = 0; y < rows; ++y) {
            const uchar *line = grey.constScanLine(y);
            float *o = out.ptr<float>(y);
            for (int x = 0; x < w; ++x)
                o[x] = line[x];
        }
        break;
    }
    }
    if (bright)
        cv::subtract(cv::Scalar(255), out, out);
}

// The mean of the Hessian's two eigenvalues and half their difference; the
// curvature across a ridge is half + d, along it half - d, and the strength
// (across less any upward curvature along) is d + min(d, half).
inline void eigen(float xx, float yy, float xy, float &half, float &d)
{
    const float u = xx - yy, v = 2 * xy;
    half = 0.5f * (xx + yy);
    d = 0.5f * std::sqrt(u * u + v * v);
}

// Half-resolution values (pyrDown's grid: half-size pixel i sits on full
// pixel 2i) brought back to full size by linear interpolation, a row at a
// time as the strengths need them: whole full-size planes would be written
// out and read back for nothing. Each half row is widened once (every
// other value the mean of two neighbours) and serves the two or three full
// rows beside it.
class TUpsampledRows
{
public:
    TUpsampledRows(const cv::Mat &half, int width) : m_half(half), m_w(width), m_row(width)
    {
        for (std::vector<float> &w : m_wide)
            w.resize(width);
    }

    // Full row y.
    const float *Row(int y)
    {
        const int hh = m_half.rows, w = m_w;
        const int y0 = std::min(y / 2, hh - 1), y1 = std::min(y0 + 1, hh - 1);
        const float fy = (y & 1) ? 0.5f : 0.0f;
        const float *top = wideRow(y0), *bottom = wideRow(y1);
        float *o = m_row.data();
        int x = 0;
#ifdef __SSE2__
        const __m128 share = _mm_set1_ps(fy);
        for (; x + 4 <= w; x += 4) {
            const __m128 t = _mm_loadu_ps(top + x);
            _mm_storeu_ps(o + x, _mm_add_ps(t, _mm_mul_ps(share, _mm_sub_ps(_mm_loadu_ps(bottom + x), t))));
        }
#endif
        for (; x < w; ++x)
            o[x] = top[x] + fy * (bottom[x] - top[x]);
        return o;
    }

private:
    const float *wideRow(int hy)
    {
        for (int k = 0; k < 2; ++k)
            if (m_held[k] == hy)
                return m_wide[k].data();
        // Rows are asked for in order: the lower half row held is not
        // needed again.
        const int k = m_held[0] < m_held[1] ? 0 : 1;
        m_held[k] = hy;
        const int hw = m_half.cols, w = m_w;
        const float *a = m_half.ptr<float>(hy);
        float *o = m_wide[k].data();
        // Full pixel 2i is half pixel i and 2i + 1 lies halfway to i + 1;
        // only near the right edge can i + 1 or i lie past the half row.
        int i = 0;
#ifdef __SSE2__
        const __m128 halfOf = _mm_set1_ps(0.5f);
        for (; i + 5 < hw && 2 * i + 8 <= w; i += 4) {
            const __m128 here = _mm_loadu_ps(a + i), next = _mm_loadu_ps(a + i + 1);
            const __m128 between = _mm_mul_ps(halfOf, _mm_add_ps(here, next));
            _mm_storeu_ps(o + 2 * i, _mm_unpacklo_ps(here, between));
            _mm_storeu_ps(o + 2 * i + 4, _mm_unpackhi_ps(here, between));
        }
#endif
        for (; i + 1 < hw && 2 * i + 1 < w; ++i) {
            o[2 * i] = a[i];
            o[2 * i + 1] = 0.5f * (a[i] + a[i + 1]);
        }
        for (int x = 2 * i; x < w; ++x) {
            const int x0 = std::min(x / 2, hw - 1), x1 = std::min(x0 + 1, hw - 1);
            o[x] = (x & 1) ? 0.5f * (a[x0] + a[x1]) : a[x0];
        }
        return o;
    }

    const cv::Mat &m_half;
    int m_w;
    std::vector<float> m_wide[2], m_row;
    int m_held[2] = {-1, -1};
};

// Which of four directions (0: along x, 1: along x = y, 2: along y, 3:
// along x = -y) lies across the ridge, from the two scales' Hessians (u the
// difference of the second derivatives along x and y, v twice the mixed
// one) and strengths: the scale that gave the strength decides.
inline uchar acrossCode(float u1, float v1, float r1, float u2, float v2, float r2)
{
    const float u = r2 > r1 ? u2 : u1, v = r2 > r1 ? v2 : v1;
    // The larger eigenvalue's vector lies at half the angle of (u, v).
    return std::abs(u) >= std::abs(v) ? (u >= 0 ? 0 : 2) : (v >= 0 ? 1 : 3);
}

// Step 1 for the band in work.Grey: the ridge strength of every pixel, the
// larger of the two scales', and for the map the dark blobs' strength and
// the direction across each ridge (acrossCode).
void ridgeStrength(TWork &work, bool blobs)
{
    const cv::Mat &grey = work.Grey;
    // Fine scale.
    cv::GaussianBlur(grey, work.Fine, cv::Size(0, 0), 1.0, 1.0, cv::BORDER_REPLICATE);
    // The 3 x 3 kernels are four times the derivatives they estimate; sigma
    // 1 squared over 4.
    cv::Sobel(work.Fine, work.Dxx, CV_32F, 2, 0, 3, 0.25, 0, cv::BORDER_REPLICATE);
    cv::Sobel(work.Fine, work.Dyy, CV_32F, 0, 2, 3, 0.25, 0, cv::BORDER_REPLICATE);
    cv::Sobel(work.Fine, work.Dxy, CV_32F, 1, 1, 3, 0.25, 0, cv::BORDER_REPLICATE);
    // The coarser scale is smooth enough to be found at half the resolution
    // for a quarter of the cost: the pyramid step smooths by sigma 1, the
    // rest of sigma 2 follows at half scale, where it is sigma 1 again, so
    // the normalised derivatives take the same factor. The Hessian is then
    // brought back to full resolution row by row.
    cv::pyrDown(grey, work.Half, cv::Size(), cv::BORDER_REPLICATE);
    cv::GaussianBlur(work.Half, work.Half, cv::Size(0, 0), HalfSigma, HalfSigma, cv::BORDER_REPLICATE);
    cv::Sobel(work.Half, work.Hxx, CV_32F, 2, 0, 3, 0.25, 0, cv::BORDER_REPLICATE);
    cv::Sobel(work.Half, work.Hyy, CV_32F, 0, 2, 3, 0.25, 0, cv::BORDER_REPLICATE);
    cv::Sobel(work.Half, work.Hxy, CV_32F, 1, 1, 3, 0.25, 0, cv::BORDER_REPLICATE);
    TUpsampledRows upXx(work.Hxx, grey.cols), upYy(work.Hyy, grey.cols), upXy(work.Hxy, grey.cols);

    work.Strength.create(grey.size(), CV_32F);
    if (blobs) {
        work.Blob.create(grey.size(), CV_32F);
        work.Across.create(grey.size(), CV_8U);
    }
    for (int y = 0; y < grey.rows; ++y) {
        const float *a = work.Dxx.ptr<float>(y), *b = work.Dyy.ptr<float>(y), *c = work.Dxy.ptr<float>(y);
        const float *a2 = upXx.Row(y), *b2 = upYy.Row(y), *c2 = upXy.Row(y);
        float *s = work.Strength.ptr<float>(y);
        float *o = blobs ? work.Blob.ptr<float>(y) : nullptr;
        uchar *across = blobs ? work.Across.ptr<uchar>(y) : nullptr;
        int x = 0;
#ifdef __SSE2__
        // Four pixels at a time. The compiler leaves the loop below scalar,
        // since std::sqrt may have to set errno; the instructions here give
        // the very same values (no fused multiply-add on either path, and
        // min and max pick the same operand as std::min and std::max, and
        // the comparisons are the same ones, NaN included).
        const __m128 halfOf = _mm_set1_ps(0.5f), two = _mm_set1_ps(2.0f), round = _mm_set1_ps(BlobRoundness);
        const __m128 zero = _mm_setzero_ps(), magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        const __m128i twos = _mm_set1_epi32(2), ones = _mm_set1_epi32(1);
        auto eigen4 = [&](__m128 u, __m128 v, __m128 xx, __m128 yy, __m128 &half, __m128 &d) {
            half = _mm_mul_ps(halfOf, _mm_add_ps(xx, yy));
            d = _mm_mul_ps(halfOf, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(u, u), _mm_mul_ps(v, v))));
        };
        for (; x + 4 <= grey.cols; x += 4) {
            __m128 half, d;
            const __m128 xx1 = _mm_loadu_ps(a + x), yy1 = _mm_loadu_ps(b + x);
            const __m128 u1 = _mm_sub_ps(xx1, yy1), v1 = _mm_mul_ps(two, _mm_loadu_ps(c + x));
            eigen4(u1, v1, xx1, yy1, half, d);
            const __m128 r1 = _mm_add_ps(d, _mm_min_ps(half, d));
            const __m128 xx2 = _mm_loadu_ps(a2 + x), yy2 = _mm_loadu_ps(b2 + x);
            const __m128 u2 = _mm_sub_ps(xx2, yy2), v2 = _mm_mul_ps(two, _mm_loadu_ps(c2 + x));
            eigen4(u2, v2, xx2, yy2, half, d);
            const __m128 r2 = _mm_add_ps(d, _mm_min_ps(half, d));
            _mm_storeu_ps(s + x, _mm_max_ps(r2, r1));
            if (blobs) {
                const __m128 along = _mm_sub_ps(half, d);
                const __m128 round4 = _mm_cmpge_ps(along, _mm_mul_ps(round, _mm_add_ps(half, d)));
                _mm_storeu_ps(o + x, _mm_and_ps(round4, along));
                // acrossCode, four at a time.
                const __m128 second = _mm_cmpgt_ps(r2, r1);
                const __m128 u = _mm_or_ps(_mm_and_ps(second, u2), _mm_andnot_ps(second, u1));
                const __m128 v = _mm_or_ps(_mm_and_ps(second, v2), _mm_andnot_ps(second, v1));
                const __m128i alongU = _mm_castps_si128(_mm_cmpge_ps(_mm_and_ps(u, magnitude), _mm_and_ps(v, magnitude)));
                const __m128i uCode = _mm_and_si128(_mm_castps_si128(_mm_cmpnge_ps(u, zero)), twos);
                const __m128i vCode = _mm_or_si128(_mm_and_si128(_mm_castps_si128(_mm_cmpnge_ps(v, zero)), twos), ones);
                const __m128i code = _mm_or_si128(_mm_and_si128(alongU, uCode), _mm_andnot_si128(alongU, vCode));
                const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(code, code), _mm_setzero_si128());
                const int four = _mm_cvtsi128_si32(bytes);
                std::memcpy(across + x, &four, 4);
            }
        }
#endif
        for (; x < grey.cols; ++x) {
            float half, d;
            eigen(a[x], b[x], c[x], half, d);
            const float r1 = d + std::min(d, half);
            eigen(a2[x], b2[x], c2[x], half, d);
            const float r2 = d + std::min(d, half);
            s[x] = std::max(r1, r2);
            // A pit or cluster curves up nearly alike both ways; where
            // thin boundaries meet, the curvature across the stronger one
            // far exceeds the other.
            if (blobs) {
                o[x] = half - d >= BlobRoundness * (half + d) ? half - d : 0.0f;
                across[x] = acrossCode(a[x] - b[x], 2 * c[x], r1, a2[x] - b2[x], 2 * c2[x], r2);
            }
        }
    }
}

// Which of four directions (acrossCode) lies across the ridge at pixel
// (x, y) of the band, at the scale that gave its strength.
inline int acrossDirection(const TWork &work, int x, int y)
{
    return work.Across.ptr<uchar>(y)[x];
}

// How far a dark blob centred on (x, y) of the smoothed grey stays dark all
// round: the largest radius, up to 8 pixels, at which nearly every direction
// is still darker than halfway to the grain around it. A cluster at a
// junction is dark for a few pixels every way; where thin boundaries merely
// meet, most directions reach the grain within two pixels.
int solidRadius(const cv::Mat &fine, int x, int y, float depth)
{
    static const double c[8] = {1, 0.7071, 0, -0.7071, -1, -0.7071, 0, 0.7071};
    auto grey = [&](int ox, int oy) {
        const int xx = std::clamp(x + ox, 0, fine.cols - 1), yy = std::clamp(y + oy, 0, fine.rows - 1);
        return fine.ptr<float>(yy)[xx];
    };
    const float centre = grey(0, 0);
    float grain = centre;
    for (int k = 0; k < 8; ++k)
        grain = std::max(grain, grey(int(std::lround(8 * c[k])), int(std::lround(8 * c[(k + 6) % 8]))));
    // Only as deep as the clear boundaries are strong: a dip in the noise
    // along a faint boundary is no blob.
    if (grain - centre < depth)
        return 0;
    const float half = 0.5f * (centre + grain);
    int radius = 0;
    for (int r = 1; r <= 8; ++r) {
        int dark = 0;
        for (int k = 0; k < 8; ++k)
            dark += grey(int(std::lround(r * c[k])), int(std::lround(r * c[(k + 6) % 8]))) < half;
        if (dark < 7)
            break;
        radius = r;
    }
    return radius;
}

// Rows [y0, y1) of the crests: pixels that are the crest of their ridge
// across (so that a boundary is a line a pixel wide however wide its band or
// its response, and two boundaries meeting at a junction stay two until they
// truly meet) and darker than the grain on both sides. Rows of 8-bit values:
// 2 where the strength passes the threshold, 1 where it passes only the
// lower one that a pixel joined to a strong crest needs, 0 elsewhere.
const cv::Mat &bandCrests(TWork &work, const QImage &image, const QRect &area, int y0, int y1, bool bright,
                          float threshold, float low, float strongBlob, std::vector<QPoint> &blobs,
                          std::vector<char> &strong)
{
    const int top = area.top(), bottom = area.top() + area.height();
    const int r0 = std::max(top, y0 - Margin), r1 = std::min(bottom, y1 + Margin);
    greyRows(image, area, r0, r1, bright, work.Grey);
    ridgeStrength(work, true);
    const cv::Mat &strength = work.Strength, &blob = work.Blob, &fine = work.Fine;
    // Dark blobs: curving up both ways, the most of their neighbours.
    for (int y = std::max(y0, r0 + 1); y < std::min(y1, r1 - 1); ++y) {
        const float *row = blob.ptr<float>(y - r0);
        const float *up = blob.ptr<float>(y - r0 - 1), *down = blob.ptr<float>(y - r0 + 1);
        for (int x = 1; x + 1 < blob.cols; ++x) {
            const float v = row[x];
            if (v > 0.5f * threshold && v >= row[x - 1] && v > row[x + 1] && v >= up[x - 1] && v >= up[x]
                && v >= up[x + 1] && v > down[x - 1] && v > down[x] && v > down[x + 1] && blobs.size() < (1u << 22))
            {
                blobs.emplace_back(area.x() + x, y);
                strong.push_back(v > strongBlob ? solidRadius(fine, x, y - r0, strongBlob) : 0);
            }
        }
    }
    cv::Mat &crest = work.Crest;
    crest.create(y1 - y0, strength.cols, CV_8U);
    crest.setTo(0);
    static const int dx[4] = {1, 1, 0, 1}, dy[4] = {0, 1, 1, -1};
    const int w = strength.cols;
    for (int y = y0; y < y1; ++y) {
        const int sy = y - r0;
        const float *row = strength.ptr<float>(sy);
        uchar *out = crest.ptr<uchar>(y - y0);
        for (int x = 0; x < w; ++x) {
            const float v = row[x];
            if (!(v > low))
                continue;
            const int k = acrossDirection(work, x, sy);
            auto at = [&](int ox, int oy) {
                const int xx = std::clamp(x + ox, 0, w - 1), yy = std::clamp(sy + oy, 0, strength.rows - 1);
                return strength.ptr<float>(yy)[xx];
            };
            if (!(v >= at(dx[k], dy[k]) && v >= at(-dx[k], -dy[k])))
                continue;
            // A valley is darker than the grain on both sides of it; the
            // flank of a bright line curves the same way but has the grain's
            // own level on its far side.
            auto grey = [&](int ox, int oy) {
                const int xx = std::clamp(x + ox, 0, w - 1), yy = std::clamp(sy + oy, 0, fine.rows - 1);
                return fine.ptr<float>(yy)[xx];
            };
            const float centre = grey(0, 0);
            const float sides = std::min(grey(3 * dx[k], 3 * dy[k]), grey(-3 * dx[k], -3 * dy[k]));
            if (sides - centre > 0.25f * v)
                out[x] = v > threshold ? 2 : 1;
        }
    }
    return crest;
}

// The strength of rows [y0, y1) of the area, computed with the margin.
cv::Mat bandStrength(TWork &work, const QImage &image, const QRect &area, int y0, int y1, bool bright)
{
    const int r0 = std::max(area.top(), y0 - Margin), r1 = std::min(area.top() + area.height(), y1 + Margin);
    greyRows(image, area, r0, r1, bright, work.Grey);
    ridgeStrength(work, false);
    return work.Strength.rowRange(y0 - r0, y0 - r0 + (y1 - y0));
}

// Reorders v.
float quantile(std::vector<float> &v, double q)
{
    if (v.empty())
        return 0;
    const size_t k = std::min(v.size() - 1, size_t(q * (v.size() - 1)));
    std::nth_element(v.begin(), v.begin() + k, v.end());
    return v[k];
}

// Exact grey values for the uniform-area search: 8-bit grey, or 16-bit where
// the image has it, so that a smooth 16-bit gradient is not read as flat.
void greyLine(const QImage &image, int y, std::vector<int> &out)
{
    const int w = image.width();
    out.resize(w);
    switch (image.format()) {
    case QImage::Format_Grayscale8: {
        const uchar *l = image.constScanLine(y);
        for (int x = 0; x < w; ++x)
            out[x] = l[x];
        break;
    }
    case QImage::Format_Grayscale16: {
        const quint16 *l = reinterpret_cast<const quint16 *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            out[x] = l[x];
        break;
    }
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: {
        const QRgb *l = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            out[x] = int(l[x] & 0xffffff);
        break;
    }
    default:
        for (int x = 0; x < w; ++x)
            out[x] = int(image.pixel(x, y) & 0xffffff);
        break;
    }
}

QImage bitImage(QSize size)
{
    QImage bits(size, QImage::Format_MonoLSB);
    bits.setColorCount(2);
    bits.setColor(0, qRgba(0, 0, 0, 0));
    bits.setColor(1, qRgba(255, 255, 255, 255));
    bits.fill(0);
    return bits;
}

inline bool bitAt(const QImage &bits, int x, int y)
{
    return (bits.constScanLine(y)[x >> 3] >> (x & 7)) & 1;
}

// Hysteresis: a weak crest pixel joins the strong ones when a chain of crest
// pixels links it to one. A faint stretch of a boundary is weak all along
// but meets the boundaries it runs between; the grains' own texture and
// noise give weak crests too, but short and on their own.
void joinWeakCrests(QImage &strong, QImage &weak)
{
    const int w = strong.width(), h = strong.height();
    // A pixel joined while the stack is full is left for another sweep, so
    // that an image made of weak crests cannot make the stack as large as
    // the image.
    constexpr size_t MaxStack = size_t(1) << 20;
    std::vector<QPoint> stack;
    bool deferred = false;
    auto spread = [&](int x, int y) {
        for (int oy = -1; oy <= 1; ++oy) {
            const int yy = y + oy;
            if (yy < 0 || yy >= h)
                continue;
            uchar *k = weak.scanLine(yy);
            for (int ox = -1; ox <= 1; ++ox) {
                const int xx = x + ox;
                if (xx < 0 || xx >= w || !((k[xx >> 3] >> (xx & 7)) & 1))
                    continue;
                k[xx >> 3] &= uchar(~(1 << (xx & 7)));
                strong.scanLine(yy)[xx >> 3] |= uchar(1 << (xx & 7));
                if (stack.size() < MaxStack)
                    stack.emplace_back(xx, yy);
                else
                    deferred = true;
            }
        }
    };
    do {
        deferred = false;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (!(x & 7) && !strong.constScanLine(y)[x >> 3]) {
                    x += 7;
                    continue;
                }
                if (!bitAt(strong, x, y))
                    continue;
                spread(x, y);
                while (!stack.empty()) {
                    const QPoint p = stack.back();
                    stack.pop_back();
                    spread(p.x(), p.y());
                }
            }
        }
    } while (deferred);
}

// Gaps in faint boundaries. Where a boundary fades, its crest dips under
// even the lower threshold for a pixel or several, and nothing links the
// two sides: the map breaks there, and a pattern crossing the break misses
// the boundary or reads its two ends as fragments. Two kinds of break are
// closed, each only where the crests around it say it is one boundary:
// - A boundary at the edge of what the threshold sees is left as a row of
//   dots a few pixels apart. A dot with crest on two nearly opposite sides
//   is a link of such a row, when the image is a valley along both gaps.
// - A crest that ends in a grain, with something straight ahead of it
//   across a short gap: the end of a crest pointing back at it (boundaries
//   meet only at junctions, so two unrelated ones never end face to face),
//   or, where the image is a valley along the gap, a short piece of crest
//   or the boundary it runs into at a junction. What lies ahead running
//   the gap's way without pointing back is a boundary alongside, never
//   joined.
// A pit, a noise speck or a parallel boundary meets none of these.

// The longest gap bridged from a crest's end, in pixels between the two
// crest pixels.
constexpr int MaxBridge = 5;
// How many pixels back from its end a crest's direction is read; a crest
// shorter than this has no direction to go on (noise leaves such).
constexpr int EndTrace = 6;
// Where a crest fades its last pixels often hook off to one side; its
// direction is read beyond up to this many of them.
constexpr int EndHook = 3;
// A dot or an end this near a pit or cluster is left to their rules.
constexpr int BlobKeepOff = 6;
// How far off the end's direction what lies ahead may be.
constexpr double BridgeCone = 30.0;
// What lies ahead running within this angle of the gap is the end of a
// crest only when the rest of it lies beyond.
constexpr double AlongsideAngle = 35.0;
// A gap's valley must be at least this share of the depth of the crest
// beside it.
constexpr double BridgeDepthShare = 0.3;
// A dot is a piece of crest of at most MaxDot pixels; its row goes on
// within DotReach on both sides, bending by at most DotBend.
constexpr int MaxDot = 4;
constexpr int DotReach = 10;
constexpr double DotBend = 30.0;
// The most dots and ends looked at, so that an image of crest specks
// cannot make their lists as large as the image.
constexpr size_t MaxGapCandidates = size_t(1) << 20;
// The farthest a piece of crest around a pixel is looked at.
constexpr int PieceReach = MaxBridge + 1;

// The 8 neighbours in order around a pixel.
constexpr int RingX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int RingY[8] = {0, 1, 1, 1, 0, -1, -1, -1};

inline int squared(QPoint a, QPoint b)
{
    return (a.x() - b.x()) * (a.x() - b.x()) + (a.y() - b.y()) * (a.y() - b.y());
}

// The pixels strictly between a and b on the straight line.
void pixelsBetween(QPoint a, QPoint b, std::vector<QPoint> &out)
{
    out.clear();
    const int steps = std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
    for (int i = 1; i < steps; ++i)
        out.emplace_back(a.x() + int(std::lround(double(b.x() - a.x()) * i / steps)),
                         a.y() + int(std::lround(double(b.y() - a.y()) * i / steps)));
}

// The rings of neighbours of a crest's end: one pixel, or two side by side,
// so that the crest goes on one way only.
const std::array<bool, 256> EndRing = [] {
    std::array<bool, 256> table{};
    for (int ring = 0; ring < 256; ++ring) {
        int count = 0, first = -1, last = -1;
        for (int k = 0; k < 8; ++k)
            if ((ring >> k) & 1) {
                ++count;
                if (first < 0)
                    first = k;
                last = k;
            }
        table[ring] = count == 1 || (count == 2 && (last - first == 1 || last - first == 7));
    }
    return table;
}();

// Closes the gaps in the crests (area coordinates; the image's pixels start
// at `origin`).
class TGapCloser
{
public:
    // The blobs (image coordinates) that are dark a pixel or more all
    // round (`solid`) are pits or clusters.
    TGapCloser(QImage &crests, const QImage &image, QPoint origin, bool bright, const std::vector<QPoint> &blobs,
               const std::vector<char> &solid)
        : m_crests(crests), m_image(image), m_origin(origin), m_bright(bright), m_w(crests.width()),
          m_h(crests.height())
    {
        for (size_t i = 0; i < blobs.size(); ++i)
            if (solid[i])
                m_blobs.push_back(blobs[i] - origin);
        std::sort(m_blobs.begin(), m_blobs.end(),
                  [](QPoint a, QPoint b) { return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x(); });
    }

    void Run()
    {
        // One pass over the crests finds the dots and the ends; the dots
        // are judged on the crests as they were found, and their links
        // drawn after.
        std::vector<QPoint> ends;
        std::vector<std::pair<QPoint, QPoint>> links;
        forEachCrest([&](int x, int y) {
            const int ring = ringOf(x, y);
            if (EndRing[ring] && ends.size() < MaxGapCandidates)
                ends.emplace_back(x, y);
            // A piece starts at its first pixel in reading order.
            if ((ring & 0xf0) || links.size() + 2 > 2 * MaxGapCandidates)
                return;
            piece(QPoint(x, y), MaxDot, MaxDot + 1, m_ahead);
            if (int(m_ahead.size()) > MaxDot || nearBlob(QPoint(x, y)))
                return;
            for (const QPoint &p : m_ahead)
                for (int k = 0; k < 8; ++k) {
                    const QPoint q(p.x() + RingX[k], p.y() + RingY[k]);
                    if (on(q.x(), q.y()) && !seen(q))
                        return; // more than MaxDot away: no dot
                }
            dotLinks(m_ahead, links);
        });
        for (const auto &link : links) {
            pixelsBetween(link.first, link.second, m_gap);
            for (const QPoint &p : m_gap)
                set(p.x(), p.y());
            // A row of dots ends where the last link meets it.
            if (ends.size() < MaxGapCandidates)
                ends.push_back(link.second);
        }
        // A bridge to a short piece makes the piece's far side the crest's
        // new end, which may bridge on.
        size_t tried = 0;
        while (!ends.empty() && tried < MaxGapCandidates) {
            const QPoint e = ends.back();
            ends.pop_back();
            ++tried;
            QPoint next;
            if (bridge(e, next) && ends.size() < MaxGapCandidates)
                ends.push_back(next);
        }
    }

private:
    bool on(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < m_w && y < m_h && ((m_crests.constScanLine(y)[x >> 3] >> (x & 7)) & 1);
    }
    void set(int x, int y) { m_crests.scanLine(y)[x >> 3] |= uchar(1 << (x & 7)); }

    template <class F>
    void forEachCrest(F f) const
    {
        for (int y = 0; y < m_h; ++y) {
            const uchar *row = m_crests.constScanLine(y);
            for (int x = 0; x < m_w; ++x) {
                if (!(x & 7) && !row[x >> 3]) {
                    x += 7;
                    continue;
                }
                if ((row[x >> 3] >> (x & 7)) & 1)
                    f(x, y);
            }
        }
    }

    // Which of the 8 neighbours are on the crests, bit k for RingX/Y[k].
    int ringOf(int x, int y) const
    {
        if (x >= 1 && y >= 1 && x + 1 < m_w && y + 1 < m_h) {
            const uchar *up = m_crests.constScanLine(y - 1), *mid = m_crests.constScanLine(y),
                        *down = m_crests.constScanLine(y + 1);
            auto bit = [](const uchar *row, int i) { return (row[i >> 3] >> (i & 7)) & 1; };
            return bit(mid, x + 1) | bit(down, x + 1) << 1 | bit(down, x) << 2 | bit(down, x - 1) << 3
                   | bit(mid, x - 1) << 4 | bit(up, x - 1) << 5 | bit(up, x) << 6 | bit(up, x + 1) << 7;
        }
        int ring = 0;
        for (int k = 0; k < 8; ++k)
            ring |= int(on(x + RingX[k], y + RingY[k])) << k;
        return ring;
    }
    bool isEnd(int x, int y) const { return EndRing[ringOf(x, y)]; }

    // The crest pixels joined to p within `reach` (at most PieceReach) of it
    // every way, at most `cap` of them. m_seen then tells which pixels
    // around p they are (seen()).
    void piece(QPoint p, int reach, size_t cap, std::vector<QPoint> &out)
    {
        std::fill(std::begin(m_seen), std::end(m_seen), char(0));
        m_seenAt = p;
        out.assign(1, p);
        m_seen[seenIndex(0, 0)] = 1;
        for (size_t i = 0; i < out.size() && out.size() < cap; ++i)
            for (int k = 0; k < 8 && out.size() < cap; ++k) {
                const QPoint q(out[i].x() + RingX[k], out[i].y() + RingY[k]);
                const int dx = q.x() - p.x(), dy = q.y() - p.y();
                if (std::abs(dx) > reach || std::abs(dy) > reach || m_seen[seenIndex(dx, dy)] || !on(q.x(), q.y()))
                    continue;
                m_seen[seenIndex(dx, dy)] = 1;
                out.push_back(q);
            }
    }
    static int seenIndex(int dx, int dy) { return (dy + PieceReach) * (2 * PieceReach + 1) + dx + PieceReach; }
    // Whether the last piece() holds q.
    bool seen(QPoint q) const
    {
        const int dx = q.x() - m_seenAt.x(), dy = q.y() - m_seenAt.y();
        return std::abs(dx) <= PieceReach && std::abs(dy) <= PieceReach && m_seen[seenIndex(dx, dy)];
    }

    // The crest followed back from its end e for up to EndTrace + EndHook
    // pixels, always on to the neighbour farthest from e.
    void trace(QPoint e, std::vector<QPoint> &path) const
    {
        path.assign(1, e);
        while (int(path.size()) <= EndTrace + EndHook) {
            QPoint best;
            int bestD = squared(path.back(), e);
            for (int k = 0; k < 8; ++k) {
                const QPoint q(path.back().x() + RingX[k], path.back().y() + RingY[k]);
                if (on(q.x(), q.y()) && squared(q, e) > bestD) {
                    bestD = squared(q, e);
                    best = q;
                }
            }
            if (bestD == squared(path.back(), e))
                break;
            path.push_back(best);
        }
    }

    float grey(int x, int y) const
    {
        x = std::clamp(x + m_origin.x(), 0, m_image.width() - 1);
        y = std::clamp(y + m_origin.y(), 0, m_image.height() - 1);
        float v;
        switch (m_image.format()) {
        case QImage::Format_Grayscale8:
            v = m_image.constScanLine(y)[x];
            break;
        case QImage::Format_Grayscale16:
            v = reinterpret_cast<const quint16 *>(m_image.constScanLine(y))[x] / 257.0f;
            break;
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
            v = float(qGray(reinterpret_cast<const QRgb *>(m_image.constScanLine(y))[x]));
            break;
        default:
            v = float(qGray(m_image.pixel(x, y)));
            break;
        }
        return m_bright ? 255 - v : v;
    }

    // How much darker the pixels are, on average, than the image three
    // pixels to either side of them across the direction (ux, uy); the
    // darker side counts, as for a crest.
    double depth(const std::vector<QPoint> &pixels, double ux, double uy) const
    {
        const int ox = int(std::lround(-3 * uy)), oy = int(std::lround(3 * ux));
        double centre = 0, left = 0, right = 0;
        for (const QPoint &p : pixels) {
            centre += grey(p.x(), p.y());
            left += grey(p.x() + ox, p.y() + oy);
            right += grey(p.x() - ox, p.y() - oy);
        }
        return (std::min(left, right) - centre) / double(pixels.size());
    }

    static constexpr int Bins = 16;
    struct TOffset
    {
        int Dx, Dy, Bin;
        double Distance;
    };
    // The offsets within DotReach, nearest first, with their direction's bin.
    static const std::vector<TOffset> &dotOffsets()
    {
        static const std::vector<TOffset> offsets = [] {
            std::vector<TOffset> v;
            for (int dy = -DotReach; dy <= DotReach; ++dy)
                for (int dx = -DotReach; dx <= DotReach; ++dx) {
                    const double d = std::hypot(dx, dy);
                    if (d > 0 && d <= DotReach)
                        v.push_back({dx, dy, int((std::atan2(double(dy), double(dx)) + M_PI) / (2 * M_PI) * Bins) % Bins, d});
                }
            std::stable_sort(v.begin(), v.end(), [](const TOffset &a, const TOffset &b) { return a.Distance < b.Distance; });
            return v;
        }();
        return offsets;
    }

    // The offsets a gap from a crest's end may span.
    static const std::vector<TOffset> &bridgeOffsets()
    {
        static const std::vector<TOffset> offsets = [] {
            std::vector<TOffset> v;
            for (int dy = -MaxBridge - 1; dy <= MaxBridge + 1; ++dy)
                for (int dx = -MaxBridge - 1; dx <= MaxBridge + 1; ++dx) {
                    const double d = std::hypot(dx, dy);
                    if (d >= 1.5 && d <= MaxBridge + 1)
                        v.push_back({dx, dy, 0, d});
                }
            return v;
        }();
        return offsets;
    }

    void dotLinks(const std::vector<QPoint> &dot, std::vector<std::pair<QPoint, QPoint>> &links)
    {
        QPointF centre(0, 0);
        for (const QPoint &p : dot)
            centre += QPointF(p);
        centre /= double(dot.size());
        const QPoint c = dot[dot.size() / 2];
        // The nearest crest pixel in each of 16 directions.
        QPoint nearest[Bins];
        double distance[Bins];
        std::fill(distance, distance + Bins, 1e9);
        for (const TOffset &o : dotOffsets()) {
            const QPoint q(c.x() + o.Dx, c.y() + o.Dy);
            if (distance[o.Bin] <= o.Distance || !on(q.x(), q.y()) || std::find(dot.begin(), dot.end(), q) != dot.end())
                continue;
            distance[o.Bin] = o.Distance;
            nearest[o.Bin] = q;
        }
        // The nearest pair on nearly opposite sides.
        int a = -1, b = -1;
        double best = 1e9;
        const double straight = -std::cos(qDegreesToRadians(DotBend));
        for (int i = 0; i < Bins; ++i)
            for (int j = i + Bins / 2 - 1; j <= i + Bins / 2 + 1; ++j) {
                const int k = j % Bins;
                if (distance[i] > DotReach || distance[k] > DotReach || distance[i] + distance[k] >= best)
                    continue;
                const QPointF u = QPointF(nearest[i]) - centre, v = QPointF(nearest[k]) - centre;
                if (u.x() * v.x() + u.y() * v.y() > straight * std::hypot(u.x(), u.y()) * std::hypot(v.x(), v.y()))
                    continue;
                best = distance[i] + distance[k];
                a = i;
                b = k;
            }
        if (a < 0)
            return;
        const QPointF axis = QPointF(nearest[a] - nearest[b]) / QLineF(nearest[a], nearest[b]).length();
        const double own = depth(dot, axis.x(), axis.y());
        if (!(own > 0))
            return;
        for (const int side : {a, b}) {
            pixelsBetween(c, nearest[side], m_gap);
            if (!m_gap.empty() && depth(m_gap, axis.x(), axis.y()) < BridgeDepthShare * own)
                return;
        }
        links.emplace_back(c, nearest[a]);
        links.emplace_back(c, nearest[b]);
    }

    // Where a crest traced back from its end goes: its direction, read
    // beyond the last EndHook pixels, which often hook off to one side
    // where the crest fades; and the pixel it reaches furthest that way,
    // from which a gap is measured. False for a crest too short to tell.
    bool heading(const std::vector<QPoint> &path, double &ux, double &uy, QPoint &tip) const
    {
        if (int(path.size()) <= EndTrace)
            return false;
        const int hook = std::min<int>(EndHook, int(path.size()) - 1 - EndTrace);
        ux = path[hook].x() - path.back().x();
        uy = path[hook].y() - path.back().y();
        const double length = std::hypot(ux, uy);
        if (length < 1)
            return false;
        ux /= length;
        uy /= length;
        tip = path[0];
        for (int i = 1; i <= hook; ++i)
            if (path[i].x() * ux + path[i].y() * uy > tip.x() * ux + tip.y() * uy + 0.5)
                tip = path[i];
        return true;
    }

    // Whether the crest end t points back along -(bx, by), its crest long
    // enough to tell.
    bool facesBack(QPoint t, double bx, double by)
    {
        if (!isEnd(t.x(), t.y()))
            return false;
        trace(t, m_back);
        double vx, vy;
        QPoint tip;
        return heading(m_back, vx, vy, tip) && -(vx * bx + vy * by) >= std::cos(qDegreesToRadians(BridgeCone));
    }

    // Near a pit or an etch cluster, which have their own rules.
    bool nearBlob(QPoint p) const
    {
        auto it = std::lower_bound(m_blobs.begin(), m_blobs.end(), QPoint(INT_MIN, p.y() - BlobKeepOff),
                                   [](QPoint a, QPoint b) { return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x(); });
        for (; it != m_blobs.end() && it->y() <= p.y() + BlobKeepOff; ++it)
            if (std::abs(it->x() - p.x()) <= BlobKeepOff)
                return true;
        return false;
    }

    // Bridges the gap ahead of the crest end e, if there is one. When the
    // bridge leads to a short piece, `next` is the piece's far side.
    bool bridge(QPoint e, QPoint &next)
    {
        if (!on(e.x(), e.y()) || !isEnd(e.x(), e.y()))
            return false;
        trace(e, m_path);
        double ux, uy;
        QPoint tip;
        if (!heading(m_path, ux, uy, tip) || nearBlob(tip))
            return false;
        // The gap is looked for from the crest's tip.
        e = tip;
        // What is joined to the end already, near enough to be seen ahead.
        piece(e, MaxBridge + 1, size_t(-1), m_near);
        const double cone = std::cos(qDegreesToRadians(BridgeCone));
        QPoint target(-1, -1);
        double bestScore = 1e9;
        for (const TOffset &o : bridgeOffsets()) {
            const int dx = o.Dx, dy = o.Dy;
            const double d = o.Distance, along = dx * ux + dy * uy;
            const QPoint q(e.x() + dx, e.y() + dy);
            if (along < cone * d || !on(q.x(), q.y()) || seen(q))
                continue;
            // Nearest first, and straight ahead before off to a side.
            const double score = d * (1 + 4 * (1 - along / d));
            if (score < bestScore) {
                bestScore = score;
                target = q;
            }
        }
        if (target.x() < 0 || nearBlob(target))
            return false;
        const double gap = std::sqrt(double(squared(target, e)));
        const double bx = (target.x() - e.x()) / gap, by = (target.y() - e.y()) / gap;
        // What lies ahead, around the target.
        piece(target, 3, 64, m_ahead);
        const bool shortPiece = m_ahead.size() < 3;
        bool facing = false;
        if (!shortPiece) {
            QPointF mean(0, 0);
            for (const QPoint &p : m_ahead)
                mean += QPointF(p);
            mean /= double(m_ahead.size());
            double sxx = 0, syy = 0, sxy = 0;
            for (const QPoint &p : m_ahead) {
                const double u = p.x() - mean.x(), v = p.y() - mean.y();
                sxx += u * u;
                syy += v * v;
                sxy += u * v;
            }
            const double axis = 0.5 * std::atan2(2 * sxy, sxx - syy);
            const bool along = std::abs(std::cos(axis) * bx + std::sin(axis) * by)
                               >= std::cos(qDegreesToRadians(AlongsideAngle));
            if (along && (mean.x() - target.x()) * bx + (mean.y() - target.y()) * by < 1.0)
                return false;
            facing = facesBack(target, bx, by);
        }
        pixelsBetween(e, target, m_gap);
        if (m_gap.empty())
            return false;
        // Where the boundary fades out entirely the gap's grey level says
        // nothing, and only crests facing each other tell.
        const double own = depth(m_path, ux, uy);
        if (!(own > 0 && (facing || depth(m_gap, bx, by) >= BridgeDepthShare * own)))
            return false;
        for (const QPoint &p : m_gap)
            set(p.x(), p.y());
        if (!shortPiece)
            return false;
        next = m_ahead.front();
        for (const QPoint &p : m_ahead)
            if (squared(p, e) > squared(next, e))
                next = p;
        return true;
    }

    QImage &m_crests;
    const QImage &m_image;
    const QPoint m_origin;
    const bool m_bright;
    const int m_w, m_h;
    std::vector<QPoint> m_blobs; // sorted by row
    char m_seen[(2 * PieceReach + 1) * (2 * PieceReach + 1)];
    QPoint m_seenAt;
    // Kept from call to call.
    std::vector<QPoint> m_path, m_back, m_near, m_ahead, m_gap;
};

// The crests widened by a pixel each way, so that no walk slips between two
// diagonal pixels.
QImage widened(const QImage &crests)
{
    const int h = crests.height(), bytes = (crests.width() + 7) / 8;
    QImage out = bitImage(crests.size());
    std::vector<uchar> rows(bytes + 2);
    for (int y = 0; y < h; ++y) {
        std::fill(rows.begin(), rows.end(), uchar(0));
        for (int yy = std::max(0, y - 1); yy <= std::min(h - 1, y + 1); ++yy) {
            const uchar *r = crests.constScanLine(yy);
            for (int i = 0; i < bytes; ++i)
                rows[i + 1] |= r[i];
        }
        uchar *o = out.scanLine(y);
        for (int i = 0; i < bytes; ++i) {
            const unsigned v = rows[i + 1];
            o[i] = uchar(v | (v << 1) | (v >> 1) | (rows[i] >> 7) | (unsigned(rows[i + 2]) << 7));
        }
    }
    return out;
}

// The mean thickness of a patch of pixels across its longer axis: its area
// over its length along that axis, the length from the second moments.
double patchThickness(const std::vector<QPoint> &pixels)
{
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (const QPoint &p : pixels) {
        sx += p.x();
        sy += p.y();
    }
    const double n = double(pixels.size()), mx = sx / n, my = sy / n;
    for (const QPoint &p : pixels) {
        const double u = p.x() - mx, v = p.y() - my;
        sxx += u * u;
        syy += v * v;
        sxy += u * v;
    }
    sxx /= n;
    syy /= n;
    sxy /= n;
    const double major = 0.5 * (sxx + syy) + std::sqrt(0.25 * (sxx - syy) * (sxx - syy) + sxy * sxy);
    return n / std::max(1.0, std::sqrt(12 * major));
}

// The share of a patch's pixels that lie in its thick parts: within a
// rounded 5 x 5 neighbourhood that lies wholly on the patch. A crest widened
// by a pixel each way has none; a pit's patch is nearly all thick, and a
// piece of a boundary with a speck on it is thick at the speck only.
double thickShare(const std::vector<QPoint> &patch)
{
    int x0 = patch.front().x(), x1 = x0, y0 = patch.front().y(), y1 = y0;
    for (const QPoint &p : patch) {
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y());
        y1 = std::max(y1, p.y());
    }
    const int gw = x1 - x0 + 1, gh = y1 - y0 + 1;
    std::vector<char> on(size_t(gw) * gh, 0), core(size_t(gw) * gh, 0);
    for (const QPoint &p : patch)
        on[size_t(p.y() - y0) * gw + (p.x() - x0)] = 1;
    auto within = [&](int x, int y, const std::vector<char> &grid) {
        return x >= 0 && y >= 0 && x < gw && y < gh && grid[size_t(y) * gw + x];
    };
    auto around = [&](int x, int y, const std::vector<char> &grid, bool all) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (std::abs(dx) + std::abs(dy) <= 3 && within(x + dx, y + dy, grid) != all)
                    return !all;
        return all;
    };
    for (int y = 0; y < gh; ++y)
        for (int x = 0; x < gw; ++x)
            core[size_t(y) * gw + x] = around(x, y, on, true);
    int thick = 0;
    for (const QPoint &p : patch)
        thick += around(p.x() - x0, p.y() - y0, core, false);
    return double(thick) / patch.size();
}

// A pit in a grain leaves a little patch of crests around it on the
// map, ragged enough that a ring around a pattern's stretch over it can meet
// it twice, and near enough to a boundary that rings further out meet that
// boundary's arms. What tells a pit is that its patch touches nothing: the
// map's pixels joined to it end within a few pixels every way, where a
// junction's and a boundary's run on. A short piece of a faint boundary
// ends too, but it is a line three pixels thick; a pit's patch is about as
// thick as it is long, and a row of pits is thick all along.
// The blobs are in image coordinates, the map's bits start at `origin`.
void dropIsolatedPits(QImage &bits, QPoint origin, const std::vector<QPoint> &blobs)
{
    const int w = bits.width(), h = bits.height();
    const int side = 2 * IsolatedReach + 1;
    std::vector<int> seen(size_t(side) * side, -1);
    std::vector<QPoint> todo, patch;
    auto on = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < h && ((bits.constScanLine(y)[x >> 3] >> (x & 7)) & 1);
    };
    for (size_t i = 0; i < blobs.size(); ++i) {
        const int cx = blobs[i].x() - origin.x(), cy = blobs[i].y() - origin.y();
        // The patch is found from the map pixel nearest the blob's centre.
        QPoint start(-1, -1);
        for (int r = 0; r <= 3 && start.x() < 0; ++r)
            for (int dy = -r; dy <= r && start.x() < 0; ++dy)
                for (int dx = -r; dx <= r; ++dx)
                    if (std::max(std::abs(dx), std::abs(dy)) == r && on(cx + dx, cy + dy)) {
                        start = QPoint(cx + dx, cy + dy);
                        break;
                    }
        if (start.x() < 0)
            continue;
        // Flood the patch within a box around the centre; reaching the box's
        // edge means it runs on.
        const int tag = int(i);
        auto index = [&](int x, int y) { return size_t(y - cy + IsolatedReach) * side + (x - cx + IsolatedReach); };
        todo.assign(1, start);
        patch.clear();
        seen[index(start.x(), start.y())] = tag;
        bool runsOn = false;
        while (!todo.empty() && !runsOn) {
            const QPoint p = todo.back();
            todo.pop_back();
            patch.push_back(p);
            for (int dy = -1; dy <= 1 && !runsOn; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = p.x() + dx, y = p.y() + dy;
                    if (!on(x, y))
                        continue;
                    if (std::abs(x - cx) > IsolatedReach - 1 || std::abs(y - cy) > IsolatedReach - 1) {
                        runsOn = true;
                        break;
                    }
                    int &s = seen[index(x, y)];
                    if (s != tag) {
                        s = tag;
                        todo.push_back(QPoint(x, y));
                    }
                }
        }
        if (runsOn)
            continue;
        const double thickness = patchThickness(patch);
        int reach = 0;
        for (const QPoint &p : patch)
            reach = std::max({reach, std::abs(p.x() - cx), std::abs(p.y() - cy)});
        if (thickness < PitThickness || (reach > PitReach && thickShare(patch) < PitThickShare))
            continue;
        for (const QPoint &p : patch)
            bits.scanLine(p.y())[p.x() >> 3] &= uchar(~(1 << (p.x() & 7)));
    }
}

} // namespace

QVector<QRectF> FindAnnotations(const QImage &image)
{
    QVector<QRectF> found;
    const int w = image.width(), h = image.height();
    if (w < 16 || h < 16)
        return found;
    // A run of one exact value this long is no grain: noise and texture
    // change the value within a few pixels.
    const int minRun = std::max(12, w / 100);

    struct TRun
    {
        int X0, X1, Value;
    };
    struct TStack
    {
        int X0, X1, Y0, Y1, Value;
    };
    std::vector<TStack> open, closed;
    std::vector<double> cover(h, 0.0);
    std::vector<int> line;
    std::vector<TRun> runs;
    for (int y = 0; y < h; ++y) {
        greyLine(image, y, line);
        runs.clear();
        // A run of minRun or more holds two pixels `step` apart that share
        // its value, at consecutive multiples of step: only there can one
        // start, and it is followed out both ways from there.
        const int step = minRun / 2;
        int done = 0; // where the last run found ends
        for (int p = 0; p + step < w; p += step) {
            if (p < done || line[p] != line[p + step])
                continue;
            int x = p, e = p + 1;
            while (x > done && line[x - 1] == line[p])
                --x;
            while (e < w && line[e] == line[p])
                ++e;
            if (e - x >= minRun) {
                runs.push_back({x, e, line[x]});
                cover[y] += double(e - x) / w;
                done = e;
            }
        }
        // Stack runs of the same value and the same ends, row on row: a
        // solid rectangle.
        std::vector<TStack> next;
        for (const TRun &r : runs) {
            bool joined = false;
            for (TStack &s : open) {
                if (s.Y1 == y && s.Value == r.Value && std::abs(s.X0 - r.X0) <= 1 && std::abs(s.X1 - r.X1) <= 1) {
                    s.Y1 = y + 1;
                    next.push_back(s);
                    s.Y1 = -1; // taken
                    joined = true;
                    break;
                }
            }
            if (!joined)
                next.push_back({r.X0, r.X1, y, y + 1, r.Value});
        }
        for (const TStack &s : open)
            if (s.Y1 != -1)
                closed.push_back(s);
        open.swap(next);
    }
    closed.insert(closed.end(), open.begin(), open.end());

    // A data strip: rows along the top or bottom edge that are mostly one
    // uniform value, the text rows in it included.
    auto strip = [&](bool fromBottom) {
        const int gapAllowed = std::max(4, h / 50);
        int edge = -1, gap = 0;
        bool ended = false;
        for (int i = 0; i < h / 4 && !ended; ++i) {
            const int y = fromBottom ? h - 1 - i : i;
            if (cover[y] >= 0.3) {
                edge = i;
                gap = 0;
            } else if (edge < 0 || ++gap > gapAllowed) {
                ended = true;
            }
        }
        // A strip ends where the micrograph begins; uniform rows all the way
        // in are a plain picture, not a strip.
        if (edge < 2 || !ended)
            return;
        const int rows = edge + 1;
        found.append(fromBottom ? QRectF(0, h - rows, w, rows) : QRectF(0, 0, w, rows));
    };
    strip(true);
    strip(false);

    for (const TStack &s : closed) {
        const int bw = s.X1 - s.X0, bh = s.Y1 - s.Y0;
        if (bh < 2 || bw < 3 * bh || bh > h / 8)
            continue;
        const QRectF bar(s.X0, s.Y0, bw, bh);
        bool inStrip = false;
        for (const QRectF &r : found)
            inStrip = inStrip || r.contains(bar);
        if (inStrip)
            continue;
        // The label: the bar's own value near it, above or below.
        const int reachY = std::max(12, 10 * bh), reachX = std::max(8, bw / 4);
        const QRect around = QRect(s.X0 - reachX, s.Y0 - reachY, bw + 2 * reachX, bh + 2 * reachY)
                                 .intersected(QRect(0, 0, w, h));
        int x0 = s.X0, x1 = s.X1 - 1, y0 = s.Y0, y1 = s.Y1 - 1;
        for (int y = around.top(); y <= around.bottom(); ++y) {
            greyLine(image, y, line);
            int first = -1, last = -1, count = 0;
            for (int x = around.left(); x <= around.right(); ++x)
                if (line[x] == s.Value) {
                    if (first < 0)
                        first = x;
                    last = x;
                    ++count;
                }
            // A lone pixel of that value is chance; a glyph's stroke is not.
            if (count >= 3) {
                x0 = std::min(x0, first);
                x1 = std::max(x1, last);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
        found.append(QRectF(x0 - 2, y0 - 2, x1 - x0 + 5, y1 - y0 + 5).intersected(QRectF(0, 0, w, h)));
    }
    // A label's strokes can stack into little bars of their own: what
    // overlaps is one annotation.
    for (bool merged = true; merged;) {
        merged = false;
        for (int i = 0; i < found.size() && !merged; ++i)
            for (int j = i + 1; j < found.size() && !merged; ++j)
                if (found[i].adjusted(-2, -2, 2, 2).intersects(found[j])) {
                    found[i] = found[i].united(found[j]);
                    found.removeAt(j);
                    merged = true;
                }
    }
    return found;
}

TBoundaryMap::TBoundaryMap(const QImage &image, const TSuggestOptions &options) : m_options(options)
{
    build(image, image.rect());
}

TBoundaryMap::TBoundaryMap(const QImage &image, const TSuggestOptions &options, const QRect &area)
    : m_options(options)
{
    build(image, area.intersected(image.rect()));
}

void TBoundaryMap::build(const QImage &image, const QRect &area)
{
    if (image.isNull() || area.isEmpty())
        return;
    m_size = image.size();
    m_area = area;
    m_annotations = FindAnnotations(image);
    const bool bright = m_options.BrightBoundaries;
    const int top = area.top(), bottom = area.top() + area.height();
    const int bands = (area.height() + BandRows - 1) / BandRows;

    // Step 2: strengths from every few bands, every other pixel.
    TWork work;
    std::vector<float> sample;
    const int every = std::max(1, bands / 12);
    // Every other pixel of every other row of the bands sampled, held at
    // once: grown step by step it would be copied over and over.
    sample.reserve(size_t((bands - every / 2 + every - 1) / every) * ((BandRows + 1) / 2) * ((area.width() + 1) / 2));
    for (int b = every / 2; b < bands; b += every) {
        const int y0 = top + b * BandRows, y1 = std::min(bottom, y0 + BandRows);
        const cv::Mat s = bandStrength(work, image, area, y0, y1, bright);
        for (int y = 0; y < s.rows; y += 2) {
            const float *row = s.ptr<float>(y);
            for (int x = (y / 2) & 1; x < s.cols; x += 2)
                sample.push_back(row[x]);
        }
    }
    const double sensitivity = std::clamp(m_options.Sensitivity, 0.0, 1.0);
    const float noise = std::max(quantile(sample, 0.5), 1e-3f);
    const float factor = float(sensitivity <= 0.5 ? 7 - 4.5 * sensitivity : 4.75 - 6.5 * (sensitivity - 0.5));
    std::vector<float> strong;
    for (float v : sample)
        if (v > factor * noise)
            strong.push_back(v);
    const float typical = quantile(strong, 0.75);
    const float floorShare = float(0.12 * (1 - sensitivity));
    const float threshold = std::max(factor * noise, floorShare * typical);
    m_threshold = threshold;
    std::vector<float>().swap(sample);

    const float low = float(LowShare) * threshold;
    QImage strongCrests = bitImage(area.size()), weakCrests = bitImage(area.size());
    std::vector<QPoint> blobs;
    std::vector<char> strongBlobs;
    for (int b = 0; b < bands; ++b) {
        const int y0 = top + b * BandRows, y1 = std::min(bottom, y0 + BandRows);
        const cv::Mat &band =
            bandCrests(work, image, area, y0, y1, bright, threshold, low, 0.5f * typical, blobs, strongBlobs);
        for (int y = 0; y < band.rows; ++y) {
            const uchar *row = band.ptr<uchar>(y);
            uchar *s = strongCrests.scanLine(y0 - top + y), *k = weakCrests.scanLine(y0 - top + y);
            for (int x = 0; x < band.cols; ++x) {
                if (row[x] == 2)
                    s[x >> 3] |= uchar(1 << (x & 7));
                else if (row[x])
                    k[x >> 3] |= uchar(1 << (x & 7));
            }
        }
    }
    work = TWork();
    joinWeakCrests(strongCrests, weakCrests);
    weakCrests = QImage();
    // A faint boundary's crest breaks where it fades below even the lower
    // share (TGapCloser).
    TGapCloser(strongCrests, image, area.topLeft(), bright, blobs, strongBlobs).Run();
    // Polishing scratches run straight through many grains, which no
    // boundary does (scratches.h).
    EraseScratches(strongCrests, FindScratches(strongCrests));
    m_mask = widened(strongCrests);
    dropIsolatedPits(m_mask, m_area.topLeft(), blobs);
    settleBlobs(blobs, strongBlobs);
}

// Step 5: a pit leaves a small ring on the map; an etch cluster at a
// junction leaves a ring with the boundaries running on from it. The blob's
// extent is the first ring around it that the map mostly leaves; beyond it,
// three or more boundaries, or two going on straight through, make it part of
// the boundaries. Where three or more meet at a blob that is dark a few
// pixels every way (solidRadius), it is a cluster, filled as far as it is
// dark so that a pattern across it reads one place where they meet; where
// they merely meet, the map is left as it is. Anything else is a pit and is
// taken off the map.
void TBoundaryMap::settleBlobs(const std::vector<QPoint> &blobs, const std::vector<char> &strong)
{
    const int w = m_mask.width(), h = m_mask.height();
    auto on = [&](int x, int y) {
        x -= m_area.x();
        y -= m_area.y();
        return x >= 0 && y >= 0 && x < w && y < h && ((m_mask.constScanLine(y)[x >> 3] >> (x & 7)) & 1);
    };
    auto set = [&](int x, int y, bool value) {
        x -= m_area.x();
        y -= m_area.y();
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        uchar &byte = m_mask.scanLine(y)[x >> 3];
        byte = value ? uchar(byte | (1 << (x & 7))) : uchar(byte & ~(1 << (x & 7)));
    };
    // The rings' pixel offsets, by whole radius, worked out once.
    std::vector<std::vector<QPoint>> offsets;
    auto ring = [&](QPoint c, int r, std::vector<double> *arcs) {
        if (int(offsets.size()) <= r)
            offsets.resize(r + 1);
        std::vector<QPoint> &offset = offsets[r];
        if (offset.empty()) {
            const int m = std::max(16, int(std::ceil(2 * M_PI * r * 1.5)));
            for (int j = 0; j < m; ++j) {
                const double a = 2 * M_PI * j / m;
                offset.emplace_back(int(std::floor(0.5 + r * std::cos(a))), int(std::floor(0.5 + r * std::sin(a))));
            }
        }
        const int m = int(offset.size());
        std::vector<char> hit(m);
        int count = 0;
        for (int j = 0; j < m; ++j) {
            hit[j] = on(c.x() + offset[j].x(), c.y() + offset[j].y());
            count += hit[j];
        }
        if (arcs) {
            arcs->clear();
            if (count > 0 && count < m) {
                int start = 0;
                while (hit[start])
                    ++start;
                for (int k = 1; k <= m; ++k) {
                    if (!hit[(start + k) % m])
                        continue;
                    int len = 0;
                    while (len < m && hit[(start + k + len) % m])
                        ++len;
                    arcs->push_back(2 * M_PI * (start + k + (len - 1) / 2.0) / m);
                    k += len;
                }
            }
        }
        return double(count) / m;
    };
    std::vector<double> arcs, inner, outer;
    // Every blob is judged on the map as the crests left it: filling one
    // cluster first would make its neighbour's ring look covered, and on
    // fine grains the fills would grow into one another.
    struct TFill
    {
        QPoint Centre;
        int Extent;
        double Radius;
        bool On;
    };
    std::vector<TFill> fills;
    for (size_t i = 0; i < blobs.size(); ++i) {
        const QPoint c = blobs[i];
        int extent = 2;
        while (extent < 9 && ring(c, extent, nullptr) > 0.3)
            ++extent;
        // Boundaries go on: the same arms meet a ring further out, where
        // the specks that noise leaves around a pit do not reach.
        // An arm is an arc of the first ring beyond the blob that rings
        // further out meet in about the same direction: a boundary that
        // leaves the blob and goes on.
        ring(c, extent + 1, &arcs);
        for (const int out : {3, 5}) {
            ring(c, extent + out, &outer);
            inner.clear();
            for (const double a : arcs) {
                bool goesOn = false;
                for (const double b : outer)
                    goesOn = goesOn || std::abs(std::remainder(a - b, 2 * M_PI)) <= qDegreesToRadians(35.0);
                if (goesOn)
                    inner.push_back(a);
            }
            arcs.swap(inner);
        }
        const size_t arms = arcs.size();
        bool through = arms >= 3;
        if (arms == 2)
            through = std::abs(std::remainder(arcs[0] - arcs[1], 2 * M_PI)) >= qDegreesToRadians(120.0);
        // Only a blob as dark as the clear boundaries is a cluster to fill;
        // where weaker boundaries merely meet, the map already holds them.
        // A cluster sits where three boundaries meet; a pit that a faint
        // line runs through is still a pit in a grain.
        const int solid = strong[i];
        if (through && solid >= MinClusterRadius && arms >= 3)
            fills.push_back({c, solid + 1, solid + 0.5, true});
        else if (!through && (solid >= 1 || arms <= 1))
            // Dark all round, or with no two boundaries going on from it: a
            // pit. Where boundaries meet at a slant, the map stays.
            fills.push_back({c, extent, double(extent), false});
        else if (arms == 2 && solid >= 1)
            // A pit with a faint line (a scratch) running through it: the
            // pit goes, the line stays.
            fills.push_back({c, solid + 1, solid + 1.0, false});
    }
    for (const TFill &f : fills)
        for (int dy = -f.Extent; dy <= f.Extent; ++dy)
            for (int dx = -f.Extent; dx <= f.Extent; ++dx)
                if (dx * dx + dy * dy <= f.Radius * f.Radius)
                    set(f.Centre.x() + dx, f.Centre.y() + dy, f.On);
}

bool TBoundaryMap::Excluded(const QPointF &p) const
{
    for (const QRectF &r : m_annotations)
        if (r.contains(p))
            return true;
    for (const QRectF &r : m_exclusions)
        if (r.contains(p))
            return true;
    return false;
}

QImage TBoundaryMap::Picture(QRgb colour) const
{
    QImage out(m_size, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    for (int y = 0; y < m_size.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < m_size.width(); ++x)
            if (At(x, y))
                line[x] = colour;
    }
    return out;
}

QImage TBoundaryMap::BlackAndWhite() const
{
    QImage out(m_size, QImage::Format_Grayscale8);
    out.fill(0);
    for (int y = 0; y < m_size.height(); ++y) {
        uchar *line = out.scanLine(y);
        for (int x = 0; x < m_size.width(); ++x)
            if (At(x, y))
                line[x] = 255;
    }
    return out;
}
