#include "ops/align/pair_alignment.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <opencv2/core.hpp>
#include <opencv2/core/hal/hal.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "ops/align/in_place_warp.h"
#include "ops/thread_budget.h"

namespace vx::ops {
namespace {

constexpr double kPi = 3.14159265358979323846;

// ORB finds up to this many features in each grey copy.
constexpr int kFeatures = 2000;
// A match is kept when its best distance is below this share of the second best.
constexpr float kRatio = 0.8f;
// Matches further apart than these shares of the frame are not the same point of a stereo pair.
constexpr double kMaxHorizontalShare = 0.25;
constexpr double kMaxVerticalShare = 0.25;
// The errors a pair may plausibly have; a fit beyond them is not a measure of this pair.
constexpr double kMaxRotationDegrees = 10;
constexpr double kMaxScaleError = 0.12;
// RANSAC: samples drawn, and the distances within which a match agrees with a fit: before its
// position is refined (in pixels of the grey copies), and the least after (in the eyes' pixels).
constexpr int kRansacSamples = 500;
constexpr double kCoarseTolerance = 2.0;
constexpr double kFineTolerance = 0.6;
// Refinement: the patch's half size, how far from the feature the best place is looked for, and
// the least correlation and contrast of a patch that is refined.
constexpr int kPatchRadius = 7;
constexpr int kSearchRadius = 3;
constexpr double kMinCorrelation = 0.8;
constexpr double kMinPatchContrast = 3.0;
// The same in the eyes, for features found on reduced copies: a larger patch, and a search as far
// as a copy's refined place may be off.
constexpr int kEyePatchRadius = 12;
constexpr int kEyeSearchRadius = 2;
// The most matches that are refined and fitted.
constexpr int kMostRefined = 600;
// The smallest grey copy features are looked for in (ORB's patches are 31 pixels across).
constexpr int kMinFeatureSide = 64;

// An eye as OpenCV sees it: the block itself, not a copy.
cv::Mat EyeMat(const image::ImageBuffer& eye) {
    return cv::Mat(eye.height, eye.width, CV_8UC3, const_cast<uint8_t*>(eye.pixels.data()),
                   static_cast<size_t>(eye.stride()));
}

// The grey copy of an eye that features are found on and its features. The copy is the eye
// reduced by a whole factor f (the eye's last rows and columns short of a multiple of f left
// out): pixel u of the copy covers the eye from u·f to (u + 1)·f, so its centre is the eye's
// (u + ½)·f − ½.
struct FeatureImage {
    cv::Mat grey;
    int factor = 1;
    double cx = 0;  // the eye's centre
    double cy = 0;
    std::vector<cv::KeyPoint> keys;
    cv::Mat descriptors;
    cv::Point2d ToEye(cv::Point2d p) const {
        return {(p.x + 0.5) * factor - 0.5 - cx, (p.y + 0.5) * factor - 0.5 - cy};
    }
};

void ReduceEye(const image::ImageBuffer& eye, int factor, FeatureImage& out) {
    out.cx = (eye.width - 1) / 2.0;
    out.cy = (eye.height - 1) / 2.0;
    out.factor = factor;
    const cv::Mat bgr = EyeMat(eye);
    if (factor > 1) {
        const cv::Size size(eye.width / out.factor, eye.height / out.factor);
        if (size.width < 1 || size.height < 1) return;
        cv::Mat reduced;
        cv::resize(bgr(cv::Rect(0, 0, size.width * out.factor, size.height * out.factor)), reduced, size, 0, 0,
                   cv::INTER_AREA);
        cv::cvtColor(reduced, out.grey, cv::COLOR_BGR2GRAY);
    } else {
        cv::cvtColor(bgr, out.grey, cv::COLOR_BGR2GRAY);
    }
}

void FindFeatures(FeatureImage& image) {
    // ORB describes a feature by the patch around it: smaller copies have none.
    if (std::min(image.grey.cols, image.grey.rows) < kMinFeatureSide) return;
    cv::ORB::create(kFeatures)->detectAndCompute(image.grey, cv::noArray(), image.keys, image.descriptors);
}

// One matched feature: where it lies in each grey copy, and in each eye from the eye's centre.
struct Match {
    cv::Point2d g1, g2;
    cv::Point2d e1, e2;
};

// Each feature of copy 1 with its nearest descriptor among the features of copy 2 that lie within
// the shares of the frame a stereo pair's match can be apart, kept when the second nearest there
// is clearly further.
std::vector<Match> MatchFeatures(const FeatureImage& a, const FeatureImage& b) {
    std::vector<Match> matches;
    const int n1 = a.descriptors.rows, n2 = b.descriptors.rows;
    if (n1 < 1 || n2 < 2) return matches;
    // Copy 2's features from the top down, so that the band of rows is one range of them.
    std::vector<int> order(static_cast<size_t>(n2));
    for (int j = 0; j < n2; ++j) order[j] = j;
    std::sort(order.begin(), order.end(), [&b](int i, int j) { return b.keys[i].pt.y < b.keys[j].pt.y; });
    std::vector<float> rows(order.size());
    for (size_t j = 0; j < order.size(); ++j) rows[j] = b.keys[order[j]].pt.y;
    const float maxDx = static_cast<float>(kMaxHorizontalShare * a.grey.cols);
    const float maxDy = static_cast<float>(kMaxVerticalShare * a.grey.rows);
    const int bytes = a.descriptors.cols;
    std::vector<int> nearest(static_cast<size_t>(n1), -1);
    cv::parallel_for_(cv::Range(0, n1), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i) {
            const cv::Point2f p = a.keys[i].pt;
            const uint8_t* d1 = a.descriptors.ptr(i);
            int best = INT_MAX, second = INT_MAX, found = -1;
            const auto first = std::lower_bound(rows.begin(), rows.end(), p.y - maxDy);
            const auto last = std::upper_bound(rows.begin(), rows.end(), p.y + maxDy);
            for (auto at = first; at != last; ++at) {
                const int j = order[at - rows.begin()];
                if (std::abs(b.keys[j].pt.x - p.x) > maxDx) continue;
                const int distance = cv::hal::normHamming(d1, b.descriptors.ptr(j), bytes);
                if (distance < best) {
                    second = best, best = distance, found = j;
                } else if (distance < second) {
                    second = distance;
                }
            }
            if (found >= 0 && second != INT_MAX && best < kRatio * second) nearest[i] = found;
        }
    });
    for (int i = 0; i < n1; ++i) {
        if (nearest[i] < 0) continue;
        const cv::Point2d g1 = a.keys[i].pt, g2 = b.keys[nearest[i]].pt;
        matches.push_back({g1, g2, a.ToEye(g1), b.ToEye(g2)});
    }
    return matches;
}

// Where the patch around pixel c1 of image one is best found near pixel c2 of image two, to a
// fraction of a pixel: the place of the best correlation within radius of c2, interpolated with
// a parabola in each direction. grey(image, area) gives an area of an image in grey. False when
// the place cannot be told (too near an edge, a flat patch, no clear peak).
template <class Grey>
bool FindPatch(cv::Point c1, cv::Point c2, int patchRadius, int radius, cv::Size size1, cv::Size size2, Grey grey,
               cv::Point2d& found) {
    const int outer = patchRadius + radius;
    const cv::Rect patch(c1.x - patchRadius, c1.y - patchRadius, 2 * patchRadius + 1, 2 * patchRadius + 1);
    const cv::Rect search(c2.x - outer, c2.y - outer, 2 * outer + 1, 2 * outer + 1);
    if ((patch & cv::Rect(cv::Point(), size1)) != patch || (search & cv::Rect(cv::Point(), size2)) != search)
        return false;
    const cv::Mat templ = grey(0, patch);
    cv::Scalar mean, deviation;
    cv::meanStdDev(templ, mean, deviation);
    if (deviation[0] < kMinPatchContrast) return false;
    cv::Mat score;
    cv::matchTemplate(grey(1, search), templ, score, cv::TM_CCOEFF_NORMED);
    double best = 0;
    cv::Point at;
    cv::minMaxLoc(score, nullptr, &best, nullptr, &at);
    if (best < kMinCorrelation || at.x == 0 || at.y == 0 || at.x == score.cols - 1 || at.y == score.rows - 1)
        return false;
    const auto peak = [](float before, float here, float after) {
        const double bend = before - 2.0 * here + after;
        return bend < 0 ? std::clamp(0.5 * (before - after) / bend, -0.5, 0.5) : 0.0;
    };
    const double dx = peak(score.at<float>(at.y, at.x - 1), score.at<float>(at), score.at<float>(at.y, at.x + 1));
    const double dy = peak(score.at<float>(at.y - 1, at.x), score.at<float>(at), score.at<float>(at.y + 1, at.x));
    found = cv::Point2d(c2.x + at.x - radius + dx, c2.y + at.y - radius + dy);
    return true;
}

cv::Point Nearest(cv::Point2d p) { return {static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))}; }

// Moves a match to a fraction of a pixel of the grey copies. False for a match that cannot be
// refined, which is then dropped.
bool RefineMatch(const FeatureImage& a, const FeatureImage& b, Match& match) {
    const cv::Point c1 = Nearest(match.g1);
    cv::Point2d g2;
    const cv::Mat* greys[] = {&a.grey, &b.grey};
    if (!FindPatch(
            c1, Nearest(match.g2), kPatchRadius, kSearchRadius, a.grey.size(), b.grey.size(),
            [&greys](int image, const cv::Rect& area) { return (*greys[image])(area); }, g2))
        return false;
    match.g1 = c1;
    match.g2 = g2;
    match.e1 = a.ToEye(match.g1);
    match.e2 = b.ToEye(match.g2);
    return true;
}

// The same in the eyes themselves, for a match refined on reduced copies: their pixels are a
// fraction of the copies' (the patch is grey made from the eye's own pixels).
bool RefineInEyes(const image::ImageBuffer& eye1, const image::ImageBuffer& eye2, const FeatureImage& a,
                  const FeatureImage& b, Match& match) {
    const cv::Point2d centre1(a.cx, a.cy), centre2(b.cx, b.cy);
    const cv::Point c1 = Nearest(match.e1 + centre1);
    const cv::Point c2 = Nearest(match.e2 + centre2);
    const cv::Mat eyes[] = {EyeMat(eye1), EyeMat(eye2)};
    cv::Point2d p2;
    if (!FindPatch(
            c1, c2, kEyePatchRadius, kEyeSearchRadius, eyes[0].size(), eyes[1].size(),
            [&eyes](int image, const cv::Rect& area) {
                cv::Mat grey;
                cv::cvtColor(eyes[image](area), grey, cv::COLOR_BGR2GRAY);
                return grey;
            },
            p2))
        return false;
    match.e1 = cv::Point2d(c1) - centre1;
    match.e2 = p2 - centre2;
    return true;
}

// The fit y2 = k·(x2 + s·x1) + s·y1 + c (see the header), in pixels of the eyes.
struct VerticalFit {
    double k = 0;
    double s = 1;
    double c = 0;
    double Residual(const Match& m) const { return m.e2.y - (k * (m.e2.x + s * m.e1.x) + s * m.e1.y + c); }
    bool Plausible(double height) const {
        return std::abs(2 * std::atan(k)) <= kMaxRotationDegrees * kPi / 180 && std::abs(s - 1) <= kMaxScaleError &&
               std::abs(c) <= kMaxVerticalShare * height;
    }
};

// Solves the 3 × 3 system a·x = b; false when it is singular.
bool Solve3(const cv::Matx33d& a, const cv::Vec3d& b, cv::Vec3d& x) { return cv::solve(a, b, x, cv::DECOMP_LU); }

// The least-squares fit over the matches flagged, by Gauss-Newton from fit (three steps: the
// equation is linear but for the product k·s).
bool FitLeastSquares(const std::vector<Match>& matches, const std::vector<char>& use, VerticalFit& fit) {
    for (int step = 0; step < 3; ++step) {
        cv::Matx33d normal = cv::Matx33d::zeros();
        cv::Vec3d rhs(0, 0, 0);
        for (size_t i = 0; i < matches.size(); ++i) {
            if (!use[i]) continue;
            const Match& m = matches[i];
            const cv::Vec3d j(m.e2.x + fit.s * m.e1.x, fit.k * m.e1.x + m.e1.y, 1);
            normal += j * j.t();
            rhs += fit.Residual(m) * j;
        }
        cv::Vec3d delta;
        if (!Solve3(normal, rhs, delta)) return false;
        fit.k += delta[0];
        fit.s += delta[1];
        fit.c += delta[2];
    }
    return true;
}

// Flags the matches within tolerance of the fit; their count.
int SelectAgreeing(const std::vector<Match>& matches, const VerticalFit& fit, double tolerance,
                   std::vector<char>& use) {
    use.assign(matches.size(), 0);
    int count = 0;
    for (size_t i = 0; i < matches.size(); ++i)
        if (std::abs(fit.Residual(matches[i])) <= tolerance) use[i] = 1, ++count;
    return count;
}

// RANSAC over samples of three matches (each solved with s = 1 in the product), then least
// squares over the matches that agree with the best sample. The count of those matches.
int RobustFit(const std::vector<Match>& matches, double tolerance, double height, VerticalFit& fit,
              std::vector<char>& use) {
    const size_t n = matches.size();
    if (n < 3) return 0;
    std::mt19937 random(20240613);  // fixed: the same pair always gives the same result
    int bestCount = 0;
    VerticalFit best;
    for (int sample = 0; sample < kRansacSamples; ++sample) {
        const size_t i = random() % n, j = random() % n, l = random() % n;
        if (i == j || j == l || i == l) continue;
        cv::Matx33d a;
        cv::Vec3d b;
        const size_t picks[] = {i, j, l};
        for (int r = 0; r < 3; ++r) {
            const Match& m = matches[picks[r]];
            a(r, 0) = m.e2.x + m.e1.x;
            a(r, 1) = m.e1.y;
            a(r, 2) = 1;
            b[r] = m.e2.y;
        }
        cv::Vec3d x;
        if (!Solve3(a, b, x)) continue;
        const VerticalFit candidate{x[0], x[1], x[2]};
        if (!candidate.Plausible(height)) continue;
        int count = 0;
        for (const Match& m : matches) count += std::abs(candidate.Residual(m)) <= tolerance;
        if (count > bestCount) bestCount = count, best = candidate;
    }
    if (bestCount < 3) return bestCount;
    fit = best;
    SelectAgreeing(matches, fit, tolerance, use);
    if (!FitLeastSquares(matches, use, fit) || !fit.Plausible(height)) {
        fit = best;
        return bestCount;
    }
    return SelectAgreeing(matches, fit, tolerance, use);
}

// What the features of a pair say: the fit, and the matches it rests on (refined).
struct PairMeasure {
    VerticalFit fit;
    std::vector<Match> matches;  // those the fit agrees with
};

PairMeasure MeasurePair(const image::ImageBuffer& image1, const image::ImageBuffer& image2, int side) {
    PairMeasure out;
    if (!image1.pixels || !image2.pixels || image1.width < 1 || image1.height < 1 || image2.width < 1 ||
        image2.height < 1)
        return out;
    // Both eyes reduced by one whole factor, so that the longer side of either is at most side.
    const int longer = std::max({image1.width, image1.height, image2.width, image2.height});
    const int factor = std::max(1, (longer - 1) / std::max(side, kMinFeatureSide) + 1);
    FeatureImage features[2];
    ReduceEye(image1, factor, features[0]);
    ReduceEye(image2, factor, features[1]);
    // The eyes' features side by side: finding them is mostly one thread's work.
    cv::parallel_for_(cv::Range(0, 2), [&features](const cv::Range& r) {
        for (int e = r.start; e < r.end; ++e) FindFeatures(features[e]);
    });
    const FeatureImage &a = features[0], &b = features[1];
    std::vector<Match> matches = MatchFeatures(a, b);
    const double scale = factor;
    std::vector<char> use;
    VerticalFit fit;
    if (RobustFit(matches, kCoarseTolerance * scale, image1.height, fit, use) < 3) return out;
    // At most kMostRefined of the matches that agree, taken evenly: more add time, not precision.
    const int agreeing = static_cast<int>(std::count(use.begin(), use.end(), 1));
    for (int i = 0, seen = 0, kept = 0; i < static_cast<int>(matches.size()); ++i) {
        if (!use[i]) continue;
        const bool keep = int64_t{seen++} * kMostRefined >= int64_t{kept} * agreeing;
        use[i] = keep;
        kept += keep;
    }
    cv::parallel_for_(cv::Range(0, static_cast<int>(matches.size())), [&](const cv::Range& r) {
        for (int i = r.start; i < r.end; ++i) {
            if (use[i]) use[i] = RefineMatch(a, b, matches[i]);
            if (use[i] && factor > 1) use[i] = RefineInEyes(image1, image2, a, b, matches[i]);
        }
    });
    std::vector<Match> refined;
    for (size_t i = 0; i < matches.size(); ++i)
        if (use[i]) refined.push_back(matches[i]);
    // A second fit on the refined places. Their spread about the first sets how far from it a
    // match may lie: three deviations (estimated from the median), within the two tolerances.
    std::vector<double> spread;
    for (const Match& m : refined) spread.push_back(std::abs(fit.Residual(m)));
    if (spread.size() < 3) return out;
    std::nth_element(spread.begin(), spread.begin() + spread.size() / 2, spread.end());
    const double tolerance =
        std::clamp(3 * 1.4826 * spread[spread.size() / 2], kFineTolerance, kCoarseTolerance * scale);
    const int count = RobustFit(refined, tolerance, image1.height, fit, use);
    if (count < 3) return out;
    out.fit = fit;
    for (size_t i = 0; i < refined.size(); ++i)
        if (use[i]) out.matches.push_back(refined[i]);
    return out;
}

// A similarity of the plane (a turn and a scaling, then a shift): p -> a·p + t.
struct Similarity {
    cv::Matx22d a = cv::Matx22d::eye();
    cv::Vec2d t{0, 0};
    cv::Vec2d operator()(cv::Vec2d p) const { return a * p + t; }
    Similarity Inverse() const {
        const cv::Matx22d inv = a.inv();
        return {inv, -(inv * t)};
    }
};

// The half correction H of the header: a turn by θ/2, a scaling by √s and a vertical shift, such
// that H applied twice shifts the centre by the offset measured.
Similarity HalfCorrection(const VerticalFit& fit) {
    const double phi = std::atan(fit.k);
    const double sigma = std::sqrt(fit.s);
    const double shift = fit.c / (1 + sigma / std::cos(phi));
    Similarity h;
    h.a = cv::Matx22d(sigma * std::cos(phi), -sigma * std::sin(phi), sigma * std::sin(phi), sigma * std::cos(phi));
    h.t = cv::Vec2d(0, shift);
    return h;
}

// The maps from the level view (eye 1's pixel grid) back to each eye: eye 1 was moved by H, so
// it is read through H⁻¹; eye 2 was moved by H⁻¹, so it is read through H. Both about the centres.
void ViewToEyes(const Similarity& h, const image::ImageBuffer& image1, const image::ImageBuffer& image2,
                Similarity (&toEye)[2]) {
    const cv::Vec2d c1((image1.width - 1) / 2.0, (image1.height - 1) / 2.0);
    const cv::Vec2d c2((image2.width - 1) / 2.0, (image2.height - 1) / 2.0);
    const Similarity inv = h.Inverse();
    // q -> inv(q − c1) + c1, and q -> h(q − c1) + c2.
    toEye[0] = {inv.a, inv.t - inv.a * c1 + c1};
    toEye[1] = {h.a, h.t - h.a * c1 + c2};
}

// The largest movement any corner of either eye gets from the correction.
double LargestMovement(const Similarity (&toEye)[2], const image::ImageBuffer& image1,
                       const image::ImageBuffer& image2) {
    double most = 0;
    const image::ImageBuffer* eyes[] = {&image1, &image2};
    for (int e = 0; e < 2; ++e) {
        const double w = eyes[e]->width - 1, h = eyes[e]->height - 1;
        const cv::Vec2d corners[] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
        for (const cv::Vec2d& q : corners) most = std::max(most, cv::norm(toEye[e](q) - q));
    }
    return most;
}

// One side of the common area's linear programme: c·(left, right, top, bottom) ≤ bound.
struct Bound {
    double c[4];
    double bound;
};

// Solves the 4 × 4 system of the bounds given, all taken as equalities (Gaussian elimination
// with the largest pivot); false when they do not meet in one point.
bool Meet(const Bound* const (&sides)[4], double (&z)[4]) {
    double m[4][5];
    for (int r = 0; r < 4; ++r) {
        std::copy(sides[r]->c, sides[r]->c + 4, m[r]);
        m[r][4] = sides[r]->bound;
    }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::abs(m[r][col]) > std::abs(m[pivot][col])) pivot = r;
        if (std::abs(m[pivot][col]) < 1e-9) return false;
        std::swap(m[pivot], m[col]);
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            const double f = m[r][col] / m[col][col];
            for (int k = col; k < 5; ++k) m[r][k] -= f * m[col][k];
        }
    }
    for (int r = 0; r < 4; ++r) z[r] = m[r][4] / m[r][r];
    return true;
}

// The largest axis-parallel rectangle of the level view whose corners both eyes cover, its
// width and height weighed by the frame's other side (the area's first-order gain): a linear
// programme in its left, right, top and bottom, small enough to be solved by trying every
// corner of the feasible region (every four of its 32 sides).
bool CommonArea(const Similarity (&toEye)[2], const image::ImageBuffer& image1, const image::ImageBuffer& image2,
                cv::Rect2d& area) {
    std::vector<Bound> sides;
    const image::ImageBuffer* eyes[] = {&image1, &image2};
    for (int e = 0; e < 2; ++e) {
        const Similarity& m = toEye[e];
        const double limit[2] = {eyes[e]->width - 1.0, eyes[e]->height - 1.0};
        for (int right = 0; right < 2; ++right) {
            for (int bottom = 0; bottom < 2; ++bottom) {
                for (int axis = 0; axis < 2; ++axis) {
                    // The corner's coordinate on this axis in the eye: a·corner + t, within [0, limit].
                    Bound upper{{0, 0, 0, 0}, limit[axis] - m.t[axis]};
                    upper.c[right] = m.a(axis, 0);
                    upper.c[2 + bottom] = m.a(axis, 1);
                    Bound lower{{-upper.c[0], -upper.c[1], -upper.c[2], -upper.c[3]}, m.t[axis]};
                    for (const Bound& b : {upper, lower}) {
                        const auto same = [&b](const Bound& o) {
                            return std::equal(o.c, o.c + 4, b.c) && o.bound == b.bound;
                        };
                        if (std::none_of(sides.begin(), sides.end(), same)) sides.push_back(b);
                    }
                }
            }
        }
    }
    const double weightX = std::min(image1.height, image2.height), weightY = std::min(image1.width, image2.width);
    const size_t n = sides.size();
    double best = -1;
    double z[4], found[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            for (size_t k = j + 1; k < n; ++k)
                for (size_t l = k + 1; l < n; ++l) {
                    const Bound* const four[4] = {&sides[i], &sides[j], &sides[k], &sides[l]};
                    if (!Meet(four, z) || z[1] < z[0] || z[3] < z[2]) continue;
                    const double value = weightX * (z[1] - z[0]) + weightY * (z[3] - z[2]);
                    if (value <= best) continue;
                    const auto within = [&z](const Bound& b) {
                        return b.c[0] * z[0] + b.c[1] * z[1] + b.c[2] * z[2] + b.c[3] * z[3] <= b.bound + 1e-7;
                    };
                    if (!std::all_of(sides.begin(), sides.end(), within)) continue;
                    best = value;
                    std::copy(z, z + 4, found);
                }
    if (best < 0) return false;
    area = cv::Rect2d(found[0], found[2], found[1] - found[0], found[3] - found[2]);
    return true;
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    // No "-0.0" for a value that rounds to zero.
    if (text[0] == '-' && std::strspn(text + 1, "0.") == std::strlen(text + 1)) return text + 1;
    return text;
}

// OpenCV's own threads, as many as a job may use.
void UseJobThreads() { cv::setNumThreads(JobThreadBudget()); }

}  // namespace

AlignResult AlignPair(image::ImageBuffer& image1, image::ImageBuffer& image2, const AlignOptions& options) {
    AlignResult result;
    result.width = image1.width;
    result.height = image1.height;
    bool changing = false;
    try {
        UseJobThreads();
        const PairMeasure measure = MeasurePair(image1, image2, options.featureSide);
        result.matches = static_cast<int>(measure.matches.size());
        if (result.matches < kMinAlignMatches) {
            result.outcome = AlignOutcome::kTooFewMatches;
            return result;
        }
        const VerticalFit& fit = measure.fit;
        const Similarity h = HalfCorrection(fit);
        const Similarity twice{h.a * h.a, h.a * h.t + h.t};
        result.verticalOffset = twice.t[1];
        result.rotation = 2 * std::atan(fit.k) * 180 / kPi;
        result.scale = fit.s;
        result.outcome = AlignOutcome::kAligned;

        Similarity toEye[2];
        ViewToEyes(h, image1, image2, toEye);
        if (LargestMovement(toEye, image1, image2) < kNegligibleAlignShift) return result;

        cv::Rect2d area;
        if (!CommonArea(toEye, image1, image2, area)) {
            result.outcome = AlignOutcome::kFailed;
            result.error = "the corrected eyes have no area in common";
            return result;
        }
        // Sample points from the area's corner on, one pixel apart, as many as fit in it.
        const auto count = [](double extent, int32_t a, int32_t b) {
            return std::min({static_cast<int64_t>(std::floor(extent + 1e-6)) + 1, int64_t{a}, int64_t{b}});
        };
        const int64_t width = count(area.width, image1.width, image2.width);
        const int64_t height = count(area.height, image1.height, image2.height);
        if (width < 1 || height < 1) {
            result.outcome = AlignOutcome::kFailed;
            result.error = "the corrected eyes have no area in common";
            return result;
        }
        image::ImageBuffer* eyes[] = {&image1, &image2};
        std::vector<InPlaceWarp> warps;
        warps.reserve(2);
        for (int e = 0; e < 2; ++e) {
            const Similarity& m = toEye[e];
            const cv::Vec2d corner = m(cv::Vec2d(area.x, area.y));
            const AffineMap map{m.a(0, 0), m.a(0, 1), corner[0], m.a(1, 0), m.a(1, 1), corner[1]};
            warps.emplace_back(*eyes[e], map, static_cast<int32_t>(width), static_cast<int32_t>(height));
            if (!warps.back().Reserve(result.error)) {
                result.outcome = AlignOutcome::kFailed;
                return result;
            }
        }
        changing = true;
        InPlaceWarp::RunTogether({&warps[0], &warps[1]});
        result.corrected = true;
        result.width = static_cast<int32_t>(width);
        result.height = static_cast<int32_t>(height);
        return result;
    } catch (const std::bad_alloc&) {
        result.error = "memory allocation error while aligning";
    } catch (const cv::Exception& e) {
        result.error = "OpenCV: " + e.err;
    } catch (const std::exception& e) {
        result.error = e.what();
    }
    result.outcome = AlignOutcome::kFailed;
    if (changing) {
        image1 = image::ImageBuffer{};
        image2 = image::ImageBuffer{};
    }
    return result;
}

PairDisparity MeasurePairDisparity(const image::ImageBuffer& image1, const image::ImageBuffer& image2,
                                   const AlignOptions& options) {
    PairDisparity out;
    try {
        UseJobThreads();
        const PairMeasure measure = MeasurePair(image1, image2, options.featureSide);
        if (measure.matches.empty()) return out;
        std::vector<double> vertical, horizontal;
        const cv::Point2d c1((image1.width - 1) / 2.0, (image1.height - 1) / 2.0);
        const cv::Point2d c2((image2.width - 1) / 2.0, (image2.height - 1) / 2.0);
        for (const Match& m : measure.matches) {
            const cv::Point2d p1 = m.e1 + c1, p2 = m.e2 + c2;
            vertical.push_back(std::abs(p2.y - p1.y));
            horizontal.push_back(p2.x - p1.x);
        }
        const auto median = [](std::vector<double>& v) {
            std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
            return v[v.size() / 2];
        };
        out.matches = static_cast<int>(measure.matches.size());
        out.medianVertical = median(vertical);
        out.medianHorizontal = median(horizontal);
    } catch (const std::exception&) {
        out = PairDisparity{};
    }
    return out;
}

std::string AlignedMessage(const AlignResult& result) {
    return "Aligned: " + Fixed(result.verticalOffset, 1) + " px vertical, " + Fixed(result.rotation, 1) +
           "\xC2\xB0, scale " + Fixed(result.scale, 3) + ", cropped to " + std::to_string(result.width) + " x " +
           std::to_string(result.height);
}

std::string AlignFailureMessage(const std::string& name, const AlignResult& result) {
    if (result.outcome == AlignOutcome::kFailed) return "'" + name + "': could not align: " + result.error;
    return "'" + name + "': could not align (" + std::to_string(result.matches) + " matching features)";
}

}  // namespace vx::ops
